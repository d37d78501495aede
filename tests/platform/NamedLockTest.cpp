// The user-wide lock: exclusion between objects of one process and between processes,
// time-outs, and the private lock folder.
#include "platform/NamedLock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Platform::NamedLock;

TEST (NamedLock, TwoLocksOnOneFileInOneProcessExcludeEachOther)
{
    TestSupport::TemporaryFolder folder;
    NamedLock first (folder.path() / "a.lock");
    NamedLock second (folder.path() / "a.lock");

    ASSERT_TRUE (first.tryEnter());
    EXPECT_FALSE (second.tryEnter());
    // A busy lock is not an error, so no error text is set.
    EXPECT_TRUE (second.lastError().empty());

    first.exit();
    EXPECT_TRUE (second.tryEnter());
    // Now second holds it, so first is refused.
    EXPECT_FALSE (first.tryEnter());
}

TEST (NamedLock, ReleasesItsLockWhenDestroyed)
{
    TestSupport::TemporaryFolder folder;
    NamedLock waiting (folder.path() / "a.lock");
    {
        NamedLock holder (folder.path() / "a.lock");
        ASSERT_TRUE (holder.tryEnter());
        ASSERT_FALSE (waiting.tryEnter());
    }
    EXPECT_TRUE (waiting.tryEnter());
}

TEST (NamedLock, EnterGivesUpAfterItsTimeOut)
{
    TestSupport::TemporaryFolder folder;
    NamedLock holder (folder.path() / "a.lock");
    NamedLock waiting (folder.path() / "a.lock");
    ASSERT_TRUE (holder.tryEnter());

    const auto start = std::chrono::steady_clock::now();
    // Waits at most 50 ms for a lock that is never released.
    EXPECT_FALSE (waiting.enter (50));
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (50));
    EXPECT_FALSE (waiting.isHeld());
}

TEST (NamedLock, ALockHeldByAnotherProcessIsBusyUntilThatProcessEnds)
{
    TestSupport::TemporaryFolder folder;
    const auto file = folder.path() / "a.lock";

    // One pipe carries the child's result after it tries the lock; the other tells the child when
    // to end.
    int held[2], release[2];
    ASSERT_EQ (::pipe (held), 0);
    ASSERT_EQ (::pipe (release), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        NamedLock lock (file);
        const char taken = lock.tryEnter() ? 'y' : 'n';
        (void) ! ::write (held[1], &taken, 1);
        char ignored;
        (void) ! ::read (release[0], &ignored, 1);
        ::_exit (0); // ends without releasing: the kernel must drop the lock
    }

    char taken = 0;
    ASSERT_EQ (::read (held[0], &taken, 1), 1);
    ASSERT_EQ (taken, 'y');

    NamedLock lock (file);
    // Busy while the other process holds it.
    EXPECT_FALSE (lock.tryEnter());

    ASSERT_EQ (::write (release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The child has been reaped, so the kernel has dropped its lock and this wait should not need
    // its 10 s.
    EXPECT_TRUE (lock.enter (10000));

    for (int fd : { held[0], held[1], release[0], release[1] })
        ::close (fd);
}

TEST (NamedLock, AMissingFolderIsReportedAsAnError)
{
    TestSupport::TemporaryFolder folder;
    NamedLock lock (folder.path() / "missing" / "a.lock");

    EXPECT_FALSE (lock.enter (1000));
    // The error names the missing folder.
    EXPECT_NE (lock.lastError().find ("missing"), std::string::npos) << lock.lastError();
}

class NamedLockInLockFolder : public ::testing::Test
{
protected:
    // The folder inUserLockFolder is expected to use under the given runtime folder, one per user
    // id.
    std::filesystem::path userFolder() const { return runtime.path() / ("vemra-locks-" + std::to_string (::getuid())); }

    // Given a temporary runtime folder, so the tests never touch the user's real lock folder.
    NamedLock lockNamed (const std::string& name) const { return NamedLock::inUserLockFolder (name, runtime.path()); }

    TestSupport::TemporaryFolder runtime;
};

TEST_F (NamedLockInLockFolder, NamedLocksLiveInAPrivateFolderOfTheUser)
{
    auto lock = lockNamed ("Vemra.Tarpo.Session.0123");
    ASSERT_TRUE (lock.tryEnter()) << lock.lastError();

    const auto folder = userFolder();
    EXPECT_EQ (lock.file(), folder / "Vemra.Tarpo.Session.0123");

    struct stat info = {};
    ASSERT_EQ (::stat (folder.c_str(), &info), 0);
    // The folder is open to its owner only (0700), and the lock file is readable and writable by
    // its owner only (0600).
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (lock.file().c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (NamedLockInLockFolder, AFolderOfOursOpenToOtherUsersIsMadePrivateBeforeUse)
{
    const auto folder = userFolder();
    // mkdir's mode is reduced by the umask, so chmod sets 0777 explicitly.
    ASSERT_EQ (::mkdir (folder.c_str(), 0777), 0);
    ASSERT_EQ (::chmod (folder.c_str(), 0777), 0);

    auto lock = lockNamed ("Vemra.Tarpo.Cache.x");
    EXPECT_TRUE (lock.tryEnter()) << lock.lastError();

    struct stat info = {};
    // lstat, so the mode checked is the folder's own and not that of anything it might link to.
    ASSERT_EQ (::lstat (folder.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (NamedLockInLockFolder, ALinkInPlaceOfTheFolderIsNotTrusted)
{
    TestSupport::TemporaryFolder elsewhere;
    // A symlink to another folder stands at the lock folder's name; it is refused even though it
    // points at a folder of this user.
    ASSERT_EQ (::symlink (elsewhere.path().c_str(), (userFolder()).c_str()), 0);

    auto lock = lockNamed ("Vemra.Tarpo.Cache.x");
    EXPECT_FALSE (lock.tryEnter());
    EXPECT_NE (lock.lastError().find ("not a folder owned by this user"), std::string::npos) << lock.lastError();
}

TEST_F (NamedLockInLockFolder, NamesThatAreNotPlainFileNamesAreRefused)
{
    // Empty, dot names and names with a slash could leave the lock folder, so all are refused.
    for (const std::string name : { "", ".", "..", "a/b", "../escape" })
    {
        SCOPED_TRACE (name);
        auto lock = lockNamed (name);
        EXPECT_FALSE (lock.tryEnter());
        EXPECT_NE (lock.lastError().find ("not a plain file name"), std::string::npos);
    }
}
} // namespace
