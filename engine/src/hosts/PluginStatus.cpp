#include "engine/hosts/PluginStatus.h"

namespace Engine
{
namespace
{
bool isAbsolutePath (const juce::String& text) { return juce::File::isAbsolutePath (text); }
} // namespace

void PluginStatus::setName (const juce::String& nameOrPath)
{
    juce::String shortName = nameOrPath;

    if (isAbsolutePath (nameOrPath))
    {
        fullPath = nameOrPath;
        shortName = juce::File (nameOrPath).getFileNameWithoutExtension();
    }
    else
    {
        fullPath = {};
    }

    std::fill (std::begin (name), std::end (name), 0);
    shortName.copyToUTF8 (name, sizeof (name));
}

juce::String PluginStatus::textFor (int code)
{
    switch (code)
    {
        case statusNotFound: return "Failed to find plugin.";
        case statusListFailed: return "Failed to list plugins.";
        case statusLoadFailed: return "Failed to load plugin.";
        case statusCreateFailed: return "Failed to create plugin.";
        case statusDestroyFailed: return "Failed to destroy plugin.";
        case statusUnloadFailed: return "Failed to unload plugin.";
        case statusCrashed: return "Plugin Crashed.";
        case statusTimedOut: return "Plugin Timed Out (poor performance / infinite loop).";
        default: return {};
    }
}
} // namespace Engine
