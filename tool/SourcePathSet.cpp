// Entry names of one capsule.
#include "tool/SourcePathSet.h"

#include "tool/SourcePaths.h"
#include "tool/Utf8Text.h"

#include <cstring>

namespace Tarpo
{
bool SourcePathSet::add (const juce::String& entryName)
{
    // The raw bytes first: every other check walks the text as UTF-8.
    const auto* bytes = entryName.toRawUTF8();

    return isValidUtf8 (std::string_view (bytes, std::strlen (bytes)))
        && isSafeRelativePath (entryName)
        && lowerCaseNames.insert (entryName.toLowerCase().toStdString()).second;
}
} // namespace Tarpo
