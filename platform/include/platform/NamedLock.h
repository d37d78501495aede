// A lock shared by every thread and process of the user: flock on a lock file. Each
// NamedLock opens its own descriptor, so two objects exclude each other even inside one
// process (two plug-in instances in one host), and the kernel drops the lock when its
// holder dies.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <string>

namespace Platform
{
class NamedLock
{
public:
    /** A lock on the given file, which is created (mode 0600) by the first enter; its
        folder must exist. Nothing is held yet. */
    explicit NamedLock (std::filesystem::path lockFile);

    /** A lock on the file called `name` in the per-user lock folder below base (see
        userLockFolder). A name that is empty, ".", "..", or holds a '/' or a NUL gives a
        lock whose every enter fails with lastError() saying so. */
    static NamedLock inUserLockFolder (const std::string& name, const std::filesystem::path& base = "/tmp");

    /** The per-user lock folder "vemra-locks-<uid>" below base, created mode 0700 when
        missing. It depends on the user alone, never on the environment, so a process
        started without the session's variables (a host run as a service) still meets the
        others. Fails when the folder cannot be made or belongs to someone else or is open
        to other users. */
    static Result<std::filesystem::path> userLockFolder (const std::filesystem::path& base = "/tmp");

    /** Releases the lock if this object holds it. */
    ~NamedLock();

    NamedLock (NamedLock&&) noexcept;
    NamedLock& operator= (NamedLock&&) = delete;
    NamedLock (const NamedLock&) = delete;
    NamedLock& operator= (const NamedLock&) = delete;

    /** Takes the lock if nobody holds it; returns true when this object holds it (also
        when it already did). Returns false when someone else holds it, or when the lock
        file cannot be opened (then lastError() says why). */
    bool tryEnter();

    /** Waits at most timeoutMilliseconds for the lock (a negative time waits as long as it
        takes); returns false on time-out, or at once when the lock file cannot be opened
        (lastError() says why). */
    bool enter (int timeoutMilliseconds);

    /** Releases the lock; does nothing when it is not held. */
    void exit();

    bool isHeld() const noexcept { return descriptor >= 0; }

    /** Why the last enter failed for a reason other than someone else holding the lock;
        empty otherwise. */
    const std::string& lastError() const noexcept { return error; }

    const std::filesystem::path& file() const noexcept { return lockFile; }

private:
    enum class Attempt
    {
        taken,
        busy,
        failed
    };
    Attempt attempt (bool wait);

    std::filesystem::path lockFile;
    std::string error;
    std::string setupError;
    int descriptor = -1;
};
} // namespace Platform
