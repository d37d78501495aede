// Removing a finished session's proxy files from its workspace.
#include "session/WorkspaceCleanup.h"

#include "tool/files/ScopeGuards.h"
#include "tool/json/JsonFile.h"

#include <stdexcept>

namespace Tarpo
{
namespace
{
void removeFileInside (const juce::File& file, const juce::File& root)
{
    if (file.existsAsFile() && InsideRootGuard::liesInside (file, root))
        file.deleteFile();
}
} // namespace

void cleanWorkspace (const juce::File& workspace, const juce::File& proxy)
{
    const auto manifestFile = workspace.getChildFile ("manifest.json");
    if (! manifestFile.existsAsFile())
        return;

    // The manifest names the model file; one that cannot be read leaves it in place.
    const auto tarpoFolder = workspace.getChildFile ("tarpo");
    try
    {
        const auto name = readJsonFile (manifestFile)["name"].toString();
        if (name.isNotEmpty())
            removeFileInside (tarpoFolder.getChildFile (name + ".v"), tarpoFolder);
    }
    catch (const std::exception&)
    {}

    if (tarpoFolder.isDirectory() && ! tarpoFolder.isSymbolicLink())
        tarpoFolder.deleteFile(); // only an empty folder goes: rmdir

    for (const auto* name : { "proxy-source.cpp", "marker.cpp", "proxy-source.s", "proxy-source.bin", "proxy-source.o",
                              "marker.s", "marker.bin", "marker.o", "build/VSound-proxy.o", "build/include-proxy.o",
                              "build/proxy-source-proxy.o", "build/marker-proxy.o" })
        removeFileInside (workspace.getChildFile (name), workspace);

    removeFileInside (proxy, workspace.getChildFile ("build"));
}
} // namespace Tarpo
