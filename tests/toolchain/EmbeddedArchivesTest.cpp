// The archives built into the plug-in hold the SDK tree as it is in the sources, and
// installing them puts include/ and help/ into the data folder and src/ into the projects
// folder.
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

TEST (EmbeddedArchives, InstallTheSdkTreeOfTheSources)
{
    TestSupport::TemporaryHome home;

    const auto result = Toolchain::installToolchain();

    ASSERT_EQ (result.outcome, Toolchain::Installer::Outcome::installed) << result.error;

    const auto sdk = TestSupport::sourceFolder() / "sdk";
    const struct
    {
        fs::path source, installed;
    } trees[] = {
        { sdk / "include", TestSupport::pathOf (Toolchain::getSdkIncludeFolder()) },
        { sdk / "src", TestSupport::pathOf (Toolchain::getProjectsSourceFolder()) },
        { sdk / "help", TestSupport::pathOf (Toolchain::getToolchainFolder().getChildFile ("help")) },
    };

    for (const auto& tree : trees)
    {
        SCOPED_TRACE (tree.source);
        // The formatter's settings of the example sources are ours, not the user's: the
        // archive leaves them out, so the user's own sounds format as their tools say.
        auto files = TestSupport::filesBelow (tree.source);
        files.erase (
            std::remove_if (files.begin(), files.end(),
                            [] (const std::string& file) { return fs::path (file).filename() == ".clang-format"; }),
            files.end());
        EXPECT_EQ (TestSupport::filesBelow (tree.installed), files);
        for (const auto& file : files)
            EXPECT_EQ (TestSupport::readWholeFile (tree.installed / file),
                       TestSupport::readWholeFile (tree.source / file))
                << file;
    }

    const auto programs = Toolchain::EmbeddedArchives::toolchain().open();
    for (int i = 0; i < programs->getNumEntries(); ++i)
    {
        const auto program = TestSupport::pathOf (Toolchain::getToolchainFolder())
            / programs->getEntry (i)->filename.toStdString();
        EXPECT_EQ ((juce::int64) fs::file_size (program), programs->getEntry (i)->uncompressedSize) << program;
        EXPECT_EQ (fs::status (program).permissions() & fs::perms::all, fs::perms (0755)) << program;
    }

    EXPECT_EQ (Toolchain::installToolchain().outcome, Toolchain::Installer::Outcome::alreadyInstalled);
}

TEST (EmbeddedArchives, TheSdkArchiveHoldsTheTreeOfIncludeSrcAndHelpWithLineFeedTexts)
{
    const auto zip = Toolchain::EmbeddedArchives::sdk().open();
    ASSERT_NE (zip, nullptr);

    std::map<std::string, std::string> entries;
    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto name = zip->getEntry (i)->filename.toStdString();
        if (name.ends_with ("/"))
            continue;

        std::unique_ptr<juce::InputStream> stream (zip->createStreamForEntry (i));
        ASSERT_NE (stream, nullptr) << name;
        entries[name] = stream->readEntireStreamAsString().toStdString();
    }

    // The files of the SDK's layout that this build has; the rest of the layout (the
    // live-channel header, the WebAssembly unit and the examples) comes with the parts that
    // make them. The resource-only templates stay out.
    for (const char* expected : { "include/vemra.h",
                                  "include/miniplugin.h",
                                  "include/miniplugin.hpp",
                                  "include/plugin.h",
                                  "include/PluginIdentity.h",
                                  "include/dsp.h",
                                  "include/vemra/tests.h",
                                  "include/stk.h",
                                  "include/include.cpp",
                                  "include/vemra.lldb",
                                  "include/VSound.h",
                                  "include/VSound.cpp",
                                  "include/VEffect.h",
                                  "include/VEffect.cpp",
                                  "include/VSynth.h",
                                  "include/VSynth.cpp",
                                  "src/MyEffect.v",
                                  "src/MyEffect.h",
                                  "src/MyEffect.cpp",
                                  "src/MySynth.v",
                                  "src/MySynth.h",
                                  "src/MySynth.cpp",
                                  "src/MySynthNote.h",
                                  "src/MySynthNote.cpp",
                                  "help/index.html",
                                  "help/welcome.html" })
        EXPECT_EQ (entries.count (expected), 1u) << expected;
    for (const char* resourceOnly : { "src/MySound.v", "src/MySound.h", "src/MySound.cpp", "templates/MySynth.v" })
        EXPECT_EQ (entries.count (resourceOnly), 0u) << resourceOnly;

    for (const auto& [name, text] : entries)
    {
        EXPECT_TRUE (name.starts_with ("include/") || name.starts_with ("src/") || name.starts_with ("help/")) << name;
        // STK is the system's library: the archive carries none of its sources.
        EXPECT_FALSE (name.starts_with ("include/stk/")) << name;
        EXPECT_EQ (text.find ('\r'), std::string::npos) << name << " has a carriage return";
    }
}

TEST (EmbeddedArchives, EnsureProjectsFolderInstallsWhatIsMissingFirst)
{
    TestSupport::TemporaryHome home;

    const auto projects = Toolchain::ensureProjectsFolder();

    EXPECT_EQ (projects, Toolchain::getProjectsFolder());
    EXPECT_TRUE (Toolchain::getProjectsSourceFolder().isDirectory());
    EXPECT_TRUE (Toolchain::getToolchainFolder().getChildFile (Toolchain::Installer::stampFileName).existsAsFile());
}
} // namespace
