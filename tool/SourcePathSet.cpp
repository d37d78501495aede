// Entry names of one capsule.
#include "tool/SourcePathSet.h"

#include "tool/SourcePaths.h"

namespace Tarpo
{
bool SourcePathSet::add (const juce::String& entryName)
{
    return isSafeRelativePath (entryName)
        && lowerCaseNames.insert (entryName.toLowerCase().toStdString()).second;
}
} // namespace Tarpo
