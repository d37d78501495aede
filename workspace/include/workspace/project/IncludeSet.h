// The files a project's sources include, as the code panel opens them beside the sources.
#pragma once

#include "workspace/project/Source.h"

#include <vector>

namespace Code
{
/** Fills `list` with the files the project's sources include, each once. `sources` are the
    project's documents in the order of its suffix list, whose last entry is the
    DSP-language source. In C++ mode (languageMode false) every source but the last is read
    and a file that is itself one of the project's sources is left out; in DSP-language mode
    only the last source is read. With `rescan`, a source whose text changed since its last
    scan is scanned again first.

    Files are compared by the file they finally name, so a header reached through a symbolic
    link, or through a link back into its own folder, is listed once; a name that cannot be
    resolved (a cycle of links) is not listed. */
void listIncludes (const std::vector<Source*>& sources, bool languageMode, juce::Array<juce::File>& list, bool rescan);

/** The file a path finally names, with every symbolic link resolved; juce::File() when it
    cannot be resolved. */
juce::File resolvedFile (const juce::File& file);
} // namespace Code
