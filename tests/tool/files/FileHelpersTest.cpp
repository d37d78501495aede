// Hashes against published SHA-256 vectors, bounded reads of binaries and byte blocks,
// folder creation, clean-up guards, the optimisation rule and random name parts.
#include "tool/capsule/ByteRange.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/RandomName.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/Optimisation.h"

#include "ToolTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

using ToolTests::asFile;
using ToolTests::failureOf;

TEST (TarpoFileHelpers, HashesFilesAsThePublishedSha256Vectors)
{
    // FIPS 180-2 examples and the common empty-input value.
    const struct
    {
        std::string content;
        const char* digest;
    } vectors[] {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
          "rstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    // Each vector is written to input.bin and hashed twice, once from the file and once from
    // memory. Both results must equal the same lower-case hex digest.
    TestSupport::TemporaryFolder folder ("tarpo-hash");

    for (auto& vector : vectors)
    {
        // Only the first 16 characters label the trace, which keeps the million-byte vector out of
        // the output.
        SCOPED_TRACE (vector.content.substr (0, 16));
        const auto file = asFile (folder.write ("input.bin", vector.content));
        EXPECT_EQ (Tarpo::hashFile (file), vector.digest);
        EXPECT_EQ (Tarpo::sha256Hex (vector.content.data(), vector.content.size()), vector.digest);
    }
}

TEST (TarpoFileHelpers, ReportsAFileItCannotHash)
{
    TestSupport::TemporaryFolder folder ("tarpo-hash");
    // A missing path and a folder both give "Could not read" followed by the full path.
    const auto missing = asFile (folder.path() / "missing.so");
    EXPECT_EQ (failureOf ([&] { Tarpo::hashFile (missing); }),
               "Could not read " + missing.getFullPathName().toStdString());
    EXPECT_EQ (failureOf ([&] { Tarpo::hashFile (asFile (folder.path())); }),
               "Could not read " + folder.path().string());
}

TEST (TarpoFileHelpers, ReadsABinaryWhole)
{
    TestSupport::TemporaryFolder folder ("tarpo-binary");
    std::string content (100000, '\0');
    // 7 has no common factor with 256, so i * 7 cast to char cycles through every byte value, zero
    // included. The content is therefore not plain text.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = (char) (i * 7);

    const auto bytes = Tarpo::readBinary (asFile (folder.write ("x.so", content)));
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), content);
    // An empty file reads as an empty block rather than a failure.
    EXPECT_EQ (Tarpo::readBinary (asFile (folder.write ("empty.so", ""))).getSize(), 0u);
}

TEST (TarpoFileHelpers, RefusesABinaryTooLargeOrMissingWithoutReadingIt)
{
    TestSupport::TemporaryFolder folder ("tarpo-binary");
    const auto large = folder.path() / "large.so";
    {
        std::ofstream create (large);
    }
    std::filesystem::resize_file (large, 2ull * 1024 * 1024 * 1024); // sparse: no data written

    // A 2 GiB file, a missing path and a folder all give the same "Could not read binary" text.
    EXPECT_EQ (failureOf ([&] { Tarpo::readBinary (asFile (large)); }), "Could not read binary");
    EXPECT_EQ (failureOf ([&] { Tarpo::readBinary (asFile (folder.path() / "missing.so")); }), "Could not read binary");
    EXPECT_EQ (failureOf ([&] { Tarpo::readBinary (asFile (folder.path())); }), "Could not read binary");
}

TEST (TarpoFileHelpers, AFifoUnderASourceOrBinaryNameIsRefusedWithoutWaitingForAWriter)
{
    TestSupport::TemporaryFolder folder ("tarpo-fifo");
    const auto fifo = folder.path() / "Sound.so";
    // mkfifo with mode 0600 creates a named pipe under a binary's name. Opening a pipe for reading
    // blocks until a writer appears.
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    // Waiting for a writer would hold the test here; the alarm ends it instead.
    ::alarm (20);
    // The default action of SIGALRM ends the process, so a blocked open ends the run after 20
    // seconds. alarm (0) cancels the alarm once both calls return.
    EXPECT_EQ (failureOf ([&] { Tarpo::readBinary (asFile (fifo)); }), "Could not read binary");
    EXPECT_EQ (failureOf ([&] { Tarpo::hashFile (asFile (fifo)); }), "Could not read " + fifo.string());
    ::alarm (0);
}

