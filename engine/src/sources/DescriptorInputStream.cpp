/*
 * Reads an owned file descriptor with pread at its own position, leaving the descriptor's offset
 * untouched; a negative descriptor gives an empty stream.
 */
#include "sources/DescriptorInputStream.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine
{
DescriptorInputStream::DescriptorInputStream (int fd) noexcept : descriptor (fd) {}

DescriptorInputStream::~DescriptorInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::int64 DescriptorInputStream::getTotalLength()
{
    struct stat info = {};
    // The size is asked afresh each call, and is 0 when fstat fails.
    return descriptor >= 0 && ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : 0;
}

bool DescriptorInputStream::isExhausted() { return position >= getTotalLength(); }

int DescriptorInputStream::read (void* destination, int bytes)
{
    if (descriptor < 0 || bytes <= 0)
        return 0;

    for (;;)
    {
        const auto got = ::pread (descriptor, destination, (size_t) bytes, (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and errors both give 0.
        if (got <= 0)
            return 0;
        position += got;
        return (int) got;
    }
}

juce::int64 DescriptorInputStream::getPosition() { return position; }

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // Negative positions clamp to 0; a position past the end is allowed and then reads nothing.
    position = juce::jmax ((juce::int64) 0, newPosition);
    return true;
}
} // namespace Engine
