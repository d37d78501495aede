// Recovering a project from a capsule: every file comes back below a new folder, an
// existing destination is never touched, and a capsule that fails any check leaves no
// folder behind.
#include "tool/capsule/SourceCapsule.h"
#include "tool/project/ProjectRecovery.h"

#include "CapsuleTestHelpers.h"
#include "SectionImages.h"

#include <gtest/gtest.h>

using namespace CapsuleTests;
using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// A nested folder, an empty file and a 3000-byte SDK header, whose checksum the first test reads
// back through index 3.
const std::vector<ArchiveEntry> soundFiles {
    { "project/MySound.v", "struct MySound : Sound { void process() {} };\n" },
    { "project/helpers/deep/VSoundUtils.h", "#pragma once\n" },
    { "project/empty.txt", "" },
    { "sdk/vemra.h", std::string (3000, 'v') },
};

// Zips the entries, wraps the zip as a capsule and returns it as text, ready to be written as a
// .vsrc file or placed in an ELF section.
std::string capsuleOf (const std::vector<ArchiveEntry>& entries)
{
    return textOf (Tarpo::makeSourceCapsule (Tarpo::viewOf (zipOf (entries))));
}

// The files stay valid and only the named manifest property is replaced, so that property alone
// decides the failure; juce::var() gives it a void value.
std::string soundWith (const char* key, const juce::var& value)
{
    auto entries = soundFiles;
    entries.push_back ({ "manifest.json", withProperty (manifestListing (soundFiles), key, value) });
    return capsuleOf (entries);
}

// Builds the name-to-bytes map that filesBelow is compared against; a repeated name keeps the last
// entry's bytes.
std::map<std::string, std::string> filesOf (const std::vector<ArchiveEntry>& entries)
{
    std::map<std::string, std::string> files;
    for (auto& entry : entries)
        files[entry.name] = entry.bytes;
    return files;
}
} // namespace

// The destination's parent folders do not exist yet, so recovery must create the whole chain.
TEST (TarpoProjectRecovery, WritesEveryEntryBelowANewFolderAndReturnsTheManifest)
{
    TestSupport::TemporaryFolder folder ("tarpo-recover");
    const auto entries = listedArchive (soundFiles);
    const auto binary = folder.write ("MySound.vsrc", capsuleOf (entries));
    const auto destination = folder.path() / "live" / "not yet made" / "MySound";

    const auto manifest = Tarpo::recoverEmbeddedProject (asFile (binary), asFile (destination));

    EXPECT_EQ (filesBelow (destination), filesOf (entries));
    EXPECT_EQ (manifest["kind"], juce::var ("sound"));
    // The manifest maps each path to the SHA-256 hex of its bytes, here the 3000 'v' bytes of the
    // SDK header.
    EXPECT_EQ (manifest["files"]["sdk/vemra.h"], juce::var (Tarpo::sha256Hex (soundFiles[3].bytes.data(), 3000)));
}

TEST (TarpoProjectRecovery, RecoversFromTheSourceSectionOfABinary)
{
    TestSupport::TemporaryFolder folder ("tarpo-recover");
    const auto entries = listedArchive (soundFiles);
    // The capsule sits in a ".vsrc" section followed by a NUL byte, and recovery finds it there in
    // the binary.
    const auto binary = folder.write ("MySound.so",
                                      SectionImages::Elf::image ({ { ".vsrc", capsuleOf (entries) + '\0' } }));

    Tarpo::recoverEmbeddedProject (asFile (binary), asFile (folder.path() / "MySound"));
    EXPECT_EQ (filesBelow (folder.path() / "MySound"), filesOf (entries));
}

// A regular file, an empty folder and a dangling symbolic link each count as an existing
// destination.
TEST (TarpoProjectRecovery, LeavesAnythingAlreadyAtTheDestinationAsItWas)
{
    TestSupport::TemporaryFolder folder ("tarpo-recover");
    const auto binary = folder.write ("MySound.vsrc", capsuleOf (listedArchive (soundFiles)));
    const auto file = folder.write ("file", "mine");
    const auto emptyFolder = folder.path() / "empty";
    const auto link = folder.path() / "link", linkTarget = folder.path() / "nowhere";
    std::filesystem::create_directories (emptyFolder);
    std::filesystem::create_symlink (linkTarget, link);

    for (auto& destination : { file, emptyFolder, link })
    {
        SCOPED_TRACE (destination.filename());
        EXPECT_EQ (failureOf ([&] { Tarpo::recoverEmbeddedProject (asFile (binary), asFile (destination)); }),
                   "Recovery directory already exists");
    }

    EXPECT_EQ (readFile (file), "mine");
    EXPECT_TRUE (std::filesystem::is_empty (emptyFolder));
    EXPECT_TRUE (std::filesystem::is_symlink (link));
    // The link's target still does not exist, so recovery did not follow the link.
    EXPECT_FALSE (std::filesystem::exists (linkTarget));
}

