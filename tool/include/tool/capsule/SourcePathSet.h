// The names already given to entries of one capsule. Packing and reading share it, so that
// every capsule that packs can be written out again on a file system that ignores case.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_set>

namespace Tarpo
{
class SourcePathSet
{
public:
    /** Adds the entry name and returns true when it is valid UTF-8, a safe relative path
        (see isSafeRelativePath), no name added before has the same lower-case form, and it
        neither names a folder of an earlier entry nor lies below an earlier entry (a file
        and a folder of one name cannot both be written out); otherwise returns false and
        adds nothing. */
    bool add (const juce::String& entryName);

private:
    std::unordered_set<std::string> lowerCaseNames, lowerCaseFolders;
};
} // namespace Tarpo
