// The rules every path in a source capsule obeys: which relative paths may be written out
// below a folder on any platform, which folders of tools never travel, and which SDK files
// are adapters that the build supplies itself, and the order in which sources are taken.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** True when the "/"-separated path can be created below a folder on every platform without
    leaving it: not empty, not beginning with "/", none of \ : " < > | ? *, and every part
    non-empty, not "." or "..", not ending in "." or a blank, and not a reserved device name
    (CON, PRN, AUX, NUL, COM1-9, LPT1-9, compared up to the part's first "." in upper case). */
bool isSafeRelativePath (const juce::String& path);

/** True when the path contains "/.cache/", "/.git/" or "/.vs/": editor and version-control
    folders, which are never carried. Give the path with a "/" or a prefix folder before it. */
bool isInSkippedSourceFolder (const juce::String& path);

/** The files below some folders, and the linked folders that were not entered. */
struct SourceListing
{
    /** Sorted by full path ignoring case: the order in which sources are hashed and packed.
        Linked files are listed as they are; callers check where they lead. */
    juce::Array<juce::File> files;

    /** Links to folders outside the folder being listed: never entered, so a link to "/"
        costs nothing. Callers refuse them as they refuse any source that leaves. */
    juce::Array<juce::File> linksLeavingTheFolder;

    /** Links to folders already listed (under their own name or through another link): a
        loop, or a second name for the same files. Skipped. */
    juce::Array<juce::File> linksAlreadyListed;
};

/** Every file below each folder, hidden ones included. A linked folder is entered only when
    it leads to a folder inside the one being listed that has not been listed yet (folders
    reached without links come first), so a walk never leaves its folder and never loops. */
SourceListing findSourceFiles (const juce::Array<juce::File>& folders);

/** Names each skipped link of linksAlreadyListed on standard error ("Skipped linked folder
    <path>: its files are listed already"); the plug-in shows the tool's errors in its
    build log, so the user sees why those names are not carried. */
void reportLinksAlreadyListed (const SourceListing& listing);

/** The SDK's adapter files (exact, case-sensitive file names). They are written by every
    build, so they are hashed into the manifest but never carried. */
const juce::StringArray& getSdkAdapterFiles();

/** True when the file name (without folder) is on the adapter list; a helper such as
    VSoundUtils.h is not. */
bool isSdkAdapterFile (const juce::String& fileName);
} // namespace Tarpo
