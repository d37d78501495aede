// The archives built into the plug-in hold the SDK tree as it is in the sources, and
// installing them puts include/ and help/ into the data folder and src/ into the projects
// folder.
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/WholeFile.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"
#include "platform/ElfExtent.h"
#include "platform/ElfSymbolTable.h"
#include "platform/RegularFile.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <unistd.h>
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
        const auto name = programs->getEntry (i)->filename.toStdString();
        if (name.starts_with ("build/"))
            continue; // the export shells, which go to the projects folder (below)
        const auto program = TestSupport::pathOf (Toolchain::getToolchainFolder()) / name;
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

// The sections a loader maps (code, data, the dynamic tables) as name and bytes, and whether
// the file carries any debug section.
struct ElfSections
{
    std::vector<std::pair<std::string, std::string>> mapped;
    bool hasDebugInformation = false;
};

ElfSections readSections (const fs::path& file)
{
    const auto bytes = TestSupport::readWholeFile (file);
    ElfSections sections;
    if (bytes.size() < sizeof (Elf64_Ehdr) || bytes.compare (0, 4, ELFMAG) != 0)
        return sections;
    Elf64_Ehdr header;
    std::memcpy (&header, bytes.data(), sizeof (header));
    const auto sectionAt = [&] (size_t index) {
        Elf64_Shdr section {};
        const size_t at = header.e_shoff + index * sizeof (Elf64_Shdr);
        if (at + sizeof (section) <= bytes.size())
            std::memcpy (&section, bytes.data() + at, sizeof (section));
        return section;
    };
    const auto names = sectionAt (header.e_shstrndx);
    for (size_t index = 1; index < header.e_shnum; ++index)
    {
        const auto section = sectionAt (index);
        const std::string name = bytes.c_str() + names.sh_offset + section.sh_name;
        if (name.starts_with (".debug"))
            sections.hasDebugInformation = true;
        if ((section.sh_flags & SHF_ALLOC) != 0 && section.sh_type != SHT_NOBITS)
            sections.mapped.emplace_back (name, bytes.substr (section.sh_offset, section.sh_size));
    }
    return sections;
}

TEST (EmbeddedArchives, InstallBothExportShellsWithoutDebugInformationIntoTheProjectsBuildFolder)
{
    TestSupport::TemporaryHome home;

    ASSERT_TRUE (Toolchain::installToolchain().succeeded());

    const auto buildFolder = TestSupport::pathOf (Toolchain::getProjectsFolder()) / "build";
    for (const auto& [built, name] : { std::pair<fs::path, std::string> { VEMRA_EFFECT_SHELL, "Effect Plugin.so" },
                                       std::pair<fs::path, std::string> { VEMRA_SYNTH_SHELL, "Synth Plugin.so" } })
    {
        SCOPED_TRACE (name);
        const auto installed = buildFolder / name;
        ASSERT_TRUE (fs::is_regular_file (installed));
        EXPECT_EQ (fs::status (installed).permissions() & fs::perms::all, fs::perms (0755));

        // What the loader maps is the built shell's, byte for byte; nothing of its debug
        // information came along.
        const auto builtSections = readSections (built);
        const auto installedSections = readSections (installed);
        EXPECT_FALSE (installedSections.hasDebugInformation);
        EXPECT_GT (installedSections.mapped.size(), 5u);
        EXPECT_TRUE (installedSections.mapped == builtSections.mapped);

        // Still a shell an export can be made of: one whole image, exporting only its entries.
        const auto measured = Platform::ElfExtent::measure (installed.string());
        ASSERT_TRUE (measured) << measured.error();
        EXPECT_EQ (measured.value(), fs::file_size (installed));
        const auto opened = Platform::openRegularFile (installed.string());
        ASSERT_TRUE (opened) << opened.error();
        std::vector<std::string> exported;
        EXPECT_TRUE (Platform::ElfSymbolTable::readExportedFunctions (opened.value(), exported));
        ::close (opened.value());
        std::sort (exported.begin(), exported.end());
        EXPECT_EQ (exported, (std::vector<std::string> { "VSTPluginMain", "main" }));
    }

    // A shell the user removed, or one damaged so no export could be made of it, comes back
    // whole with the next pass.
    const auto shell = buildFolder / "Synth Plugin.so";
    const auto whole = TestSupport::readWholeFile (shell);
    const struct
    {
        const char* damage;
        std::string content; // empty: the file is removed
    } cases[] = {
        { "removed", {} },
        { "cut short by a byte", whole.substr (0, whole.size() - 1) },
        { "padded by a byte", whole + "x" },
        { "text in its place", "not a shell\n" },
    };
    for (const auto& damaged : cases)
    {
        SCOPED_TRACE (damaged.damage);
        fs::remove (shell);
        if (! damaged.content.empty())
            TestSupport::writeTextFile (shell, damaged.content);
        EXPECT_EQ (Toolchain::installToolchain().outcome, Toolchain::Installer::Outcome::installed);
        EXPECT_TRUE (TestSupport::readWholeFile (shell) == whole) << "the shell was not restored";
    }

    // Nothing staged is left beside the shells.
    for (const auto& entry : fs::directory_iterator (buildFolder))
        EXPECT_FALSE (entry.path().filename().string().starts_with (".")) << entry.path();

    // Another version's install, under its own lock, may be writing the same shell: what it
    // staged under the old fixed name is not taken for stale.
    const auto othersPart = TestSupport::pathOf (Toolchain::partFileFor (
        Toolchain::getProjectsFolder().getChildFile ("build").getChildFile ("Synth Plugin.so")));
    TestSupport::writeTextFile (othersPart, "half of another version's shell");
    fs::remove (shell);
    EXPECT_EQ (Toolchain::installToolchain().outcome, Toolchain::Installer::Outcome::installed);
    EXPECT_TRUE (TestSupport::readWholeFile (shell) == whole) << "the shell was not restored";
    EXPECT_EQ (TestSupport::readWholeFile (othersPart), "half of another version's shell");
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
