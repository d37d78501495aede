#include "hosts/LibraryOpening.h"

#include "engine/hosts/MiniPluginFolder.h"
#include "platform/Log.h"

#include <string>
#include <vector>

namespace Engine
{
namespace
{
// Longer paths are not looked for.
constexpr int maxPathLength = 1024;
} // namespace

juce::String LibraryOpening::nameToLoad (const char* nameOrPath, const PluginStatus& current)
{
    return nameOrPath != nullptr        ? juce::String::fromUTF8 (nameOrPath)
        : current.fullPath.isNotEmpty() ? current.fullPath
                                        : current.getName();
}

LibraryOpening::Result LibraryOpening::open (PluginStatus& named, Platform::DynamicLibrary& library, juce::String& path)
{
    juce::File file;
    if (named.fullPath.isNotEmpty())
    {
        if (named.fullPath.length() < maxPathLength)
            file = juce::File (named.fullPath);
    }
    else
    {
        file = MiniPluginFolder::getLibraryFile (named.getName());
    }

    if (file == juce::File() || ! file.existsAsFile())
        return Result::notFound;

    // The loader's own words for a library of another machine are "No such file", so the
    // file is checked first, which also keeps files that are no library away from it.
    path = file.getFullPathName();
    std::vector<std::string> exportNames;
    std::string notLoadable;
    if (! MiniPluginFolder::readExports (file, exportNames, &notLoadable))
    {
        Platform::Log::error (
            named.shown ("Could not load library (" + path.toStdString() + "): Error " + notLoadable + "\n"));
        return Result::notLoadable;
    }

    if (! library.open (path.toStdString(), named.shownPath.toStdString()))
        return Result::openFailed;

    named.library = library.getNativeHandle();
    return Result::opened;
}
} // namespace Engine
