#include "processor/ModeHosts.h"

#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/NullPlugin.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/hosts/SoundPlugin.h"
#include "engine/identity/IdentityCache.h"

namespace Engine
{
namespace
{
bool isSound (int mode) { return (mode & PluginAudioProcessor::modeSound) != 0; }
bool isInstrument (int mode) { return (mode & PluginAudioProcessor::modeInstrument) != 0; }
} // namespace

juce::String ModeHosts::defaultNameFor (int mode)
{
    return isSound (mode) ? "MySound" : isInstrument (mode) ? "MySynth" : "MyEffect";
}

std::unique_ptr<IPlugin> ModeHosts::make (int mode, float rate, const Factory& factory)
{
    const auto defaultName = defaultNameFor (mode);
    std::unique_ptr<IPlugin> host;

    if (factory)
    {
        host = factory (defaultName);
        host->load (nullptr, true);
    }
    else if (isSound (mode))
    {
        // Each host loads its default quietly as it is built; the instrument host is still to come.
        host = std::make_unique<SoundPlugin> (rate);
    }
    else if (! isInstrument (mode))
    {
        host = std::make_unique<EffectPlugin>();
    }
    else
    {
        // The instrument's own host writes its id as it is built; until it exists, its
        // stand-in's id is written here so the instrument already presents itself as one.
        identityCache.store (HostIdentity::synth);
        host = std::make_unique<NullPlugin> (defaultName, isSound (mode), ! isInstrument (mode));
        host->load (nullptr, true);
    }

    return host;
}
} // namespace Engine
