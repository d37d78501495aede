/*
 * Reports a tracer on this process when the TracerPid field of /proc/self/status is nonzero; an
 * unreadable file or a missing field counts as no debugger.
 */
#include "platform/DebuggerPresence.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{
bool isDebuggerAttached()
{
    const int fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    // TracerPid is among the first lines; a fixed buffer keeps this free of allocation.
    char text[4096];
    std::size_t filled = 0;
    while (filled < sizeof (text) - 1)
    {
        const auto got = ::read (fd, text + filled, sizeof (text) - 1 - filled);
        if (got <= 0)
            break;
        filled += (std::size_t) got;
    }
    ::close (fd);
    text[filled] = 0;

    static constexpr char field[] = "\nTracerPid:";
    const char* found = std::strstr (text, field);
    if (found == nullptr)
        return false;

    // Steps past the field name, excluding its terminating null; strtol skips the whitespace
    // before the number.
    return std::strtol (found + sizeof (field) - 1, nullptr, 10) != 0;
}
} // namespace Platform