TEST (TarpoFileHelpers, SlicesOnlyWithinTheBlock)
{
    const std::uint8_t data[] { 1, 2, 3, 4, 5 };
    // A view over the five-byte array, so every slice must end at or before offset 5.
    const Tarpo::ByteView block (data);

    EXPECT_EQ (Tarpo::sliceBytes (block, 1, 3).size(), 3u);
    EXPECT_EQ (Tarpo::sliceBytes (block, 1, 3)[0], 2);
    // An empty slice at offset 5, the very end, is allowed, while the same slice at offset 6 is
    // not.
    EXPECT_EQ (Tarpo::sliceBytes (block, 5, 0).size(), 0u);
    EXPECT_EQ (Tarpo::sliceBytes (block, 0, 5).size(), 5u);

    // The last two pairs wrap when added: 1 + UINT64_MAX gives 0 and UINT64_MAX + 2 gives 1. Both
    // sums lie within 5, yet both slices must be refused.
    const struct
    {
        std::uint64_t offset, length;
    } outside[] {
        { 6, 0 }, { 4, 2 }, { 0, 6 }, { 1, UINT64_MAX }, { UINT64_MAX, 2 },
    };

    for (auto& slice : outside)
    {
        SCOPED_TRACE (std::to_string (slice.offset) + "+" + std::to_string (slice.length));
        EXPECT_EQ (failureOf ([&] { Tarpo::sliceBytes (block, slice.offset, slice.length); }), "Truncated binary");
    }
}

TEST (TarpoFileHelpers, ReadsIntegersInEitherByteOrder)
{
    const std::uint8_t data[] { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xff };
    const Tarpo::ByteView block (data);

    // Reading is little-endian by default, so bytes 02 03 04 05 from offset 1 give 0x05040302.
    // Passing true reads big-endian, so 8 bytes from offset 1 give 0x02030405060708ff.
    EXPECT_EQ (Tarpo::readUnsigned (block, 0, 1), 0x01u);
    EXPECT_EQ (Tarpo::readUnsigned (block, 0, 2), 0x0201u);
    EXPECT_EQ (Tarpo::readUnsigned (block, 0, 2, true), 0x0102u);
    EXPECT_EQ (Tarpo::readUnsigned (block, 1, 4), 0x05040302u);
    EXPECT_EQ (Tarpo::readUnsigned (block, 0, 8), 0x0807060504030201ull);
    EXPECT_EQ (Tarpo::readUnsigned (block, 1, 8, true), 0x02030405060708ffull);
    EXPECT_EQ (Tarpo::readUnsigned (block, 8, 1), 0xffu);
    // Eight bytes from offset 2 would need indices 2 to 9, but the last index is 8. Offset 9 is
    // past the end even for a single byte.
    EXPECT_EQ (failureOf ([&] { Tarpo::readUnsigned (block, 2, 8); }), "Truncated binary");
    EXPECT_EQ (failureOf ([&] { Tarpo::readUnsigned (block, 9, 1); }), "Truncated binary");
}

TEST (TarpoFileHelpers, EnsuresAFolderWithItsParents)
{
    TestSupport::TemporaryFolder folder ("tarpo-folder");
    const auto nested = asFile (folder.path() / "a" / "b" / "c");

    // One call creates a, b and c, and calling again on the existing folder still returns true.
    EXPECT_TRUE (Tarpo::ensureDirectory (nested));
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_TRUE (Tarpo::ensureDirectory (nested));

    // A regular file standing where a parent folder should be makes the call return false.
    const auto blocked = asFile (folder.write ("file", "x")).getChildFile ("sub");
    EXPECT_FALSE (Tarpo::ensureDirectory (blocked));
}

