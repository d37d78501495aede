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

    // A file shown under another path takes its name from that one, so that what is said
    // of it while it loads names it as the user knows it.
    if (shownPath.isNotEmpty())
        shortName = juce::File (shownPath).getFileNameWithoutExtension();

    std::fill (std::begin (name), std::end (name), 0);
    shortName.copyToUTF8 (name, sizeof (name));
}

std::string PluginStatus::shown (const std::string& text) const
{
    if (shownPath.isEmpty() || fullPath.isEmpty())
        return text;

    return juce::String::fromUTF8 (text.c_str()).replace (fullPath, shownPath).toStdString();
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
