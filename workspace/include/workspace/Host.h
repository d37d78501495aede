// The code workspace's only way to the plug-in window. The builder, the debugger, the live
// link and the code panel hold a plain pointer to it; the window implements it and
// outlives all of them, so none of them depends on the editor library.
#pragma once

#include <juce_core/juce_core.h>

namespace Engine
{
class PluginAudioProcessor;
}
namespace MiniPlugin
{
struct Parameters;
}

namespace Code
{

class Host
{
public:
    virtual ~Host() = default;

    /** True when the processor exists, has a mini-plugin host, and that host has a
        mini-plugin loaded. Called on every tick of the window's timer. */
    virtual bool isPluginLoaded() = 0;

    /** The window's processor, or null. */
    virtual Engine::PluginAudioProcessor* getProcessor() = 0;

    /** The control set the window currently shows. */
    virtual MiniPlugin::Parameters* getControls() = 0;

    /** Rebuilds the window's controls for the given set; null stands for the window's own
        empty set (given before a mini-plugin is unloaded or replaced). */
    virtual void setControls (MiniPlugin::Parameters* controls) = 0;

    /** Loads a built mini-plugin (a sound's name or the full path of its file) into the
        processor and shows it; quiet suppresses failure alerts. Returns false at once when
        there is no processor or it has no mini-plugin host; otherwise the processor's
        result. Never throws. */
    virtual bool loadPlugin (const juce::String& nameOrPath, bool quiet) = 0;

    /** Ends any debug session, clears the controls and the background picture and unloads
        the processor's mini-plugin under its plug-in lock. */
    virtual void unloadPlugin() = 0;
};

} // namespace Code
