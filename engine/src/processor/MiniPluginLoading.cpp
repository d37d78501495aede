// The processor's mini-plugin: the mode's host made, a sound loaded beside the one playing or
// unloaded, and what the window and a host read of it.
#include "engine/processor/PluginAudioProcessor.h"

#include "processor/ModeHosts.h"
#include "processor/PluginUse.h"

namespace Engine
{
void PluginAudioProcessor::setMode (int requestedMode)
{
    int newMode = modeEffect;

    if ((requestedMode & modeSound) != 0)
        newMode = modeSound;
    else if ((requestedMode & modeInstrument) != 0)
        return;

    // The instrument's host is the synth host whatever a saved state asks.
    if (isInstrumentMode())
        return;

    if (newMode == mode || isWindowOpen() || getActiveEditor() != nullptr)
        return;

    const juce::ScopedLock loading (loadLock);
    const juce::ScopedLock lock (pluginLock);
    transportPlaying = false;
    getTestTransport().stop();
    const PluginGate::Closure closure (pluginGate);
    synthHost = nullptr;
    plugin.reset();
    windowFeed.getGraphMailbox().discard();
    mode = newMode;
    createPlugin();
}

void PluginAudioProcessor::createPlugin()
{
    const juce::ScopedLock lock (pluginLock);

    {
        const juce::ScopedLock naming (nameLock);
        pluginName = ModeHosts::defaultNameFor (mode);
    }

    // A host that already prepared the plug-in (a state restored while playing) has a rate
    // the new plug-in must start with, here on the message thread rather than in a block.
    const double hostRate = getSampleRate();
    const float rate = hostRate > 0.0 ? (float) hostRate : 44100.0f;
    synthHost = nullptr;
    plugin = ModeHosts::make (mode, rate, pluginFactory);
    synthHost = dynamic_cast<SynthPlugin*> (plugin.get());

    if (hostRate > 0.0)
        plugin->setSampleRate (rate);

    if (synthHost != nullptr)
    {
        // The default demo song, read as a choice of the window reads it.
        loadMidiSong (DemoSongs::getFileName (getSongIndex()));
        if (scratch.getNumSamples() > 0)
            synthHost->prepareVoices (scratch.getNumSamples(), scratch.getNumChannels());
    }

    loadFacts.publish (plugin.get());
}

bool PluginAudioProcessor::loadPlugin (const char* nameOrPath, bool quiet)
{
    bool loaded = false;

    {
        // Loads come from the message thread and from a host's thread restoring a state; the
        // audio thread never takes this lock. The plug-in lock is not taken while the new
        // mini-plugin replaces the old one: the audio thread makes that exchange at the start
        // of a block, so a rebuilt sound takes over with no block between them that plays
        // neither. Only when no block comes does the load make it under the lock.
        const juce::ScopedLock loading (loadLock);

        if (nameOrPath != nullptr)
        {
            const auto text = juce::String::fromUTF8 (nameOrPath);
            const juce::ScopedLock naming (nameLock);
            pluginName = juce::File::isAbsolutePath (text) ? juce::File (text).getFileNameWithoutExtension() : text;
        }

        // A graph the old mini-plugin posted is forgotten where the new one takes over: by the
        // block that makes the exchange, or here, under the plug-in lock the exchange is made
        // under, so that no block between the exchange and the forgetting posts the new one's
        // in vain. When the load makes the exchange (no block came: nothing plays), what the
        // fresh mini-plugin printed or plotted while starting is fetched in the same hold of
        // the lock; otherwise the blocks hand it to an open window themselves. The lock is
        // taken no second time: a block that comes late would go out unplayed.
        auto& mailbox = windowFeed.getGraphMailbox();
        auto exchangedByLoad = [this, &mailbox] {
            mailbox.discard();
            debugConsole = nullptr;
            fetchDebugData (nullptr, isWindowOpen(), &debugConsole);
            windowFeed.handOver (debugConsole);
        };
        if (plugin != nullptr)
            loaded = plugin->loadBeside (nameOrPath, quiet,
                                         { pluginLock, getLongestWaitForBlockMs(), exchangedByLoad });

        // A load that failed may leave nothing loaded (a Sound host unloads first), and
        // nothing then posts a graph. What is loaded changes only under the load lock held
        // here: the plug-in lock is not taken, which would send a playing block out unplayed.
        if (plugin != nullptr && ! loaded && ! plugin->isLoaded())
            mailbox.discard();

        loadFacts.publish (plugin.get());
    }

    updateHostDisplay();
    return loaded;
}

double PluginAudioProcessor::getLongestWaitForBlockMs() const
{
    // A playing host starts a block every period; twice the longest period without one
    // means that nothing plays, or that the host has stopped. A busy machine may start a
    // block later than two short periods, and an exchange the load makes meanwhile sends
    // that block out unplayed, so the wait is never shorter than a scheduler's slice or two.
    constexpr double shortestWaitMs = 20.0;
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return juce::jmax (shortestWaitMs, 2000.0 * juce::jmax (64, getBlockSize()) / rate);
}

void PluginAudioProcessor::unloadPlugin()
{
    {
        const juce::ScopedLock loading (loadLock);
        const juce::ScopedLock lock (pluginLock);
        if (plugin != nullptr)
            plugin->unload();
        windowFeed.getGraphMailbox().discard();
        loadFacts.publish (plugin.get());
    }

    updateHostDisplay();
}

bool PluginAudioProcessor::isPluginLoaded() const { return getLoadFacts()->loaded; }

std::shared_ptr<const LoadFacts> PluginAudioProcessor::getLoadFacts() const { return loadFacts.get(); }

juce::String PluginAudioProcessor::getPluginName() const
{
    const juce::ScopedLock lock (nameLock);
    return pluginName;
}

PluginStatus* PluginAudioProcessor::getPluginStatus() { return plugin != nullptr ? &plugin->getStatus() : nullptr; }

int PluginAudioProcessor::getPluginStatusCode()
{
    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getStatusCode() : 0;
}

void PluginAudioProcessor::clearPluginStatus()
{
    if (plugin != nullptr)
        plugin->clearStatus();
}

void PluginAudioProcessor::listMiniPlugins (juce::StringArray& list)
{
    if (plugin != nullptr)
        plugin->listMiniPlugins (list);
}
} // namespace Engine
