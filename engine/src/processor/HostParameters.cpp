// The sound's controls and presets, as the window sets them and as a host sees them: its
// parameters and programs. While a live session is attached the host's parameters and
// programs are the live sound's; each call asks the session first and, only when none is
// attached, the mini-plugin, having left the session's gate so that it never waits on the
// plug-in lock inside it.
#include "engine/processor/PluginAudioProcessor.h"

#include "processor/LiveUse.h"
#include "processor/PluginUse.h"

#include <cmath>

namespace Engine
{
void PluginAudioProcessor::sendControl (int index, float value)
{
    // A control reaches into the mini-plugin: the audio thread is kept away meanwhile.
    const juce::ScopedLock lock (pluginLock);
    if (plugin != nullptr && (isSoundMode() || plugin->isLegacy()))
        plugin->onControl (index, value);
}

float PluginAudioProcessor::getControlValue (int index, bool normalised)
{
    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getControlValue (index, normalised) : 0.0f;
}

void PluginAudioProcessor::setControlValue (int index, float value, bool normalised)
{
    const PluginUse use (*this);
    if (use.get() != nullptr)
        use.get()->setControlValue (index, value, normalised);
}

void PluginAudioProcessor::getPresetNames (juce::StringArray& list)
{
    const juce::ScopedLock lock (pluginLock);
    if (plugin != nullptr)
        plugin->getPresetNames (list);
    else
        list.clear();
}

int PluginAudioProcessor::getNumParameters()
{
    if (const LiveUse live (*this); live.takesCall())
        return live.get() != nullptr ? live.get()->getLiveControlCount() : 0;

    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getNumControls() : 0;
}

const juce::String PluginAudioProcessor::getParameterName (int index)
{
    // The live control's own name: the mini-plugin's would pair the live values with another
    // sound's names, in the host and in the saved state.
    if (const LiveUse live (*this); live.takesCall())
        return live.get() != nullptr ? live.get()->getLiveControlName (index) : juce::String();

    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getControlName (index) : juce::String();
}

float PluginAudioProcessor::getParameter (int index)
{
    if (const LiveUse live (*this); live.takesCall())
        return live.get() != nullptr ? live.get()->getNormalisedLiveControl (index) : 0.0f;

    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getControlValue (index, true) : 0.0f;
}

const juce::String PluginAudioProcessor::getParameterText (int index) { return juce::String (getParameter (index), 2); }

void PluginAudioProcessor::setParameter (int index, float value)
{
    // A host's automation or saved state may hold any number; a value outside [0, 1] would
    // put the control outside its range.
    if (! std::isfinite (value))
        return;
    value = juce::jlimit (0.0f, 1.0f, value);

    if (const LiveUse live (*this); live.takesCall())
    {
        if (auto* session = live.get();
            session != nullptr && juce::isPositiveAndBelow (index, session->getLiveControlCount()))
            session->setNormalisedLiveControl (index, value);
        return;
    }

    const PluginUse use (*this);
    if (use.get() != nullptr)
        use.get()->setControlValue (index, value, true);
}

int PluginAudioProcessor::getNumPrograms()
{
    if (const LiveUse live (*this); live.takesCall())
        return live.get() != nullptr ? live.get()->getLivePresetCount() : 0;

    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getNumPresets() : 0;
}

void PluginAudioProcessor::setCurrentProgram (int index)
{
    currentProgram = index;

    if (const LiveUse live (*this); live.takesCall())
    {
        if (live.get() != nullptr)
            live.get()->selectLivePreset (index);
        return;
    }

    // A preset reaches into the mini-plugin: the audio thread is kept away meanwhile.
    const juce::ScopedLock lock (pluginLock);
    if (plugin != nullptr)
        plugin->selectPreset (index);
}

const juce::String PluginAudioProcessor::getProgramName (int index)
{
    if (const LiveUse live (*this); live.takesCall())
        return live.get() != nullptr ? live.get()->getLivePresetName (index) : juce::String();

    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getPresetName (index) : juce::String();
}
} // namespace Engine
