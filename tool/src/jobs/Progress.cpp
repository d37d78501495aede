// The progress lines on standard output.
#include "tool/jobs/Progress.h"

#include "records/Utf8Stream.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace Tarpo
{
int progressPerMille (double fraction)
{
    // nearbyint follows the current rounding mode, round-to-nearest-even by default, so
    // 0.0125 gives 12 and 0.0135 gives 14.
    const auto scaled = std::nearbyint (fraction * 1000.0);

    // NaN, negative values and fractions that round to 0 give 0. Values of 1.0 and above give
    // 1000, so the number always lies in 0..1000.
    if (std::isnan (scaled) || scaled <= 0.0)
        return 0;

    if (scaled >= 1000.0)
        return 1000;

    return (int) scaled;
}

std::string formatProgressLine (double fraction, const juce::String& text)
{
    return "TARPO_PROGRESS " + std::to_string (progressPerMille (fraction)) + " " + text.toStdString() + "\n";
}

std::optional<ProgressLine> parseProgressLine (std::string_view line)
{
    constexpr std::string_view prefix = "TARPO_PROGRESS ";
    if (! line.starts_with (prefix))
        return std::nullopt;

    line.remove_prefix (prefix.size());
    if (line.ends_with ('\n'))
        line.remove_suffix (1);
    if (line.ends_with ('\r'))
        line.remove_suffix (1);

    const auto blank = line.find (' ');
    // The number must be 1 to 4 characters followed by a blank. "TARPO_PROGRESS 250 Linking" gives
    // 250 and "Linking"; a line without a blank is refused.
    if (blank == 0 || blank > 4 || blank == std::string_view::npos)
        return std::nullopt;

    int perMille = 0;
    for (const auto c : line.substr (0, blank))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        perMille = perMille * 10 + (c - '0');
    }

    // Four digits reach 9999, so values above the 1000 that formatProgressLine can produce are
    // refused here.
    if (perMille > 1000)
        return std::nullopt;

    return ProgressLine { perMille, MiniPlugin::Utf8Stream::decode (line.substr (blank + 1)) };
}

void reportProgress (double fraction, const juce::String& text)
{
    static std::mutex outputLock;
    const auto line = formatProgressLine (fraction, text);

    // The line is built before the lock is taken. The lock keeps lines from concurrent callers
    // from interleaving, and the flush hands each line to a reader at once.
    const std::scoped_lock lock (outputLock);
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
}
} // namespace Tarpo
