// Where the mini-plugins the user builds are found: the projects folder's build folder,
// and the list of those a host kind can load, which every host offers as its menu.
#pragma once

#include "engine/hosts/PluginStatus.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace Engine::MiniPluginFolder
{
/** "Vemra Projects/build" in the user's documents folder (XDG_DOCUMENTS_DIR, else
    ~/Documents). */
juce::File getBuildFolder();

/** The file a bare mini-plugin name stands for: "<build folder>/<name>.so". */
juce::File getLibraryFile (const juce::String& name);

/** Reads the functions the file exports without loading it. False, with the reason in
    error when it is given, when the file cannot be opened ("Failed to open file.\n" is
    printed), is not a regular file (a FIFO or device is never waited for) or is not a
    64-bit x86-64 shared object. */
bool readExports (const juce::File& file, std::vector<std::string>& names, std::string* error = nullptr);

/** Clears list, then adds the names (without ".so", sorted) of the build folder's
    mini-plugins that a host of status's kind can load: Sound hosts take libraries exporting
    soundCreate; the others those that do not, but export effectCreate (effectKind) or
    synthCreate. Only 64-bit x86-64 shared objects named "*.so" (exact case, not hidden)
    are considered, and none is loaded: their exports are read from the file. */
void list (const PluginStatus& status, juce::StringArray& list);
} // namespace Engine::MiniPluginFolder
