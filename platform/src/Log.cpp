/*
 * Writes text to standard output or error under one process-wide mutex, flushing stdio first so
 * text buffered there comes out ahead of it.
 */
#include "platform/Log.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace Platform
{
void Log::write (Stream stream, std::string_view text)
{
    static std::mutex writing;
    const std::scoped_lock lock (writing);

    auto* file = stream == Stream::output ? stdout : stderr;
    std::fflush (file);

    const int descriptor = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    while (! text.empty())
    {
        const auto written = ::write (descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Any failure but an interruption, or a zero-byte write, drops the rest.
        if (written <= 0)
            return;
        text.remove_prefix ((std::size_t) written);
    }
}
} // namespace Platform
