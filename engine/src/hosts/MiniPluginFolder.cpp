/*
 * Finds mini-plugin libraries in the build folder of the projects folder under the user's
 * documents. A file's exported function names are read from its ELF symbol table without loading
 * it. list uses those names to keep only libraries of the kind a status asks for, and readExports
 * also serves when a single library is opened.
 */
#include "engine/hosts/MiniPluginFolder.h"

#include "platform/ElfSymbolTable.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace Engine::MiniPluginFolder
{
namespace
{
bool exports (const std::vector<std::string>& names, const char* name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}

// A library exporting soundCreate suits only a sound status; any other status needs a library
// without it that exports effectCreate or synthCreate, as effectKind says.
bool suits (const PluginStatus& status, const std::vector<std::string>& names)
{
    const bool isSound = exports (names, "soundCreate");
    if (status.soundKind)
        return isSound;

    return ! isSound && exports (names, status.effectKind ? "effectCreate" : "synthCreate");
}
} // namespace

bool readExports (const juce::File& file, std::vector<std::string>& names, std::string* error)
{
    const auto opened = Platform::openRegularFile (file.getFullPathName().toStdString());
    if (! opened)
    {
        Platform::Log::out ("Failed to open file.\n");
        if (error != nullptr)
            *error = opened.error();
        return false;
    }
    const int descriptor = opened.value();

    // The descriptor is closed whether or not the symbols were read; error is written only when
    // the file fails.
    const bool isSharedObject = Platform::ElfSymbolTable::readExportedFunctions (descriptor, names);
    ::close (descriptor);

    if (! isSharedObject && error != nullptr)
        *error = "not a 64-bit x86-64 shared object";

    return isSharedObject;
}

juce::File getBuildFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (Platform::projectsFolderName)
        .getChildFile ("build");
}

juce::File getLibraryFile (const juce::String& name) { return getBuildFolder().getChildFile (name + ".so"); }

void list (const PluginStatus& status, juce::StringArray& list)
{
    list.clear();

    const auto folder = getBuildFolder();
    if (! folder.isDirectory())
        return;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto fileName = file.getFileName();
        // Hidden files and files not ending in .so are skipped; an entry keeps its name without
        // the extension, for example "MyEffect.so" becomes "MyEffect".
        if (fileName.startsWithChar ('.') || ! fileName.endsWith (".so"))
            continue;

        std::vector<std::string> names;
        if (readExports (file, names) && suits (status, names))
            list.add (fileName.upToLastOccurrenceOf (".", false, false));
    }

    // Sorted case-sensitively.
    list.sort (false);
}
} // namespace Engine::MiniPluginFolder
