// A file without a name in any folder, which code that wants a path can still open as
// "/proc/self/fd/<descriptor>": the private copies the loader opens and the library probe
// program. It lives in memory (memfd_create) where the system allows, so a temporary
// folder mounted noexec, missing or full does not matter; otherwise it is created in the
// user's private cache folder and unlinked at once, so nothing is left behind whatever
// happens to the process afterwards.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <string>

namespace Platform
{
class AnonymousFile
{
public:
    enum Where
    {
        inMemoryFirst, // memory, else the private cache folder
        inCacheFolder  // the private cache folder only
    };

    AnonymousFile() = default;
    ~AnonymousFile();

    AnonymousFile (AnonymousFile&& other) noexcept;
    AnonymousFile& operator= (AnonymousFile&& other) noexcept;
    AnonymousFile (const AnonymousFile&) = delete;
    AnonymousFile& operator= (const AnonymousFile&) = delete;

    /** Creates an empty file, readable and writable by this user only; label names it in
        /proc and in the cache folder while it is created. Fails, naming each place tried and
        why it failed, when neither works. */
    Result<void> create (const std::string& label, Where where = inMemoryFirst);

    /** Fills the created file with a program's bytes, makes it executable by this user and
        leaves the object holding it read-only: a file still open for writing cannot be
        started (ETXTBSY), which is how the system treats the cache folder's file. Fails
        saying why. */
    Result<void> writeProgram (const char* data, std::size_t size);

    bool isValid() const noexcept { return descriptor >= 0; }
    int getDescriptor() const noexcept { return descriptor; }

    /** "/proc/self/fd/<descriptor>", valid in this process while the object holds it. */
    std::string getPath() const;

    /** Gives up ownership: the descriptor stays open and is the caller's to close. */
    int release() noexcept;

    void close() noexcept;

private:
    int descriptor = -1;
};

/** The per-user private cache folder ($XDG_CACHE_HOME, else ~/.cache, then "vemra"), created
    0700 when missing; fails saying why when it cannot be had. */
Result<std::string> privateCacheFolder();
} // namespace Platform