// Every case uses a fresh folder and a destination below "live", so even the parent folder must
// not be created when a check fails.
TEST (TarpoProjectRecovery, ChecksTheWholeCapsuleBeforeCreatingTheFolder)
{
    // The manifest lists project/gone.v, but the archive holds no such file.
    auto listedWithGoneFile = soundFiles;
    listedWithGoneFile.push_back ({ "project/gone.v", "gone" });
    auto withGoneFile = soundFiles;
    withGoneFile.push_back ({ "manifest.json", manifestListing (listedWithGoneFile) });
    // A second file whose name differs from MySound.v only in case.
    auto withTwins = soundFiles;
    withTwins.push_back ({ "project/mysound.v", "twin" });

    const std::string noSource =
        "No embedded Vemra source. Rebuild this mini-plugin with Belmor's source-embedding build.";
    auto damaged = capsuleOf (listedArchive (soundFiles));
    // Flipping bit 0x20 of the middle byte of the capsule text changes the payload, which must
    // then fail its checksum.
    damaged[damaged.size() / 2] ^= 0x20;

    const struct
    {
        const char* what;
        std::string file;
        std::string failure;
    } cases[] {
        { "an effect", soundWith ("kind", "effect"), "Connect requires an embedded Sound project" },
        { "a synth", soundWith ("kind", "synth"), "Connect requires an embedded Sound project" },
        { "no kind", soundWith ("kind", juce::var()), "Connect requires an embedded Sound project" },
        { "an entry that leaves the project", soundWith ("entry", "../MySound.v"),
          "Connect requires an embedded Sound project" },
        { "an absolute entry", soundWith ("entry", "/tmp/MySound.v"), "Connect requires an embedded Sound project" },
        { "an entry that is a number", soundWith ("entry", 7), "Connect requires an embedded Sound project" },
        { "a listed file missing from the archive", capsuleOf (withGoneFile), "Source manifest checksum mismatch" },
        { "names equal but for case", capsuleOf (listedArchive (withTwins)), "Unsafe/duplicate source path" },
        { "a damaged payload", damaged, "Source checksum mismatch" },
        { "a binary without a capsule", SectionImages::Elf::image ({ { ".text", "code" } }), noSource },
    };

    for (auto& capsule : cases)
    {
        SCOPED_TRACE (capsule.what);
        TestSupport::TemporaryFolder folder ("tarpo-recover");
        const auto binary = folder.write ("MySound.so", capsule.file);
        const auto destination = folder.path() / "live" / "MySound";

        EXPECT_EQ (failureOf ([&] { Tarpo::recoverEmbeddedProject (asFile (binary), asFile (destination)); }),
                   capsule.failure);
        EXPECT_FALSE (std::filesystem::exists (folder.path() / "live"));
    }
}

// One path would have to be both a file and a folder; the refusal comes before the destination is
// created.
TEST (TarpoProjectRecovery, AFileAndAFolderOfOneNameAreRefusedBeforeAnythingIsWritten)
{
    TestSupport::TemporaryFolder folder ("tarpo-recover");
    const std::vector<ArchiveEntry> clash { { "project/MySound.v", "sound" },
                                            { "project/MySound.v/inner.h", "inner" } };
    const auto binary = folder.write ("MySound.vsrc", capsuleOf (listedArchive (clash)));
    const auto destination = folder.path() / "MySound";

    EXPECT_EQ (failureOf ([&] { Tarpo::recoverEmbeddedProject (asFile (binary), asFile (destination)); }),
               "Unsafe/duplicate source path");
    EXPECT_FALSE (std::filesystem::exists (destination));
}

// A second run into the now existing destination must fail with exit code 1 and one line on
// standard error, still printing nothing on standard output.
TEST (TarpoProjectRecovery, TheRecoverVerbWritesTheProjectAndPrintsNothing)
{
    TestSupport::TemporaryFolder folder ("tarpo-recover");
    const auto entries = listedArchive (soundFiles);
    const auto binary = folder.write ("MySound.vsrc", capsuleOf (entries));
    const auto destination = folder.path() / "MySound";

    const auto recovered = ToolTests::runTarpo ({ "recover", binary.string(), destination.string() });
    EXPECT_EQ (recovered.exitCode, 0);
    EXPECT_EQ (recovered.standardOutput + recovered.standardError, "");
    EXPECT_EQ (filesBelow (destination), filesOf (entries));

    const auto again = ToolTests::runTarpo ({ "recover", binary.string(), destination.string() });
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_EQ (again.standardError, "Recovery directory already exists\n");
    EXPECT_EQ (again.standardOutput, "");
}
