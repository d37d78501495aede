// Source path rules.
#include "tool/SourcePaths.h"

#include <algorithm>

namespace Tarpo
{
namespace
{
// Windows opens a device, not a file, for these names whatever their extension.
bool isReservedDeviceName (const juce::String& part)
{
    // Only the text before the first dot counts, so "con.txt" and "Con.tar.gz" both give the stem
    // "CON".
    const auto stem = part.upToFirstOccurrenceOf (".", false, false).toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    // This covers COM1–COM9 and LPT1–LPT9 only. "COM0" fails the digit test, and "COM10" is five
    // characters long.
    const bool isNumberedPort = stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"));
    return isNumberedPort && stem[3] >= '1' && stem[3] <= '9';
}

bool isSafePart (const juce::String& part)
{
    // A part ending in "." or a blank is refused.
    return part.isNotEmpty() && part != "." && part != ".." && ! part.endsWithChar ('.') && ! part.endsWithChar (' ')
        && ! isReservedDeviceName (part);
}
} // namespace

bool isSafeRelativePath (const juce::String& path)
{
    // These characters are rejected up front, so the loop below only needs to split on "/".
    if (path.isEmpty() || path.startsWithChar ('/') || path.containsAnyOf ("\\:\"<>|?*"))
        return false;

    // Walks the "/"-separated parts. Both "a//b" and a trailing "/" produce an empty part, which
    // isSafePart rejects.
    for (int start = 0;;)
    {
        const auto slash = path.indexOfChar (start, '/');
        const auto end = slash < 0 ? path.length() : slash;

        if (! isSafePart (path.substring (start, end)))
            return false;

        if (slash < 0)
            return true;

        start = slash + 1;
    }
}

bool isInSkippedSourceFolder (const juce::String& path)
{
    // Each folder must have a "/" before it, so a path starting with ".git/" is not caught without
    // a prefix.
    return path.contains ("/.cache/") || path.contains ("/.git/") || path.contains ("/.vs/");
}

juce::Array<juce::File> findSourceFiles (const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> files;

    for (const auto& folder : folders)
        files.addArray (folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles));

    // Sorting ignoring case makes the order independent of how the file system lists entries.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    return files;
}

const juce::StringArray& getSdkAdapterFiles()
{
    static const juce::StringArray names { "plugin.h",  "miniplugin.h", "miniplugin.hpp", "PluginIdentity.h",
                                           "VEffect.h", "VEffect.cpp",  "VSound.h",       "VSound.cpp",
                                           "VSynth.h",  "VSynth.cpp",   "wasm.cpp" };
    return names;
}

// The second argument, ignoreCase = false, makes this an exact match, so "vsound.h" is not an
// adapter.
bool isSdkAdapterFile (const juce::String& fileName) { return getSdkAdapterFiles().contains (fileName, false); }
} // namespace Tarpo