TEST (TarpoFileHelpers, TreeGuardRemovesAFileOrAFolderTreeButNotWhatALinkPointsTo)
{
    TestSupport::TemporaryFolder folder ("tarpo-guard");
    const auto kept = folder.write ("kept/keep.txt", "x");
    folder.write ("tree/sub/file.txt", "x");
    std::filesystem::create_symlink (kept.parent_path(), folder.path() / "tree" / "link");
    const auto single = folder.write ("single.txt", "x");

    {
        // Each guard removes its path when the inner block ends. The tree holds a link to kept, so
        // removing the tree must not reach the link's target. A guard on an absent path causes no
        // failure.
        Tarpo::TreeGuard tree (asFile (folder.path() / "tree"));
        Tarpo::TreeGuard file (asFile (single));
        Tarpo::TreeGuard absent (asFile (folder.path() / "absent"));
    }

    EXPECT_FALSE (std::filesystem::exists (folder.path() / "tree"));
    EXPECT_FALSE (std::filesystem::exists (single));
    EXPECT_TRUE (std::filesystem::exists (kept));
}

TEST (TarpoFileHelpers, InsideRootGuardRemovesOnlyFoldersThatResolveInsideTheRoot)
{
    TestSupport::TemporaryFolder folder ("tarpo-guard");
    const auto root = folder.path() / "build";
    folder.write ("build/snapshot-1/project/a.v", "x");
    folder.write ("outside/project/b.v", "x");
    folder.write ("build2/c.v", "x");
    std::filesystem::create_symlink (folder.path() / "outside", root / "snapshot-2");

    {
        // snapshot-1 is a real folder inside build and gets removed. snapshot-2 is a link inside
        // build that resolves to outside, so the files it points to stay. build2 begins with the
        // same characters as build but is not inside it. The root itself is kept.
        Tarpo::InsideRootGuard inside (asFile (root / "snapshot-1"), asFile (root));
        Tarpo::InsideRootGuard redirected (asFile (root / "snapshot-2"), asFile (root));
        Tarpo::InsideRootGuard sibling (asFile (folder.path() / "build2"), asFile (root));
        Tarpo::InsideRootGuard theRootItself (asFile (root), asFile (root));
    }

    EXPECT_FALSE (std::filesystem::exists (root / "snapshot-1"));
    EXPECT_TRUE (std::filesystem::exists (folder.path() / "outside" / "project" / "b.v"));
    EXPECT_TRUE (std::filesystem::exists (folder.path() / "build2" / "c.v"));
    EXPECT_TRUE (std::filesystem::exists (root));
}

TEST (TarpoFileHelpers, AcceptsExactlyTheSixOptimisationFlags)
{
    // Matching is exact and case-sensitive, so -OS, -o2, a trailing space, a bare -O and levels
    // such as -Ofast or -Og are refused.
    for (auto flag : { "-O0", "-O1", "-O2", "-O3", "-Os", "-Oz" })
        EXPECT_TRUE (Tarpo::isValidOptimisation (flag)) << flag;

    for (auto flag : { "-o2", "-O", "-Ofast", "-O4", "O2", "-O2 ", "", "-OS", "-Og" })
        EXPECT_FALSE (Tarpo::isValidOptimisation (flag)) << flag;
}

TEST (TarpoFileHelpers, DrawsRandomNamePartsAsLowerCaseHexadecimal)
{
    std::set<std::string> seen;

    // The 100 draws of 32 hex digits must all differ, because any duplicate would shrink the set
    // below 100.
    for (int i = 0; i < 100; ++i)
    {
        const auto text = Tarpo::randomHexDigits (32).toStdString();
        EXPECT_EQ (text.size(), 32u);
        EXPECT_EQ (text.find_first_not_of ("0123456789abcdef"), std::string::npos) << text;
        seen.insert (text);
    }

    EXPECT_EQ (seen.size(), 100u);
    // An odd count works too: asking for 7 digits gives a 7-character string.
    EXPECT_EQ (Tarpo::randomHexDigits (7).length(), 7);
}
