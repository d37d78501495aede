// The sound's controls and presets, as the window sets them and as a host sees them: its
// parameters and programs.
#include "engine/processor/PluginAudioProcessor.h"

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
    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getNumControls() : 0;
}

const juce::String PluginAudioProcessor::getParameterName (int index)
{
    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getControlName (index) : juce::String();
}

float PluginAudioProcessor::getParameter (int index)
{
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

    const PluginUse use (*this);
    if (use.get() != nullptr)
        use.get()->setControlValue (index, juce::jlimit (0.0f, 1.0f, value), true);
}

int PluginAudioProcessor::getNumPrograms()
{
    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getNumPresets() : 0;
}

void PluginAudioProcessor::setCurrentProgram (int index)
{
    currentProgram = index;
    // A preset reaches into the mini-plugin: the audio thread is kept away meanwhile.
    const juce::ScopedLock lock (pluginLock);
    if (plugin != nullptr)
        plugin->selectPreset (index);
}

const juce::String PluginAudioProcessor::getProgramName (int index)
{
    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getPresetName (index) : juce::String();
}
} // namespace Engine
