/*
 * Turns bytes that arrive in pieces into whole lines: append returns every line finished so far,
 * with '\n' and any trailing '\r' removed, and keeps the unfinished tail for the next call or for
 * takeRest.
 */
#include "toolchain/driver/InputLines.h"

#include <utility>

namespace Toolchain
{
std::vector<std::string> InputLines::append (std::string_view bytes)
{
    pending.append (bytes);

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n', start))
    {
        auto line = pending.substr (start, end - start);
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        lines.push_back (std::move (line));
        start = end + 1;
    }

    // Keeps only the bytes after the last '\n'; "a\nb" leaves "b" pending.
    pending.erase (0, start);
    return lines;
}

std::string InputLines::takeRest()
{
    auto rest = std::exchange (pending, {});
    if (! rest.empty() && rest.back() == '\r')
        rest.pop_back();
    return rest;
}
} // namespace Toolchain
