#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
int openRegularFile (const std::string& path, std::string& error)
{
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
    {
        error = "cannot open " + path + ": " + std::strerror (errno);
        return -1;
    }

    struct stat info = {};
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        error = path + " is not a regular file";
        return -1;
    }

    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool readRegularFile (const std::string& path, std::string& bytes, std::size_t maxBytes, std::string& error)
{
    bytes.clear();

    const int descriptor = openRegularFile (path, error);
    if (descriptor < 0)
        return false;

    struct stat info = {};
    ::fstat (descriptor, &info);
    if ((std::size_t) info.st_size > maxBytes)
    {
        ::close (descriptor);
        error = path + " is larger than " + std::to_string (maxBytes) + " bytes";
        return false;
    }

    bytes.resize ((std::size_t) info.st_size);
    std::size_t done = 0;

    // A file that grows while it is read is read up to maxBytes and then refused.
    for (;;)
    {
        if (done == bytes.size())
        {
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize (std::min (maxBytes + 1, bytes.size() + 4096));
        }

        const auto got = ::read (descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read " + path + ": " + std::strerror (errno);
            ::close (descriptor);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        done += (std::size_t) got;
    }

    ::close (descriptor);
    bytes.resize (done);

    if (done > maxBytes)
    {
        error = path + " is larger than " + std::to_string (maxBytes) + " bytes";
        bytes.clear();
        return false;
    }

    return true;
}
} // namespace Platform
