/*
 * Builds the mini-plugin host for a mode and names the default it loads. Sound is tested before
 * instrument, and a mode with neither bit gets the effect host. A supplied factory overrides the
 * mode, and its host is then loaded quietly with no path.
 */
#include "processor/ModeHosts.h"

#include "engine/hosts/EffectPlugin.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/hosts/SoundPlugin.h"
#include "engine/hosts/SynthPlugin.h"

namespace Engine
{
namespace
{
bool isSound (int mode) { return (mode & PluginAudioProcessor::modeSound) != 0; }
bool isInstrument (int mode) { return (mode & PluginAudioProcessor::modeInstrument) != 0; }
} // namespace

juce::String ModeHosts::defaultNameFor (int mode)
{
    // A mode with both the Sound and instrument bits set is named "MySound", because Sound is
    // tested first.
    return isSound (mode) ? "MySound" : isInstrument (mode) ? "MySynth" : "MyEffect";
}

std::unique_ptr<IPlugin> ModeHosts::make (int mode, float rate, const Factory& factory)
{
    const auto defaultName = defaultNameFor (mode);
    std::unique_ptr<IPlugin> host;

    if (factory)
    {
        // The factory's host gets the same default name the mode's own host would have used.
        host = factory (defaultName);
        host->load (nullptr, true);
    }
    else if (isSound (mode))
    {
        // Each host loads its default quietly as it is built.
        host = std::make_unique<SoundPlugin> (rate);
    }
    else if (! isInstrument (mode))
    {
        host = std::make_unique<EffectPlugin>();
    }
    else
    {
        host = std::make_unique<SynthPlugin>();
    }

    return host;
}
} // namespace Engine
