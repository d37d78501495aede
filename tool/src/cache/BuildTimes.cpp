// Timing lines appended to build-times.log.
#include "tool/cache/BuildTimes.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace Tarpo
{
void BuildTimesLog::append (const juce::String& line) const
{
    // One mutex serves every log in the process, so lines from the build thread and the embedding
    // task never interleave. The file is opened per line in append mode; if opening fails, the
    // line is dropped.
    static std::mutex appendLock;
    const auto text = (line + "\n").toStdString();

    const std::scoped_lock lock (appendLock);
    if (auto* stream = std::fopen (file.getFullPathName().toRawUTF8(), "ab"))
    {
        std::fwrite (text.data(), 1, text.size(), stream);
        std::fclose (stream);
    }
}

BuildTimer::BuildTimer (const BuildTimesLog& logToUse, juce::String timerName)
    : log (logToUse), name (std::move (timerName)), start (juce::Time::getMillisecondCounterHiRes())
{}

// Logs at scope exit, so the time covers the whole enclosing block, including when an exception
// leaves it.
BuildTimer::~BuildTimer()
{
    log.append (name + ": " + formatMilliseconds (juce::Time::getMillisecondCounterHiRes() - start) + " ms");
}

juce::String BuildTimer::formatMilliseconds (double milliseconds)
{
    // Rounds to tenths, with negatives clamped to zero. For example, 12.345 gives floor(123.95) =
    // 123, which prints "12.3".
    const auto tenths = (juce::int64) std::floor (std::max (0.0, milliseconds) * 10.0 + 0.5);
    return juce::String (tenths / 10) + "." + juce::String (tenths % 10);
}
} // namespace Tarpo
