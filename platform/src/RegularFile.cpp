/*
 * Opens a path read-only and refuses anything but a regular file, reads a whole file under a size
 * cap, and reads an exact range at an offset. readRegularFile builds on openRegularFile and closes
 * the descriptor on every way out, while readAt works on a descriptor the caller already holds and
 * leaves it open.
 */
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
Result<int> openRegularFile (const std::string& path)
{
    // O_NONBLOCK keeps open from hanging on a FIFO before fstat can reject it; once the file is
    // known to be regular the flag is cleared again.
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return Failure { "cannot open " + path + ": " + std::strerror (errno), errno };

    struct stat info = {};
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return Failure { path + " is not a regular file" };
    }

    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

Result<std::string> readRegularFile (const std::string& path, std::size_t maxBytes)
{
    const auto opened = openRegularFile (path);
    if (! opened)
        return opened.failure();

    const int descriptor = opened.value();
    const auto tooLarge = [&] { return Failure { path + " is larger than " + std::to_string (maxBytes) + " bytes" }; };

    struct stat info = {};
    ::fstat (descriptor, &info);
    // The size at open is only a first guess: the buffer starts there and grows by up to 4096
    // bytes while reads keep filling it.
    if ((std::size_t) info.st_size > maxBytes)
    {
        ::close (descriptor);
        return tooLarge();
    }

    std::string bytes;
    bytes.resize ((std::size_t) info.st_size);
    std::size_t done = 0;

    // A file that grows while it is read is read up to maxBytes and then refused.
    for (;;)
    {
        if (done == bytes.size())
        {
            // Reading one byte past maxBytes is how growth is caught: with maxBytes 10 the buffer
            // stops growing at 11, and 11 bytes read means too large.
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize (std::min (maxBytes + 1, bytes.size() + 4096));
        }

        const auto got = ::read (descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const int readError = errno;
            ::close (descriptor);
            return Failure { "cannot read " + path + ": " + std::strerror (readError), readError };
        }
        if (got == 0)
            break;
        done += (std::size_t) got;
    }

    ::close (descriptor);
    bytes.resize (done);

    if (done > maxBytes)
        return tooLarge();

    return bytes;
}

Result<void> readAt (int descriptor, const std::string& name, std::uint64_t offset, void* buffer, std::uint64_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    while (size > 0)
    {
        // pread may return short counts, so the loop continues from the advanced offset; a zero
        // return before size is met fails as ended early, with error code 0.
        const auto got = ::pread (descriptor, bytes, size, (off_t) offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Failure { "cannot read " + name + ": " + (got < 0 ? std::strerror (errno) : "it ended early"),
                             got < 0 ? errno : 0 };
        bytes += got;
        offset += (std::uint64_t) got;
        size -= (std::uint64_t) got;
    }
    return {};
}
} // namespace Platform
