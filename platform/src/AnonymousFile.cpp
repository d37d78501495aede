#include "platform/AnonymousFile.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{
std::string systemError (const std::string& what) { return what + ": " + std::strerror (errno); }

std::string cacheBase()
{
    if (const char* cache = std::getenv ("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return cache;

    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return std::string (home) + "/.cache";

    return {};
}

int createInCacheFolder (const std::string& label, std::string& error)
{
    const std::string folder = privateCacheFolder (error);
    if (folder.empty())
        return -1;

    std::string pattern = folder + "/" + label + "-XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);

    const int descriptor = ::mkostemp (name.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        error = systemError ("cannot create a file in " + folder);
        return -1;
    }

    ::unlink (name.data());
    return descriptor;
}
} // namespace

std::string privateCacheFolder (std::string& error)
{
    const std::string base = cacheBase();
    if (base.empty())
    {
        error = "neither XDG_CACHE_HOME nor HOME names a folder";
        return {};
    }

    if (! createFolders (base, error))
        return {};

    const std::string folder = base + "/vemra";
    return makePrivateFolder (folder, error) ? folder : std::string();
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

bool AnonymousFile::create (const std::string& label, std::string& error, Where where)
{
    close();
    error.clear();
    std::string memoryError;

    if (where == inMemoryFirst)
    {
        descriptor = ::memfd_create (label.c_str(), MFD_CLOEXEC);
        if (descriptor >= 0)
            return true;

        memoryError = systemError ("memfd_create");
    }

    descriptor = createInCacheFolder (label, error);
    if (descriptor >= 0)
        return true;

    if (! memoryError.empty())
        error = memoryError + "; " + error;

    return false;
}

std::string AnonymousFile::getPath() const
{
    return descriptor >= 0 ? "/proc/self/fd/" + std::to_string (descriptor) : std::string();
}

int AnonymousFile::release() noexcept { return std::exchange (descriptor, -1); }

void AnonymousFile::close() noexcept
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}
} // namespace Platform
