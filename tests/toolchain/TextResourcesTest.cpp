// The plug-in's own text resources are the SDK tree's files byte for byte, are found by
// name in any letter case, and are written out whole.
#include "toolchain/TextResources.h"
#include "toolchain/fixtures/TestArchive.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

// Names are upper case and the files come from three SDK folders; MYSYNTH.V is the templates copy
// while MYSYNTH.H and MYSYNTH.CPP come from src.
TEST (TextResources, EachIsItsSdkFileByteForByteWithLineFeedEndings)
{
    const auto sdk = TestSupport::sourceFolder() / "sdk";
    const struct
    {
        const char* name;
        fs::path file;
    } expected[] = {
        { "MINIPLUGIN.H", sdk / "include/miniplugin.h" }, { "PLUGIN.H", sdk / "include/plugin.h" },
        { "VSOUND.H", sdk / "include/VSound.h" },         { "VSOUND.CPP", sdk / "include/VSound.cpp" },
        { "TARPO.H", sdk / "include/vemra/tarpo.h" },     { "MYSOUND.V", sdk / "templates/MySound.v" },
        { "MYSOUND.H", sdk / "templates/MySound.h" },     { "MYSOUND.CPP", sdk / "templates/MySound.cpp" },
        { "MYEFFECT.V", sdk / "src/MyEffect.v" },         { "MYEFFECT.H", sdk / "src/MyEffect.h" },
        { "MYEFFECT.CPP", sdk / "src/MyEffect.cpp" },     { "MYSYNTH.V", sdk / "templates/MySynth.v" },
        { "MYSYNTH.H", sdk / "src/MySynth.h" },           { "MYSYNTH.CPP", sdk / "src/MySynth.cpp" },
        { "MYSYNTHNOTE.H", sdk / "src/MySynthNote.h" },   { "MYSYNTHNOTE.CPP", sdk / "src/MySynthNote.cpp" },
    };

    // The size check means no resource exists beyond the 16 listed, so each lookup below covers
    // them all.
    ASSERT_EQ (Toolchain::getTextResources().size(), std::size (expected));
    for (const auto& [name, file] : expected)
    {
        const auto* resource = Toolchain::findTextResource (name);
        // ASSERT stops the test before a null resource would be read.
        ASSERT_NE (resource, nullptr) << name;
        EXPECT_EQ (resource->text, TestSupport::readWholeFile (file)) << name;
        // The text holds no carriage return, so it has line-feed endings only.
        EXPECT_EQ (resource->text.find ('\r'), std::string_view::npos) << name;
    }
}

TEST (TextResources, AreFoundInAnyLetterCaseAndOnlyByTheirWholeName)
{
    EXPECT_STREQ (Toolchain::findTextResource ("miniplugin.h")->name, "MINIPLUGIN.H");
    EXPECT_STREQ (Toolchain::findTextResource ("MySynthNote.cpp")->name, "MYSYNTHNOTE.CPP");
    // An empty name, a name without its extension, a trailing space, a folder prefix or an unknown
    // name all give null: the name is neither trimmed nor cut from a path.
    for (const char* missing : { "", "miniplugin", "MINIPLUGIN.H ", "include/miniplugin.h", "VEMRA.H" })
        EXPECT_EQ (Toolchain::findTextResource (missing), nullptr) << '"' << missing << '"';
}

TEST (TextResources, WritingReplacesTheFilesAndStopsAtAMissingResource)
{
    TestSupport::TemporaryFolder folder;
    const auto include = folder.path() / "include";
    // An existing file with other text shows that writing replaces it rather than keeping it.
    TestSupport::writeTextFile (include / "miniplugin.h", "an older header\n");

    const juce::File target (include.string());
    const auto written = Toolchain::writeTextResources (target, { "miniplugin.h", "plugin.h" });
    ASSERT_TRUE (written) << written.error();
    EXPECT_EQ (TestSupport::readWholeFile (include / "miniplugin.h"),
               Toolchain::findTextResource ("MINIPLUGIN.H")->text);
    EXPECT_EQ (TestSupport::readWholeFile (include / "plugin.h"), Toolchain::findTextResource ("PLUGIN.H")->text);

    // The names are written in order: MyEffect.h is written before Nothing.h fails, and MySynth.h,
    // after it, is never written.
    const auto missing = Toolchain::writeTextResources (target, { "MyEffect.h", "Nothing.h", "MySynth.h" });
    EXPECT_FALSE (missing);
    // The error names the resource in the letter case it was asked for.
    EXPECT_EQ (missing.error(), "the plug-in carries no text resource Nothing.h");
    EXPECT_TRUE (fs::exists (include / "MyEffect.h"));
    EXPECT_FALSE (fs::exists (include / "MySynth.h"));
}
} // namespace
