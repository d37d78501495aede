#include "engine/processor/PluginAudioProcessor.h"

#include "engine/feed/EditorLink.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "processor/PluginUse.h"
#include "processor/SavedState.h"
#include "platform/CrashGuard.h"
#include "platform/Log.h"
#include "platform/ModuleInfo.h"

#include <cstring>

namespace Engine
{
namespace
{
float globalScale()
{
    // Without a display (a host scanning plug-ins headless) the desktop may not answer.
    return (float) juce::Desktop::getInstance().getGlobalScaleFactor();
}
} // namespace

juce::AudioProcessor::BusesProperties PluginAudioProcessor::stereoInAndOut()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginAudioProcessor::PluginAudioProcessor (int initialMode, EditorFactory factory, PluginFactory hostFactory)
    : juce::AudioProcessor (stereoInAndOut()), editorFactory (std::move (factory)),
      pluginFactory (std::move (hostFactory)), mode (initialMode)
{
    const auto scale = globalScale();
    uiWidth = (int) (400.0f * scale);
    uiHeight = (int) ((isInstrumentMode() ? 250.0f : 265.0f) * scale);

    // The instrument's block path only reuses these: it never grows them.
    songEvents.reserve ((size_t) maxSongEvents);
    instrumentMidi.ensureSize (32768);
    chunkMidi.ensureSize (32768);

    createPlugin();

    getTestTransport().addChangeListener (this);

    if (! isInstrumentMode())
        loadTestSound ("acousticguitar.wav");
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    releaseLiveSession();

    // Stop feeding the recorder, then free the mini-plugin while its host still exists,
    // then let the parts go in reverse order.
    stopRecording();
    getTestTransport().removeChangeListener (this);
    getTestTransport().setSource (nullptr);

    const juce::ScopedLock lock (pluginLock);
    const PluginGate::Closure closure (pluginGate);
    synthHost = nullptr;
    plugin.reset();
}

//==============================================================================
const juce::String PluginAudioProcessor::getName() const
{
    if (isSoundMode())
        return "Sound Belmor";

    return isInstrumentMode() ? "Synth Plugin" : "Effect Belmor";
}

void PluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that installed its own fault handler since the plug-in was loaded would
    // otherwise have switched the mini-plugin's crash guards off.
    if (Platform::CrashGuard::reinstateIfReplaced())
        Platform::Log::error (
            "The host replaced the crash handler; the mini-plugin's guards are in front of it again.\n");

    {
        // A new rate re-creates a Sound, which is a load of its own: it takes the load lock,
        // so the window's copy of what is loaded changes in step with it. The audio thread
        // calls into the mini-plugin under the plug-in lock too.
        const juce::ScopedLock loading (loadLock);
        const juce::ScopedLock lock (pluginLock);
        if (plugin != nullptr)
            plugin->setSampleRate ((float) sampleRate);
        loadFacts.publish (plugin.get());
    }

    keyboardBridge.reset();

    const int channels = juce::jmax (getTotalNumOutputChannels(), 2) + 1;
    const int samples = juce::jmax (samplesPerBlock, 1);

    {
        // The audio thread may be rendering with the scratch and the voices' buffers.
        const juce::ScopedLock lock (pluginLock);
        if (scratch.getNumChannels() != channels || scratch.getNumSamples() != samples)
            scratch.setSize (channels, samples);
        if (synthHost != nullptr)
            synthHost->prepareVoices (samples, channels);
    }

    testSource.prepare (samplesPerBlock, sampleRate);
}

void PluginAudioProcessor::releaseResources()
{
    testSource.release();
    keyboardBridge.reset();
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The block path feeds a stereo mini-plugin: it reads and writes two host channels.
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PluginAudioProcessor::leaveBlockAsPassed (juce::AudioBuffer<float>& buffer)
{
    blocksLeftAsPassed.fetch_add (1, std::memory_order_relaxed);
    if (isSoundMode())
        buffer.clear();
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The live session's worker plays the sound elsewhere; the host hears silence here.
    if (liveAttached.load (std::memory_order_acquire))
    {
        buffer.clear();
        return;
    }

    // The message thread holds this lock only briefly (to swap the recorder's writer);
    // rather than wait for it, the block goes out as the host passed it.
    const juce::ScopedTryLock processScope (processLock);
    if (! processScope.isLocked())
    {
        leaveBlockAsPassed (buffer);
        return;
    }

    {
        const juce::ScopedTryLock pluginScope (pluginLock);

        if (! pluginScope.isLocked() || plugin == nullptr)
        {
            leaveBlockAsPassed (buffer);
        }
        else if (liveAttached.load (std::memory_order_acquire))
        {
            // Attached while this block waited for the lock.
            buffer.clear();
        }
        else
        {
            // A load's exchange is this thread's own step, made before the block: no block
            // meets it under way, and the loading thread never holds the lock for it.
            // The graph the old one posted is not the new one's: forgotten at once, so that
            // the window never shows it and this block may post the new one's.
            if (plugin->takeOffer())
                windowFeed.getGraphMailbox().discard();

            processLocked (buffer, midi);
        }
    }
}

void PluginAudioProcessor::processLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    keyboardBridge.exchange (midi, numSamples);
    // A new rate re-creates a Sound (its constructor is user code), which is message-thread
    // work under the plug-in lock: prepareToPlay and createPlugin give it the rate there.
    if (! isSoundMode())
        plugin->setSampleRate ((float) getSampleRate());

    if (synthHost != nullptr)
    {
        processInstrument (buffer, midi);
        windowFeed.handOver (debugConsole);
        return;
    }

    if (! playInChunks (buffer, buffer.getNumChannels() + 1, &PluginAudioProcessor::processChunk))
        return;

    // Still under the plug-in lock: the console lives in the mini-plugin's library, which the
    // message thread may unload as soon as the lock is released.
    windowFeed.handOver (debugConsole);
}

void PluginAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int hostChannels = buffer.getNumChannels();
    const int spareChannel = scratch.getNumChannels() - 1;

    for (int channel = 0; channel < spareChannel; ++channel)
    {
        auto* destination = scratch.getWritePointer (channel);

        if (channel < hostChannels && ! buffer.hasBeenCleared())
            std::memcpy (destination, buffer.getReadPointer (channel, start), sizeof (float) * (size_t) numSamples);
        else
            std::fill_n (destination, numSamples, 0.0f);
    }

    std::fill_n (scratch.getWritePointer (spareChannel), numSamples, 0.0f);

    renderTestSource (buffer, start, numSamples);

    if (bypassed.load() && ! isSoundMode())
    {
        // What the mini-plugin would have received: the host's input with the test source on it.
        for (int channel = 0; channel < juce::jmin (hostChannels, spareChannel); ++channel)
            std::memcpy (buffer.getWritePointer (channel, start), scratch.getReadPointer (channel),
                         sizeof (float) * (size_t) numSamples);
    }
    else if (! pluginHalted.load() && (! isSoundMode() || transportPlaying.load()))
    {
        for (int channel = 0; channel < hostChannels; ++channel)
            std::fill_n (buffer.getWritePointer (channel, start), numSamples, 0.0f);

        const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
        float* outputs[] = { buffer.getWritePointer (0, start),
                             buffer.getWritePointer (juce::jmin (1, hostChannels - 1), start),
                             scratch.getWritePointer (spareChannel) };

        const double startMs = juce::Time::getMillisecondCounterHiRes();
        plugin->process (inputs, outputs, numSamples);
        noteProcessTime (startMs);
    }

    feedChunk (buffer, start, numSamples, false);
}

int PluginAudioProcessor::fetchDebugData (const float** samples, bool withGraph, vemra::Console** console)
{
    // The graph is copied once, by the host, straight into the mailbox's slot, and only
    // while the window wants one: until it has taken the last, the mini-plugin's graph is not
    // read at all and stays dirty, so the newest goes with the first block after the take.
    auto& mailbox = windowFeed.getGraphMailbox();
    auto* slot = withGraph ? mailbox.lend() : nullptr;
    if (slot == nullptr)
        return plugin->getDebugData (samples, nullptr, console);

    IPlugin::GraphDestination graph { *slot };
    const int count = plugin->getDebugData (samples, &graph, console);
    mailbox.endLoan (graph.written);
    return count;
}

void PluginAudioProcessor::renderTestSource (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int hostChannels = buffer.getNumChannels();
    const int sourceChannels = scratch.getNumChannels() - 1;

    // A Sound makes its own output: the host's signal reaches it only as input, and only
    // when the window chose the host's input as its source.
    if (isSoundMode())
    {
        for (int channel = 0; channel < hostChannels; ++channel)
            std::fill_n (buffer.getWritePointer (channel, start), numSamples, 0.0f);

        if (liveInput.load())
            return;

        for (int channel = 0; channel < sourceChannels; ++channel)
            std::fill_n (scratch.getWritePointer (channel), numSamples, 0.0f);

        juce::AudioBuffer<float> input (scratch.getArrayOfWritePointers(), sourceChannels, numSamples);
        testSource.tryRender (juce::AudioSourceChannelInfo (input));
        return;
    }

    const auto turn = recorder.takeSourceTurn();

    if (turn == Recorder::SourceTurn::impulse)
    {
        // A unit impulse on top of the input; the response is recorded from here on.
        scratch.getWritePointer (0)[0] += 1.0f;
        scratch.getWritePointer (1)[0] += 1.0f;
        return;
    }

    if (turn == Recorder::SourceTurn::quiet)
        return;

    if (! testSource.tryRender (juce::AudioSourceChannelInfo (&buffer, start, numSamples)))
        return;

    for (int channel = 0; channel < juce::jmin (2, hostChannels); ++channel)
        juce::FloatVectorOperations::add (scratch.getWritePointer (channel), buffer.getReadPointer (channel, start),
                                          numSamples);
}

