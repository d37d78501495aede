// Packs a project and the SDK files it was built against into a source capsule: every
// file's bytes are read once, hashed into the manifest and compressed from that same copy,
// so the manifest always describes exactly what the archive holds.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The capsule of every file below the project folder ("project/...") and the SDK folder
    ("sdk/..."; the adapter files of getSdkAdapterFiles stay out), in the order of their full
    paths ignoring case, without files in .cache, .git or .vs folders, deflated at level 6,
    followed by "manifest.json".
    The manifest (a JSON object) gets "files" (entry name to SHA-256 hex), "sdk" and
    "project" (SHA-256 hex of the canonical text of each half of "files"), "live" false,
    "liveRuntime" null and last "revision" (SHA-256 hex of its canonical text without
    "revision"); it is saved as root/updated-manifest.json, the only file packing writes.
    Raises "Source symlink points outside the frozen source root" for a file whose resolved
    path leaves its folder; "Live project exceeds source capsule limits" at 8192 files or
    above 256 MiB of content (the manifest counted); "Invalid source path: " and the entry
    name for a name that is not valid UTF-8 or not a safe relative path (a backslash in a
    file name included); "Unsafe/duplicate source path: " and the entry name for a name
    that is the same as an earlier one ignoring case, or names a file and a folder at once,
    and so could not be recovered; "Could not read "
    and the path for a file that cannot be read whole; the texts of saveJsonAtomically; and
    "Could not pack source / capsule exceeds compressed limit" for a payload above 64 MiB. */
juce::MemoryBlock packSourceCapsule (const juce::File& root, const juce::File& projectFolder,
                                     const juce::File& sdkFolder, juce::var& manifest);
} // namespace Tarpo
