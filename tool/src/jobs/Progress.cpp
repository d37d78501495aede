// The progress lines on standard output.
#include "tool/jobs/Progress.h"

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

void reportProgress (double fraction, const juce::String& text)
{
    static std::mutex outputLock;
    const auto line = formatProgressLine (fraction, text);

    const std::scoped_lock lock (outputLock);
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
}
} // namespace Tarpo