void PluginAudioProcessor::feedRecorder (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // What starts an armed recording: the Sound's output, or the effect's input.
    float peak = 0.0f;
    if (recorder.isWaitingForSound())
        peak = isSoundMode()
            ? buffer.getMagnitude (start, numSamples)
            : juce::jmax (scratch.getMagnitude (0, 0, numSamples), scratch.getMagnitude (1, 0, numSamples));

    recorder.feed (buffer, start, numSamples, peak, getSampleRate());
}

void PluginAudioProcessor::pushAnalysis (const float* const* channels, int numChannels, int numFrames,
                                         const float* debug, int debugCount, double sampleRate) noexcept
{
    analysisRing.push (channels, numChannels, numFrames, debug, debugCount, sampleRate);
}

//==============================================================================
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    if (! editorFactory)
        return nullptr;

    // JUCE calls this holding the lock its getActiveEditor takes: nothing here may wait for
    // a lock the audio thread holds while it asks for the window.
    auto* created = editorFactory (*this);
    windowFeed.open (dynamic_cast<EditorLink*> (created));
    return created;
}

void PluginAudioProcessor::editorClosing (juce::AudioProcessorEditor* closing)
{
    auto* link = dynamic_cast<EditorLink*> (closing);
    windowFeed.close (link);

    if (link != nullptr)
        link->unloadPluginForClose();
}

const juce::String PluginAudioProcessor::getInputChannelName (int index) const { return juce::String (index + 1); }

const juce::String PluginAudioProcessor::getOutputChannelName (int index) const { return juce::String (index + 1); }

void PluginAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &getTestTransport() || isSoundMode())
        return;

    if (auto* link = windowFeed.getWindow())
        link->transportStateChanged (getTestTransport().isPlaying());
}

//==============================================================================
namespace
{
Platform::Failure noSampleRate()
{
    return { "Nothing plays yet: the host has not started the plug-in, so there is no sample rate to record at." };
}
} // namespace

Platform::Result<void> PluginAudioProcessor::startRecording (const juce::File& file)
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return noSampleRate();
    return recorder.start (file, rate);
}

Platform::Result<void> PluginAudioProcessor::startImpulseResponse (const juce::File& file)
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return noSampleRate();
    return recorder.startImpulse (file, rate);
}

void PluginAudioProcessor::loadMidiSong (const char* resourceName)
{
    // Taken as it always was, before the song's own lock: the test source's lock, which the
    // audio thread only tries.
    const juce::ScopedLock lock (testSource.getLock());
    song.load (resourceName);
}

//==============================================================================
const char* PluginAudioProcessor::getModuleFilePath()
{
    // Filled once for the process. A plain array, not a string, so that no destructor is
    // registered; not per thread, because the crash guards put this module's thread-local
    // storage in the loader's small static block, which 1 KiB per plug-in would exhaust.
    static char path[1024];
    static const bool filled = [] {
        const auto file = Platform::currentModuleFile();
        std::strncpy (path, file.c_str(), sizeof (path) - 1);
        path[sizeof (path) - 1] = 0;
        return true;
    }();

    juce::ignoreUnused (filled);
    return path;
}

juce::String PluginAudioProcessor::getFileNamePart (const juce::String& path)
{
    // Stored names keep the backslash as their separator; paths of this file system use '/'.
    const int slash = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return slash < 0 ? path : path.substring (slash + 1);
}

//==============================================================================
void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    SavedState::write (*this, destination);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SavedState::restore (*this, data, sizeInBytes);
}

void PluginAudioProcessor::restorePlugin (const juce::String& name)
{
    // Only a bare name reaches here (PluginState::read), and it is loaded from the build
    // folder, unless that mini-plugin is the one loaded already.
    const auto library = MiniPluginFolder::getLibraryFile (name);
    const bool present = name.isNotEmpty() && library.existsAsFile();

    // What is loaded changes only in a load, an unload or a mode switch, which all hold the
    // load lock: holding it rather than the plug-in lock, the check and the load below keep
    // the blocks playing.
    const juce::ScopedLock loading (loadLock);
    bool loadNamed = false;
    if (name.isNotEmpty() && plugin != nullptr)
        loadNamed = ! plugin->isLoaded() || plugin->getStatus().fullPath.isNotEmpty()
            || plugin->getStatus().getName() != name;

    // A load of a missing file would unload the sound that plays and leave silence.
    const bool keepPlaying = loadNamed && ! present && plugin->isLoaded();
    if (! keepPlaying)
    {
        const juce::ScopedLock naming (nameLock);
        pluginName = name;
    }

    if (keepPlaying)
        getConsoleQueue().write (("NB: the restored state names " + name + ", but " + library.getFullPathName()
                                  + " is missing; the loaded mini-plugin keeps playing.\n")
                                     .toRawUTF8());
    else if (loadNamed)
        loadPlugin (name.toRawUTF8(), true);
}

juce::String PluginAudioProcessor::getDocumentCloseToken() { return documentClose.getToken(); }

bool PluginAudioProcessor::isDocumentCloseAllowed() { return documentClose.isAllowed(); }
} // namespace Engine
