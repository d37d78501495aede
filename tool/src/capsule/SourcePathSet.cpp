// Entry names of one capsule.
#include "tool/capsule/SourcePathSet.h"

#include "tool/capsule/SourcePaths.h"
#include "platform/Utf8Text.h"

#include <cstring>
#include <vector>

namespace Tarpo
{
bool SourcePathSet::add (const juce::String& entryName)
{
    // The raw bytes first: every other check walks the text as UTF-8.
    const auto* bytes = entryName.toRawUTF8();

    // A name rejected here or below leaves both sets unchanged, since nothing is inserted until
    // every check has passed.
    if (! Platform::isValidUtf8 (std::string_view (bytes, std::strlen (bytes))) || ! isSafeRelativePath (entryName))
        return false;

    const auto name = entryName.toLowerCase().toStdString();
    // Names compare lower-cased, so "Src/A.h" clashes with "src/a.h", and a file may not take the
    // name of a folder already implied by an earlier entry.
    if (lowerCaseNames.count (name) != 0 || lowerCaseFolders.count (name) != 0)
        return false;

    std::vector<std::string> folders;
    // Each prefix before a slash is a folder, so "src/a.h/x" is refused once "src/a.h" is a file.
    for (auto slash = name.find ('/'); slash != std::string::npos; slash = name.find ('/', slash + 1))
    {
        folders.push_back (name.substr (0, slash));
        if (lowerCaseNames.count (folders.back()) != 0)
            return false;
    }

    lowerCaseNames.insert (name);
    lowerCaseFolders.insert (folders.begin(), folders.end());
    return true;
}
} // namespace Tarpo
