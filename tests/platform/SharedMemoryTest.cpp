// Named shared memory between processes: privacy, exclusive creation, the checks on open,
// and removal of the name by its creator.
#include "ForkedBody.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>

namespace
{
using Platform::SharedMemory;

// Three pages plus 17 bytes, which is 12305 in all, so the last partial page is touched too: the
// child writes at 12300.
constexpr std::size_t blockSize = 3 * 4096 + 17;

// Where glibc keeps POSIX shared memory objects, to look at them as files.
std::string fileOf (const std::string& name) { return "/dev/shm" + name; }

TEST (SharedMemory, ANewBlockIsZeroPrivateAndSharedWithAProcessThatOpensItByName)
{
    SharedMemory block;
    ASSERT_TRUE (block.create (SharedMemory::uniqueName ("VemraTest"), blockSize)) << block.lastError();

    auto* bytes = static_cast<unsigned char*> (block.data());
    for (std::size_t i = 0; i < blockSize; ++i)
        ASSERT_EQ (bytes[i], 0) << "at " << i;

    struct stat info = {};
    ASSERT_EQ (::stat (fileOf (block.name()).c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    std::memcpy (bytes, "parent", 6);
    const auto name = block.name();
    // The child opens the block by name in its own process; exit codes 10 and 11 tell a failed
    // open apart from wrong contents.
    const pid_t child = PlatformTests::startForked ([&] {
        SharedMemory other;
        if (! other.open (name, blockSize))
            return 10;

        auto* seen = static_cast<unsigned char*> (other.data());
        if (std::memcmp (seen, "parent", 6) != 0)
            return 11;

        std::memcpy (seen + blockSize - 5, "child", 5);
        return 0;
    });
    ASSERT_GT (child, 0);
    ASSERT_EQ (PlatformTests::waitForForked (child), 0);

    // Bytes the child wrote at the end of its mapping show up in the parent's mapping.
    EXPECT_EQ (std::memcmp (bytes + blockSize - 5, "child", 5), 0);
}

TEST (SharedMemory, ANameInUseCannotBeCreatedAgain)
{
    SharedMemory first, second;
    const auto name = SharedMemory::uniqueName ("VemraTest");
    ASSERT_TRUE (first.create (name, blockSize));

    const auto created = second.create (name, blockSize);
    EXPECT_FALSE (created);
    // The failure is of kind object with EEXIST, and the block's last error and the returned
    // result carry the same message and number.
    EXPECT_EQ (second.lastFailure(), SharedMemory::Failure::object);
    EXPECT_EQ (second.errorNumber(), EEXIST);
    EXPECT_EQ (created.errorNumber(), EEXIST);
    EXPECT_EQ (created.error(), second.lastError());
    EXPECT_NE (second.lastError().find (name), std::string::npos) << second.lastError();
    // A failed create leaves nothing mapped.
    EXPECT_FALSE (second.isMapped());

    // The failed attempt must not have taken the first block's name away.
    SharedMemory reader;
    EXPECT_TRUE (reader.open (name, blockSize)) << reader.lastError();
}

TEST (SharedMemory, OpenRefusesABlockOfAnotherSizeOrOneOthersMayOpen)
{
    SharedMemory block;
    ASSERT_TRUE (block.create (SharedMemory::uniqueName ("VemraTest"), blockSize));

    SharedMemory reader;
    // Asking for one byte more than the block holds is refused with EINVAL, and the message
    // mentions what was expected.
    EXPECT_FALSE (reader.open (block.name(), blockSize + 1));
    EXPECT_EQ (reader.errorNumber(), EINVAL);
    EXPECT_NE (reader.lastError().find ("expected"), std::string::npos) << reader.lastError();

    // Once the block is made readable by others, open refuses it with EACCES, even at the right
    // size.
    ASSERT_EQ (::chmod (fileOf (block.name()).c_str(), 0644), 0);
    EXPECT_FALSE (reader.open (block.name(), blockSize));
    EXPECT_EQ (reader.errorNumber(), EACCES);
    EXPECT_FALSE (reader.isMapped());
}

// Only the creator unlinks the name: it is still there after the reader's scope ends and gone with
// ENOENT after the creator's scope ends.
TEST (SharedMemory, TheCreatorRemovesTheNameWhenItLetsGoAndAnOpenerDoesNot)
{
    const auto name = SharedMemory::uniqueName ("VemraTest");
    {
        SharedMemory block;
        ASSERT_TRUE (block.create (name, blockSize));
        {
            SharedMemory reader;
            ASSERT_TRUE (reader.open (name, blockSize));
        }
        SharedMemory again;
        EXPECT_TRUE (again.open (name, blockSize)) << "an opener removed the name";
    }

    SharedMemory late;
    EXPECT_FALSE (late.open (name, blockSize));
    EXPECT_EQ (late.errorNumber(), ENOENT);
    EXPECT_EQ (late.lastFailure(), SharedMemory::Failure::object);
}

TEST (SharedMemory, NamesThatAreNotASingleSlashAndAFileNameAreRefused)
{
    // A slash followed by 255 characters, 256 characters in all.
    const std::string tooLong = "/" + std::string (255, 'x');
    for (const std::string& name :
         { std::string(), std::string ("/"), std::string ("NoSlash"), std::string ("/a/b"), tooLong })
    {
        SCOPED_TRACE (name);
        SharedMemory block;
        EXPECT_FALSE (block.create (name, blockSize));
        EXPECT_EQ (block.errorNumber(), EINVAL);
        EXPECT_FALSE (block.open (name, blockSize));
    }
}

TEST (SharedMemory, UniqueNamesAreValidAndDistinct)
{
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.insert (SharedMemory::uniqueName ("VemraDebug"));

    EXPECT_EQ (names.size(), 100u);
    const auto& one = *names.begin();
    // The name has to start with a slash, the prefix, a dot, this process's id and another dot;
    // rfind from 0 is a prefix test.
    EXPECT_EQ (one.rfind ("/VemraDebug." + std::to_string (::getpid()) + ".", 0), 0u) << one;
    // No slash after the first one.
    EXPECT_EQ (one.find ('/', 1), std::string::npos);
}
} // namespace
