// build-times.log of a live workspace: how long each step of a build took, and which cache
// entries it reused, so a slow build can be explained after the fact. Every process and
// thread appends whole lines.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
class BuildTimesLog
{
public:
    explicit BuildTimesLog (juce::File logFile) : file (std::move (logFile)) {}

    /** Appends the line and a line feed in one write, under a process-wide lock. A log that
        cannot be written loses the line: timings never fail a build. */
    void append (const juce::String& line) const;

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};

/** Appends "<name>: <elapsed> ms" to the log when it ends, normally or while an error
    unwinds; the elapsed milliseconds in fixed notation with one decimal, rounded half up. */
class BuildTimer
{
public:
    BuildTimer (const BuildTimesLog& log, juce::String name);
    ~BuildTimer();

    BuildTimer (const BuildTimer&) = delete;
    BuildTimer& operator= (const BuildTimer&) = delete;

    /** "12.3" for 12.25 ms: one decimal, halves rounded up. */
    static juce::String formatMilliseconds (double milliseconds);

private:
    const BuildTimesLog& log;
    juce::String name;
    double start;
};
} // namespace Tarpo
