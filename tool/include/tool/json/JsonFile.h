// JSON files of the build tool: session records, journals, manifests and metadata are all
// saved in the canonical text and replaced atomically, and read back strictly.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Writes toSortedJson of the value (UTF-8, no byte-order mark, no final line feed) to the
    file through an AtomicFileWriter, which keeps the file's mode and writes through a link.
    Raises the writer's texts ("Could not stage journal: <path>", "Could not write journal:
    <path>", "Could not flush journal: <path>", "Could not save <path>") or the
    writer's error for a value JSON cannot hold; the old file is then left as it was. */
void saveJsonAtomically (const juce::File& file, const juce::var& value);

/** The JSON object the file holds. Raises "Invalid JSON: " and the file's full path when the
    file is missing or unreadable, is not JSON, or holds something other than an object; for
    an empty or repeated member name, ": " and what is wrong follow the path. */
juce::var readJsonFile (const juce::File& file);
} // namespace Tarpo
