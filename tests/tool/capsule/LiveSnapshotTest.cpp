// Snapshots of a live project: which files, in which order, with which hashes, and what
// makes a project unfit for one.
#include "tool/capsule/LiveSnapshot.h"
#include "ForkedChild.h"
#include "ToolTestHelpers.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using ToolTests::asFile;
using ToolTests::failureOf;

// The published SHA-256 of "abc".
const char* const abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Collects each file's relative path in the snapshot's own iteration order, so comparing with an
// expected list checks the order as well as which files are present.
std::vector<std::string> pathsOf (const Tarpo::Snapshot& snapshot)
{
    std::vector<std::string> paths;
    for (const auto& file : snapshot)
        paths.push_back (file.relativePath.toStdString());
    return paths;
}

// Takes a snapshot with a hash stream that is thrown away and returns the failure text that
// failureOf reports for it, for tests that expect the snapshot to be refused.
std::string snapshotFailure (const fs::path& folder)
{
    juce::MemoryOutputStream hashes;
    return failureOf ([&] { Tarpo::snapshotLiveProject (asFile (folder), hashes); });
}

TEST (LiveSnapshot, TakesHiddenFilesInPathOrderIgnoringCaseAndLeavesToolFoldersOut)
{
    TestSupport::TemporaryFolder folder ("snapshot");
    // Every file holds "abc", so each hash must be the published value above. The .git, .vs and
    // .cache entries appear both at the top and under sub, to show that tool folders are left out
    // at any depth.
    for (const auto* path :
         { "B.h", "a.h", ".clang-format", "sub/Main.v", ".git/config", "sub/.vs/x", ".cache/y", "sub/.cache/z" })
        folder.write (path, "abc");

    juce::MemoryOutputStream hashes;
    const auto snapshot = Tarpo::snapshotLiveProject (asFile (folder.path()), hashes);

    const std::vector<std::string> expected { ".clang-format", "a.h", "B.h", "sub/Main.v" };
    EXPECT_EQ (pathsOf (snapshot), expected);

    // The expected hash stream is each expected path followed by its hash, in the same order, so a
    // missing, extra or reordered entry changes the block.
    juce::MemoryOutputStream expectedHashes;
    for (const auto& path : expected)
    {
        expectedHashes.writeString (path);
        expectedHashes.writeString (abcHash);
    }
    EXPECT_EQ (hashes.getMemoryBlock(), expectedHashes.getMemoryBlock());

    // The snapshot carries each file's bytes as well as its hash.
    for (const auto& file : snapshot)
        EXPECT_EQ (file.bytes, juce::MemoryBlock ("abc", 3)) << file.relativePath;
}

TEST (LiveSnapshot, AFileOutsideTheProjectOrWithAnUnsafeNameFailsTheSnapshot)
{
    // Each case adds one offending entry to a project that otherwise holds only ok.v. The file
    // outside/secret.h sits beside the project as the target for the links.
    const struct
    {
        const char* what;
        std::function<void (const TestSupport::TemporaryFolder&)> make;
    } cases[] = {
        { "a linked file outside",
          [] (auto& f) { fs::create_symlink (f.path() / "outside/secret.h", f.path() / "project/secret.h"); } },
        { "a linked folder outside",
          [] (auto& f) { fs::create_directory_symlink (f.path() / "outside", f.path() / "project/linked"); } },
        { "a reserved character", [] (auto& f) { f.write ("project/a:b.h", "x"); } },
        { "a backslash in a name", [] (auto& f) { f.write ("project/a\\b.h", "x"); } },
        { "a reserved device name", [] (auto& f) { f.write ("project/sub/aux.h", "x"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestSupport::TemporaryFolder folder ("snapshot escape");
        folder.write ("project/ok.v", "x");
        folder.write ("outside/secret.h", "x");

        c.make (folder);

        const std::string refusal = "Source symlink/path escapes live project";
        const auto failure = snapshotFailure (folder.path() / "project");
        // Only the prefix is compared, because the text after it differs from case to case.
        EXPECT_EQ (failure.substr (0, refusal.size()), refusal);

        // Only the linked-folder case creates project/linked. For that case the whole message is
        // checked: the refusal, then ": ", then the link's full path.
        if (fs::is_symlink (folder.path() / "project/linked"))
        {
            EXPECT_EQ (failure, refusal + ": " + (folder.path() / "project/linked").string());
        }
    }
}

TEST (LiveSnapshot, HoldsAtMost8192FilesAnd256MiB)
{
    TestSupport::TemporaryFolder folder ("snapshot limits");
    const auto project = folder.path() / "project";
    fs::create_directories (project);

    // 8192 empty files sit exactly at the count limit and are accepted. Adding one more makes
    // 8193, which is refused.
    for (int i = 0; i < 8192; ++i)
        std::ofstream (project / ("f" + std::to_string (i) + ".h"));

    juce::MemoryOutputStream hashes;
    EXPECT_EQ (Tarpo::snapshotLiveProject (asFile (project), hashes).size(), 8192u);

    std::ofstream (project / "one-too-many.h");
    EXPECT_EQ (snapshotFailure (project), "Live project exceeds snapshot limits");

    // The small file comes first, so the large one is refused before it is read.
    TestSupport::TemporaryFolder large ("snapshot size");
    std::ofstream (large.path() / "a.bin") << "ab";
    std::ofstream (large.path() / "z.bin");
    // a.bin holds 2 bytes and z.bin holds 0x10000000 - 1 bytes. z.bin alone is under 256 MiB, but
    // together they come to 256 MiB plus one byte, one byte over the limit.
    fs::resize_file (large.path() / "z.bin", 0x10000000 - 1);
    EXPECT_EQ (snapshotFailure (large.path()), "Live project exceeds snapshot limits");
}

TEST (LiveSnapshot, AnUnreadableFileFailsWithItsPath)
{
    TestSupport::TemporaryFolder folder ("snapshot unreadable");
    folder.write ("ok.h", "x");
    const auto file = folder.write ("locked.h", "x");
    fs::permissions (file, fs::perms::none);

    // The snapshot runs in a child without the capabilities that let the superuser read
    // any file, so the test means the same under CI's root as for a user.
    ToolTests::ForkedChild child ([&] (int report, const std::function<void()>&) {
        // Version 3 capability calls read and write two data words, hence the two-element array. A
        // failed call exits with 3, so the wait() below reports a non-zero status.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct capabilities[2] {};
        if (::syscall (SYS_capget, &header, capabilities) != 0)
            ::_exit (3);

        for (auto& set : capabilities)
            set.effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));

        if (::syscall (SYS_capset, &header, capabilities) != 0)
            ::_exit (3);

        // The failure text gets a trailing newline so the parent can read it back through the
        // report descriptor as one line.
        const auto failure = snapshotFailure (folder.path()) + "\n";
        [[maybe_unused]] const auto written = ::write (report, failure.data(), failure.size());
    });

    // value_or turns a missing line into "<nothing>", so a child that reports nothing still fails
    // the comparison with a readable value.
    EXPECT_EQ (child.readLine (30000).value_or ("<nothing>"), "Could not snapshot " + file.string() + "\n");
    EXPECT_EQ (child.wait(), 0);
}
} // namespace
