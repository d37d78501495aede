// The steps both mini-plugin hosts take alike to open the library a load names: find the
// file (a full path as given, or a name in the build folder), check that it is a library of
// this machine without loading it, and open it.
#pragma once

#include "engine/hosts/PluginStatus.h"
#include "platform/DynamicLibrary.h"

#include <juce_core/juce_core.h>

namespace Engine
{
class LibraryOpening
{
public:
    enum class Result
    {
        opened,
        notFound,    // no file there (or a path too long to look for)
        notLoadable, // a file, but no library of this machine (the reason is printed)
        openFailed   // the loader refused it: library's last error says why
    };

    /** The name a load goes by: the one asked for, else the full path or the name of what
        the host loaded before. */
    static juce::String nameToLoad (const char* nameOrPath, const PluginStatus& current);

    /** Opens the library named (the status' full path, or its name in the build folder) and
        records its handle in named. path receives the file's full path once it is found. */
    static Result open (PluginStatus& named, Platform::DynamicLibrary& library, juce::String& path);
};
} // namespace Engine
