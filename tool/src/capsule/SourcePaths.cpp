// Source path rules.
#include "tool/capsule/SourcePaths.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <vector>

namespace Tarpo
{
namespace
{
// Windows opens a device, not a file, for these names whatever their extension.
bool isReservedDeviceName (const juce::String& part)
{
    // Only the text before the first dot counts, so "nul.txt" and "Com3.tar.gz" are both treated
    // as device names.
    const auto stem = part.upToFirstOccurrenceOf (".", false, false).toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    const bool isNumberedPort = stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"));
    // Only COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" pass.
    return isNumberedPort && stem[3] >= '1' && stem[3] <= '9';
}

bool isSafePart (const juce::String& part)
{
    // An empty part comes from a doubled or trailing slash, as in "a//b" or "a/". Parts ending in
    // a dot or a space are refused as well.
    return part.isNotEmpty() && part != "." && part != ".." && ! part.endsWithChar ('.') && ! part.endsWithChar (' ')
        && ! isReservedDeviceName (part);
}
} // namespace

bool isSafeRelativePath (const juce::String& path)
{
    // Backslash, colon, quote, angle brackets, bar, question mark and star are refused anywhere in
    // the path, before it is split.
    if (path.isEmpty() || path.startsWithChar ('/') || path.containsAnyOf ("\\:\"<>|?*"))
        return false;

    // Each slash-separated part is checked in turn, and the loop returns true only after the part
    // following the last slash has passed.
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
    // Matches only a component with a slash on each side, as in the full path "/p/.git/HEAD".
    return path.contains ("/.cache/") || path.contains ("/.git/") || path.contains ("/.vs/");
}

namespace
{
std::filesystem::path resolvedPath (const juce::File& file)
{
    std::error_code error;
    auto resolved = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    // canonical needs the path to exist, so a missing target or a dangling link yields an empty
    // path.
    return error ? std::filesystem::path() : resolved;
}

// Whole path components, so /a/bc is not inside /a/b; a folder counts as inside itself.
bool isWithin (const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto relative = path.lexically_relative (folder);
    // An empty path, from an unresolved target, taken relative to an absolute folder gives an
    // empty result, so it counts as outside.
    return ! relative.empty() && *relative.begin() != "..";
}

class SourceWalk
{
public:
    SourceWalk (const juce::File& rootFolder, SourceListing& listingToFill)
        : root (rootFolder), resolvedRoot (resolvedPath (rootFolder)), listing (listingToFill)
    {}

    void run()
    {
        // A root that cannot be resolved lists nothing.
        if (resolvedRoot.empty())
            return;

        // The folders themselves first, then the linked folders that lead to folders not yet
        // listed, so a folder reached both ways is listed under its own name.
        visited.insert (resolvedRoot);
        walk (root);

        // This loop uses an index, not a range loop, because followLink walks further folders that
        // may push more links and reallocate the vector.
        for (size_t i = 0; i < pendingLinks.size(); ++i)
            followLink (pendingLinks[i]);
    }

private:
    juce::File root;
    std::filesystem::path resolvedRoot;
    SourceListing& listing;
    // Canonical paths of folders already walked. Each SourceWalk has its own set, so it does not
    // span the several folders of one findSourceFiles call.
    std::set<std::filesystem::path> visited;
    std::vector<juce::File> pendingLinks;

    void walk (const juce::File& folder)
    {
        for (const auto& entry :
             folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            // A link to a file is not a directory, so it is listed as a file here. Links to
            // folders wait until all real folders have been walked.
            if (! entry.isDirectory())
                listing.files.add (entry);
            else if (entry.isSymbolicLink())
                pendingLinks.push_back (entry);
            else if (visited.insert (resolvedPath (entry)).second)
                walk (entry);
        }
    }

    void followLink (const juce::File& link)
    {
        const auto target = resolvedPath (link);

        if (! isWithin (target, resolvedRoot))
        {
            listing.linksLeavingTheFolder.add (link);
            return;
        }

        // A linked folder whose target was already walked is recorded rather than walked again,
        // which also stops link cycles.
        if (! visited.insert (target).second)
        {
            listing.linksAlreadyListed.add (link);
            return;
        }

        walk (link);
    }
};
} // namespace

SourceListing findSourceFiles (const juce::Array<juce::File>& folders)
{
    SourceListing listing;

    for (const auto& folder : folders)
        SourceWalk (folder, listing).run();

    // Sorts by full path, ignoring case, so the order of the listing does not depend on the order
    // in which directories are read.
    std::sort (listing.files.begin(), listing.files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    return listing;
}

void reportLinksAlreadyListed (const SourceListing& listing)
{
    for (const auto& link : listing.linksAlreadyListed)
        std::cerr
            << ("Skipped linked folder " + link.getFullPathName() + ": its files are listed already\n").toStdString();
}

const juce::StringArray& getSdkAdapterFiles()
{
    static const juce::StringArray names { "plugin.h",  "miniplugin.h", "miniplugin.hpp", "PluginIdentity.h",
                                           "VEffect.h", "VEffect.cpp",  "VSound.h",       "VSound.cpp",
                                           "VSynth.h",  "VSynth.cpp",   "wasm.cpp" };
    return names;
}

// Matches the whole file name with case significant, since contains is called with ignoreCase
// false.
bool isSdkAdapterFile (const juce::String& fileName) { return getSdkAdapterFiles().contains (fileName, false); }
} // namespace Tarpo
