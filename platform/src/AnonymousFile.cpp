/*
 * Creates an unnamed file, either a memory file or a file in the user's private cache folder that
 * is unlinked as soon as it is made. writeProgram fills it, makes it executable and swaps the
 * writable descriptor for a read-only one opened through the path getPath gives. The object owns
 * that one descriptor: moves hand it over, and release gives it to the caller.
 */
#include "platform/AnonymousFile.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{
Failure systemFailure (const std::string& what)
{
    // errno is read before the message is built, since building the string could change it.
    const int error = errno;
    return { what + ": " + std::strerror (error), error };
}

std::string cacheBase()
{
    // Only absolute paths count. When neither variable holds one, the empty result makes
    // privateCacheFolder fail.
    if (const char* cache = std::getenv ("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return cache;

    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return std::string (home) + "/.cache";

    return {};
}

Result<int> createInCacheFolder (const std::string& label)
{
    const auto cache = privateCacheFolder();
    if (! cache)
        return cache.failure();

    const std::string& folder = cache.value();
    std::string pattern = folder + "/" + label + "-XXXXXX";
    // mkostemp rewrites the six X in place, so it needs a writable copy that ends in a null byte.
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);

    const int descriptor = ::mkostemp (name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return systemFailure ("cannot create a file in " + folder);

    ::unlink (name.data());
    // The name is already unlinked, so the file lives only as this descriptor and is gone once
    // that closes.
    return descriptor;
}
} // namespace

Result<std::string> privateCacheFolder()
{
    const std::string base = cacheBase();
    if (base.empty())
        return Failure { "neither XDG_CACHE_HOME nor HOME names a folder" };

    // The base folder and its parents are created first; only the vemra folder goes through
    // makePrivateFolder.
    if (auto created = createFolders (base); ! created)
        return created.failure();

    std::string folder = base + "/vemra";
    if (auto made = makePrivateFolder (folder); ! made)
        return made.failure();

    return folder;
}

//==============================================================================
AnonymousFile::~AnonymousFile() { close(); }

AnonymousFile::AnonymousFile (AnonymousFile&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}

AnonymousFile& AnonymousFile::operator= (AnonymousFile&& other) noexcept
{
    if (this != &other)
    {
        close();
        descriptor = std::exchange (other.descriptor, -1);
    }

    return *this;
}

Result<void> AnonymousFile::create (const std::string& label, Where where)
{
    // Any descriptor held before is closed, so a second create does not leak it.
    close();
    std::string memoryError;

    if (where == inMemoryFirst)
    {
#ifdef MFD_EXEC
        // Kernels that seal a memory file against execution unless asked (vm.memfd_noexec)
        // would refuse to start a carried program from it.
        descriptor = ::memfd_create (label.c_str(), MFD_CLOEXEC | MFD_EXEC);
        // EINVAL means this kernel does not know MFD_EXEC, so the call is tried again without it.
        if (descriptor < 0 && errno == EINVAL)
            descriptor = ::memfd_create (label.c_str(), MFD_CLOEXEC);
#else
        descriptor = ::memfd_create (label.c_str(), MFD_CLOEXEC);
#endif
        if (descriptor >= 0)
            return {};

        // This reason is kept so that, when the cache folder fails too, both reasons are reported
        // together, with the cache's error number.
        memoryError = systemFailure ("memfd_create").message;
    }

    auto inCache = createInCacheFolder (label);
    if (inCache)
    {
        descriptor = inCache.value();
        return {};
    }

    if (memoryError.empty())
        return inCache.failure();

    return Failure { memoryError + "; " + inCache.error(), inCache.errorNumber() };
}

Result<void> AnonymousFile::writeProgram (const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes with bytes still left ends the loop instead of retrying forever.
        if (written <= 0)
            return written < 0 ? Result<void> (systemFailure ("cannot write the program"))
                               : Result<void> (Failure { "cannot write the program: no space left" });
        data += written;
        size -= (std::size_t) written;
    }

    if (::fchmod (descriptor, 0700) != 0)
        return systemFailure ("cannot make the program executable");

    // The name in /proc opens the file again, unlinked as it is, without write access.
    const int readOnly = ::open (getPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (readOnly < 0)
        return systemFailure ("cannot open the program to run it");

    ::close (std::exchange (descriptor, readOnly));
    return {};
}

std::string AnonymousFile::getPath() const
{
    // For example, descriptor 7 gives "/proc/self/fd/7". A closed object gives an empty path.
    return descriptor >= 0 ? "/proc/self/fd/" + std::to_string (descriptor) : std::string();
}

int AnonymousFile::release() noexcept { return std::exchange (descriptor, -1); }

void AnonymousFile::close() noexcept
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}
} // namespace Platform
