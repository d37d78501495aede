// The files a source-embedding job carries: each is checked against its folder, the time
// the compile started and the job's limits, and copied once into the staging folder, where
// the capsule is packed from.
#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace Tarpo
{
/** At most this many files are carried (the identity file is added to them). */
constexpr int maximumJobFiles = 8189;

/** At most this many bytes of content are carried. */
constexpr juce::int64 maximumJobContentSize = 0x10000000;

class JobSources
{
public:
    /** Carries into the staging folder; sourceTime (ms since 1970) above 0 turns on the
        check for files modified after it. */
    JobSources (const juce::File& stagingFolder, juce::int64 sourceTime);

    /** Copies the file to stagingFolder/<prefix>/<its path relative to base> and checks that
        the copy has the file's SHA-256; a name carried before is not carried again.
        Raises "Could not snapshot " and the file's full path when it does not exist, cannot
        be copied or changed while it was; "Source dependency leaves project / SDK: " and
        the path when its resolved path (links followed) is not inside base's; "Unsafe source
        path: " and the entry name when that is not a safe relative path (a backslash, which
        is part of a file name here, included); "Source changed during compilation; build
        again: " and the path when it was modified after the source time (to the
        millisecond); and "Source capsule exceeds project limits" beyond maximumJobFiles
        files or maximumJobContentSize bytes. */
    void carry (const juce::File& file, const juce::String& prefix, const juce::File& base);

private:
    juce::File staging;
    juce::int64 sourceTime;
    std::set<juce::String> carriedNames;
    juce::int64 contentSize = 0;
    int fileCount = 0;
};
} // namespace Tarpo
