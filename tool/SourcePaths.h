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

/** Every file below the folders, hidden ones included and linked folders followed (never
    round a cycle), sorted by full path ignoring case: the order in which sources are
    hashed and packed. */
juce::Array<juce::File> findSourceFiles (const juce::Array<juce::File>& folders);

/** The SDK's adapter files (exact, case-sensitive file names). They are written by every
    build, so they are hashed into the manifest but never carried. */
const juce::StringArray& getSdkAdapterFiles();

/** True when the file name (without folder) is on the adapter list; a helper such as
    VSoundUtils.h is not. */
bool isSdkAdapterFile (const juce::String& fileName);
} // namespace Tarpo
