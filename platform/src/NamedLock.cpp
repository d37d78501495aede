/*
 * Gives a user's processes an exclusive lock through flock on a named file, held as long as the
 * object keeps that file's descriptor open. A name is placed in a folder named for the user id
 * under a base path; a bad name or folder is stored as setupError and returned by every attempt
 * rather than reported at construction. Each attempt opens the file anew and closes it unless the
 * lock is taken, and tryEnter and enter build on it.
 */
#include "platform/NamedLock.h"

#include "platform/Folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Platform
{
namespace
{
std::string describeErrno (const std::string& what, const std::filesystem::path& file)
{
    return what + " " + file.string() + ": " + std::strerror (errno);
}

// Rejects names that would leave the folder or reach into a subfolder: empty, ".", "..", any
// slash, or an embedded NUL.
bool isPlainFileName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
        && name.find ('\0') == std::string::npos;
}
} // namespace

NamedLock::NamedLock (std::filesystem::path file) : lockFile (std::move (file)) {}

// Leaves the moved-from lock with descriptor -1, so its destructor closes nothing.
NamedLock::NamedLock (NamedLock&& other) noexcept
    : lockFile (std::move (other.lockFile)), error (std::move (other.error)), setupError (std::move (other.setupError)),
      descriptor (std::exchange (other.descriptor, -1))
{}

NamedLock::~NamedLock() { exit(); }

NamedLock NamedLock::inUserLockFolder (const std::string& name, const std::filesystem::path& base)
{
    if (! isPlainFileName (name))
    {
        // A lock with an empty path; every attempt on it fails with the reason kept in setupError.
        NamedLock refused { {} };
        refused.setupError = "the lock name \"" + name + "\" is not a plain file name";
        return refused;
    }

    const auto folder = userLockFolder (base);
    NamedLock lock { folder ? folder.value() / name : std::filesystem::path() };
    lock.setupError = folder.error();
    return lock;
}

Result<std::filesystem::path> NamedLock::userLockFolder (const std::filesystem::path& base)
{
    // A per-session folder ($XDG_RUNTIME_DIR) would split the user's processes into those
    // started with the variable and those without it, and they would not exclude each other.
    auto folder = base / ("vemra-locks-" + std::to_string (::getuid()));
    if (auto made = makePrivateFolder (folder); ! made)
        return made.failure();

    return folder;
}

NamedLock::Attempt NamedLock::attempt (bool wait)
{
    error.clear();

    if (! setupError.empty())
    {
        error = setupError;
        return Attempt::failed;
    }

    // O_NOFOLLOW refuses a symbolic link standing at the lock's name, and 0600 gives a created
    // file to its owner only.
    const int fd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        error = describeErrno ("cannot open the lock file", lockFile);
        return Attempt::failed;
    }

    int result = 0;
    while ((result = ::flock (fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR)
    {}

    if (result == 0)
    {
        descriptor = fd;
        return Attempt::taken;
    }

    // Only a non-blocking attempt on a file locked elsewhere gives EWOULDBLOCK, which counts as
    // busy rather than an error.
    const bool busy = (errno == EWOULDBLOCK);
    if (! busy)
        error = describeErrno ("cannot lock", lockFile);

    ::close (fd);
    return busy ? Attempt::busy : Attempt::failed;
}

// When isHeld reports true, no new attempt is made.
bool NamedLock::tryEnter() { return isHeld() || attempt (false) == Attempt::taken; }

bool NamedLock::enter (int timeoutMilliseconds)
{
    if (isHeld())
        return true;

    // A negative time-out blocks in flock until the lock is free.
    if (timeoutMilliseconds < 0)
        return attempt (true) == Attempt::taken;

    // flock has no time-out: poll, backing off so a long wait costs little.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    auto pause = std::chrono::milliseconds (1);

    for (;;)
    {
        const auto result = attempt (false);
        if (result != Attempt::busy)
            return result == Attempt::taken;

        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;

        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (pause, deadline - now));
        // The pause doubles up to a cap of 20 ms (1, 2, 4, 8, 16, 20, 20 ms), and the sleep above
        // never runs past the deadline.
        pause = std::min (pause * 2, std::chrono::milliseconds (20));
    }
}

void NamedLock::exit()
{
    if (descriptor < 0)
        return;

    // Closing the only descriptor of the open file releases the flock.
    ::close (descriptor);
    descriptor = -1;
}
} // namespace Platform
