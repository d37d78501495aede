#include "engine/PluginAudioProcessor.h"

#include "DescriptorInputStream.h"
#include "engine/EditorLink.h"
#include "engine/EffectPlugin.h"
#include "engine/MiniPluginFolder.h"
#include "engine/NullPlugin.h"
#include "engine/PluginState.h"
#include "engine/SoundPlugin.h"
#include "platform/CrashGuard.h"
#include "platform/ModuleInfo.h"
#include "platform/RegularFile.h"
#include "resources/EmbeddedResources.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>

#include <cstdio>
#include <cstring>
#include <thread>

//==============================================================================
/** The plug-in as a call from any thread may use it: null while a mode switch replaces it. */
class PluginAudioProcessor::PluginUse
{
public:
    explicit PluginUse (PluginAudioProcessor& processor) noexcept : owner (processor)
    {
        owner.pluginUsers.fetch_add (1);
        entered = ! owner.pluginReplacing.load();
        if (! entered)
            owner.pluginUsers.fetch_sub (1);
    }

    ~PluginUse()
    {
        if (entered)
            owner.pluginUsers.fetch_sub (1);
    }

    PluginUse (const PluginUse&) = delete;
    PluginUse& operator= (const PluginUse&) = delete;

    IPlugin* get() const noexcept { return entered ? owner.plugin.get() : nullptr; }

private:
    PluginAudioProcessor& owner;
    bool entered = false;
};

/** Held by the message thread while it replaces the plug-in: waits for the calls inside. */
class PluginAudioProcessor::PluginReplacement
{
public:
    explicit PluginReplacement (PluginAudioProcessor& processor) noexcept : owner (processor)
    {
        owner.pluginReplacing.store (true);
        while (owner.pluginUsers.load() != 0)
            std::this_thread::yield();
    }

    ~PluginReplacement() { owner.pluginReplacing.store (false); }

    PluginReplacement (const PluginReplacement&) = delete;
    PluginReplacement& operator= (const PluginReplacement&) = delete;

private:
    PluginAudioProcessor& owner;
};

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
    positionInfo.resetToDefault();

    createPlugin();

    formatManager.registerBasicFormats();
    testTransport.addChangeListener (this);
    recorderThread.startThread();

    if (! isInstrumentMode())
        loadTestSound ("acousticguitar.wav");
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // The live session and the recorder come with their own shutdown; until then the
    // order below is what matters: stop feeding the recorder, then free the mini-plugin
    // while its host still exists, then let the members go in reverse order.
    stopRecording();
    testTransport.removeChangeListener (this);
    testTransport.setSource (nullptr);

    {
        const juce::ScopedLock lock (pluginLock);
        const PluginReplacement replacement (*this);
        plugin.reset();
    }

    recorderThread.stopThread (2000);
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
        std::fputs ("The host replaced the crash handler; the mini-plugin's guards are in front of it again.\n",
                    stderr);

    {
        // A new rate re-creates a Sound, which is a load of its own: it takes the load lock,
        // so the window's copy of what is loaded changes in step with it. The audio thread
        // calls into the mini-plugin under the plug-in lock too.
        const juce::ScopedLock loading (loadLock);
        const juce::ScopedLock lock (pluginLock);
        if (plugin != nullptr)
            plugin->setSampleRate ((float) sampleRate);
        publishLoadFacts();
    }

    keyboardBridge.reset();

    const int channels = juce::jmax (getTotalNumOutputChannels(), 2) + 1;
    const int samples = juce::jmax (samplesPerBlock, 1);

    if (scratch.getNumChannels() != channels || scratch.getNumSamples() != samples)
        scratch.setSize (channels, samples);

    const juce::ScopedLock lock (sourceLock);
    prepareTestTransport (samplesPerBlock, sampleRate);
    preparedRate = 0.0;
}

void PluginAudioProcessor::prepareTestTransport (int samplesPerBlock, double sampleRate)
{
    // The transport sizes its resampler's buffer before it sets the new rate ratio; a
    // second pass sizes it for the ratio it will run at, so the first block that reads
    // faster than before does not grow the buffer on the audio thread.
    testTransport.prepareToPlay (samplesPerBlock, sampleRate);
    testTransport.prepareToPlay (samplesPerBlock, sampleRate);
}

void PluginAudioProcessor::releaseResources()
{
    const juce::ScopedLock lock (sourceLock);
    testTransport.releaseResources();
    preparedRate = 0.0;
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

    if (liveAttached.load())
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
        else
        {
            // A load's exchange is this thread's own step, made before the block: no block
            // meets it under way, and the loading thread never holds the lock for it.
            if (plugin->takeOffer())
                exchangesTaken.fetch_add (1);

            if (liveAttached.load())
                buffer.clear();
            else
                processLocked (buffer, midi);
        }
    }

    updatePosition();
}

void PluginAudioProcessor::processLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    keyboardBridge.exchange (midi, numSamples);
    // A new rate re-creates a Sound (its constructor is user code), which is message-thread
    // work under the plug-in lock: prepareToPlay and createPlugin give it the rate there.
    if (! isSoundMode())
        plugin->setSampleRate ((float) getSampleRate());

    // The scratch buffer was sized in prepareToPlay; a host block larger than that is run
    // through the mini-plugin in pieces rather than growing memory on this thread.
    const int chunk = scratch.getNumSamples();
    if (chunk <= 0 || buffer.getNumChannels() + 1 > scratch.getNumChannels())
    {
        leaveBlockAsPassed (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += chunk)
        processChunk (buffer, start, juce::jmin (chunk, numSamples - start));

    // Still under the plug-in lock: the graph and the console live in the mini-plugin's
    // library, which the message thread may unload as soon as the lock is released.
    handDebugOutputToEditor();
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

    if (! pluginHalted.load() && (! isSoundMode() || transportPlaying.load()))
    {
        for (int channel = 0; channel < hostChannels; ++channel)
            std::fill_n (buffer.getWritePointer (channel, start), numSamples, 0.0f);

        const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
        float* outputs[] = { buffer.getWritePointer (0, start),
                             buffer.getWritePointer (juce::jmin (1, hostChannels - 1), start),
                             scratch.getWritePointer (spareChannel) };

        const double t0 = juce::Time::getMillisecondCounterHiRes();
        plugin->process (inputs, outputs, numSamples);
        const double t1 = juce::Time::getMillisecondCounterHiRes();

        const double average = averageProcessMs.load();
        averageProcessMs.store (average + (t1 - t0 - average) * 0.2);
    }

    // The graph and the console are only fetched (and the console drained) for a window;
    // without one the mini-plugin keeps its text for the window to come. Only the atomic
    // link is asked: JUCE's own getActiveEditor takes the lock it holds while it builds a
    // window, so a block asking it would wait for the window's construction.
    const bool windowOpen = isWindowOpen();
    debugSamples = nullptr;
    debugGraph = nullptr;
    debugConsole = nullptr;
    const int debugCount = plugin->getDebugData (&debugSamples, windowOpen ? &debugGraph : nullptr,
                                                 windowOpen ? &debugConsole : nullptr);

    feedRecorder (buffer, start, numSamples);

    const float* channels[] = { buffer.getReadPointer (0, start),
                                buffer.getReadPointer (juce::jmin (1, hostChannels - 1), start) };
    pushAnalysis (channels, juce::jmin (hostChannels, 2), numSamples, debugSamples,
                  juce::jlimit (0, numSamples, debugCount), getSampleRate());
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

        const juce::ScopedTryLock sourceScope (sourceLock);
        if (! sourceScope.isLocked())
            return;

        juce::AudioBuffer<float> input (scratch.getArrayOfWritePointers(), sourceChannels, numSamples);
        testTransport.getNextAudioBlock (juce::AudioSourceChannelInfo (input));
        return;
    }

    const int state = recorderState.load();

    if (state == 3 && activeWriter.load() != nullptr)
    {
        // A unit impulse on top of the input; the response is recorded from here on.
        scratch.getWritePointer (0)[0] += 1.0f;
        scratch.getWritePointer (1)[0] += 1.0f;
        recorderState = 4;
        return;
    }

    if (state >= 3)
        return;

    const juce::ScopedTryLock sourceScope (sourceLock);
    if (! sourceScope.isLocked())
        return;

    testTransport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, numSamples));

    for (int channel = 0; channel < juce::jmin (2, hostChannels); ++channel)
        juce::FloatVectorOperations::add (scratch.getWritePointer (channel), buffer.getReadPointer (channel, start),
                                          numSamples);
}

void PluginAudioProcessor::feedRecorder (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    auto* writer = activeWriter.load();
    if (writer == nullptr)
        return;

    if (recorderState == 1)
    {
        const float peak = isSoundMode()
            ? buffer.getMagnitude (start, numSamples)
            : juce::jmax (scratch.getMagnitude (0, 0, numSamples), scratch.getMagnitude (1, 0, numSamples));
        if (peak > 0.0f)
        {
            recorderState = 2;
            lastLoudTime = 0.0;
        }
    }

    const int state = recorderState.load();

    if (state > 1)
    {
        const float* channels[] = { buffer.getReadPointer (0, start),
                                    buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), start) };

        // The recorder thread fell behind: the block is lost, and stopRecording says so.
        if (! writer->write (channels, numSamples))
            recorderDroppedSamples += numSamples;

        samplesWritten += numSamples;
    }

    if (state == 4)
    {
        if (buffer.getMagnitude (start, numSamples) > 0.01f)
        {
            lastLoudTime = samplesWritten.load();
        }
        else if (samplesWritten >= lastLoudTime + getSampleRate())
        {
            // Closing the file would wait for the disk: the writer is only detached here,
            // and stopRecording on the message thread finishes it.
            activeWriter.store (nullptr);
            recorderState = 5;
        }
    }

    if (state > 2)
        buffer.applyGain (start, numSamples, 0.1f);
}

void PluginAudioProcessor::pushAnalysis (const float* const* channels, int numChannels, int numFrames,
                                         const float* debug, int debugCount, double sampleRate) noexcept
{
    analysisRing.push (channels, numChannels, numFrames, debug, debugCount, sampleRate);
}

void PluginAudioProcessor::handDebugOutputToEditor()
{
    if (! isWindowOpen())
        return;

    // The window takes the graph from the mailbox on its own timer; while it is reading, the
    // graph stays dirty and goes with a later block.
    if (debugGraph != nullptr)
    {
        vemra::ForeignGraph graph (debugGraph);

        if (graph.isActive() && graph.isDirty() && graphMailbox.post (graph))
            graph.setDirty (false);
    }

    if (debugConsole != nullptr && debugConsole->hasText())
        consoleQueue.tryDrain (*debugConsole);
}

void PluginAudioProcessor::updatePosition()
{
    auto* playHead = getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition()
                                              : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    positionInfo.resetToDefault();
    if (! position.hasValue())
        return;

    positionInfo.bpm = position->getBpm().orFallback (positionInfo.bpm);
    if (const auto signature = position->getTimeSignature())
    {
        positionInfo.timeSigNumerator = signature->numerator;
        positionInfo.timeSigDenominator = signature->denominator;
    }
    positionInfo.timeInSamples = position->getTimeInSamples().orFallback (0);
    positionInfo.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
    positionInfo.ppqPosition = position->getPpqPosition().orFallback (0.0);
    positionInfo.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
    positionInfo.isPlaying = position->getIsPlaying();
    positionInfo.isRecording = position->getIsRecording();
    positionInfo.isLooping = position->getIsLooping();
}

//==============================================================================
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    if (! editorFactory)
        return nullptr;

    // JUCE calls this holding the lock its getActiveEditor takes: nothing here may wait for
    // a lock the audio thread holds while it asks for the window.
    auto* created = editorFactory (*this);
    windowLink.store (dynamic_cast<EditorLink*> (created));
    return created;
}

void PluginAudioProcessor::editorClosing (juce::AudioProcessorEditor* closing)
{
    auto* link = dynamic_cast<EditorLink*> (closing);
    auto* expected = link;
    windowLink.compare_exchange_strong (expected, nullptr);

    if (link != nullptr)
        link->unloadPluginForClose();
}

const juce::String PluginAudioProcessor::getInputChannelName (int index) const { return juce::String (index + 1); }

const juce::String PluginAudioProcessor::getOutputChannelName (int index) const { return juce::String (index + 1); }

void PluginAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &testTransport || isSoundMode())
        return;

    if (auto* link = windowLink.load())
        link->transportStateChanged (testTransport.isPlaying());
}

//==============================================================================
void PluginAudioProcessor::setMode (int requestedMode)
{
    int newMode = modeEffect;

    if ((requestedMode & modeSound) != 0)
        newMode = modeSound;
    else if ((requestedMode & modeInstrument) != 0)
        return;

    if (newMode == mode || isWindowOpen() || getActiveEditor() != nullptr)
        return;

    const juce::ScopedLock loading (loadLock);
    const juce::ScopedLock lock (pluginLock);
    transportPlaying = false;
    testTransport.stop();
    const PluginReplacement replacement (*this);
    plugin.reset();
    mode = newMode;
    createPlugin();
}

void PluginAudioProcessor::createPlugin()
{
    const juce::ScopedLock lock (pluginLock);

    const juce::String defaultName = isSoundMode() ? "MySound" : isInstrumentMode() ? "MySynth" : "MyEffect";
    {
        const juce::ScopedLock naming (nameLock);
        pluginName = defaultName;
    }

    // A host that already prepared the plug-in (a state restored while playing) has a rate
    // the new plug-in must start with, here on the message thread rather than in a block.
    const double hostRate = getSampleRate();
    const float rate = hostRate > 0.0 ? (float) hostRate : 44100.0f;

    if (pluginFactory)
    {
        plugin = pluginFactory (defaultName);
        plugin->load (nullptr, true);
    }
    else if (isSoundMode())
    {
        // Each host loads its default quietly as it is built; the instrument host is still to come.
        plugin = std::make_unique<SoundPlugin> (rate);
    }
    else if (! isInstrumentMode())
    {
        plugin = std::make_unique<EffectPlugin>();
    }
    else
    {
        plugin = std::make_unique<NullPlugin> (defaultName, isSoundMode(), ! isInstrumentMode());
        plugin->load (nullptr, true);
    }

    if (hostRate > 0.0)
        plugin->setSampleRate (rate);

    publishLoadFacts();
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

        const auto takenBefore = exchangesTaken.load();
        if (plugin != nullptr)
            loaded = plugin->loadBeside (nameOrPath, quiet, { pluginLock, getLongestWaitForBlockMs() });

        // What the freshly loaded mini-plugin printed or plotted while starting. The blocks
        // hand it to an open window themselves; only when none took the exchange (nothing
        // plays) is it fetched here.
        if (loaded && exchangesTaken.load() == takenBefore)
        {
            const juce::ScopedLock lock (pluginLock);
            debugGraph = nullptr;
            debugConsole = nullptr;
            plugin->getDebugData (nullptr, &debugGraph, &debugConsole);
            handDebugOutputToEditor();
        }

        publishLoadFacts();
    }

    updateHostDisplay();
    return loaded;
}

double PluginAudioProcessor::getLongestWaitForBlockMs() const
{
    // A playing host starts a block every period; twice the longest period without one
    // means that nothing plays, or that the host has stopped.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return 2000.0 * juce::jmax (64, getBlockSize()) / rate;
}

void PluginAudioProcessor::unloadPlugin()
{
    {
        const juce::ScopedLock loading (loadLock);
        const juce::ScopedLock lock (pluginLock);
        if (plugin != nullptr)
            plugin->unload();
        publishLoadFacts();
    }

    updateHostDisplay();
}

bool PluginAudioProcessor::isPluginLoaded() const { return getLoadFacts()->loaded; }

std::shared_ptr<const LoadFacts> PluginAudioProcessor::getLoadFacts() const
{
    // A host may restore a state (a load) on a thread of its own while the window asks: the
    // window gets the copy that load made, never the mini-plugin the blocks play.
    const juce::ScopedLock lock (factsLock);
    return loadFacts;
}

void PluginAudioProcessor::publishLoadFacts()
{
    auto facts = std::make_shared<const LoadFacts> (plugin != nullptr ? plugin->describeLoad() : LoadFacts());
    const juce::ScopedLock lock (factsLock);
    std::swap (loadFacts, facts);
}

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

bool PluginAudioProcessor::loadTestFile (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    // Opening a FIFO waits for a writer and a device never ends: the file is opened without
    // waiting and must be regular, and the reader reads that same file through its descriptor.
    std::string problem;
    const int descriptor = Platform::openRegularFile (path.toStdString(), problem);
    if (descriptor < 0)
    {
        std::printf ("Could not load the test file: %s\n", problem.c_str());
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (
        formatManager.createReaderFor (std::make_unique<DescriptorInputStream> (descriptor)));

    const juce::ScopedLock lock (sourceLock);
    if (! attachTestReader (std::move (reader)))
        return false;

    preparedRate = 0.0;
    return true;
}

bool PluginAudioProcessor::loadTestSound (const char* resourceName)
{
    const juce::ScopedLock lock (sourceLock);
    testTransport.setSource (nullptr);
    testReader.reset();

    const auto* resource = EmbeddedResources::find ("WAVE", resourceName);
    if (resource == nullptr)
        return false;

    // The bytes are part of this module's image, which outlives every reader: the stream
    // reads them in place instead of from a copy.
    auto stream = std::make_unique<juce::MemoryInputStream> (resource->data, resource->size, false);
    return attachTestReader (
        std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream))));
}

bool PluginAudioProcessor::attachTestReader (std::unique_ptr<juce::AudioFormatReader> reader)
{
    // A looping source of no samples would divide by its length on the audio thread.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return false;

    const double rate = reader->sampleRate;
    testTransport.setSource (nullptr);
    testReader = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    testReader->setLooping (true);

    // Two channels even for a mono file: the reader copies its one channel to the right, so
    // a mono sound reaches both sides instead of leaving the right one as the host passed it.
    testTransport.setSource (testReader.get(), 0, nullptr, rate, 2);
    return true;
}

void PluginAudioProcessor::startRecording (const juce::File& file)
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (stream->failedToOpen())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return;
    stream.release(); // the writer owns it now

    auto next = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), recorderThread, 32768);
    juce::int64 dropped = 0;

    // One swap under the lock the audio thread holds for a whole block: the previous writer
    // is never written to again once this returns, and no block falls between the two.
    {
        const juce::ScopedLock lock (processLock);
        activeWriter.exchange (next.get());
        dropped = recorderDroppedSamples.exchange (0);
        recorderState = 1;
        samplesWritten = 0.0;
    }

    std::swap (threadedWriter, next);
    finishRecording (std::move (next), dropped);
}

void PluginAudioProcessor::stopRecording()
{
    juce::int64 dropped = 0;

    {
        const juce::ScopedLock lock (processLock);
        activeWriter.exchange (nullptr);
        dropped = recorderDroppedSamples.exchange (0);
    }

    finishRecording (std::move (threadedWriter), dropped);
    recorderState = 0;
}

void PluginAudioProcessor::finishRecording (std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer,
                                            juce::int64 droppedSamples)
{
    // Deleting the writer waits until the recorder thread has written what it holds and
    // closes the file.
    writer.reset();

    if (droppedSamples > 0)
        consoleQueue.write (
            ("NB: the recording lost " + juce::String (droppedSamples) + " samples: the disk writer fell behind.\n")
                .toRawUTF8());
}

void PluginAudioProcessor::loadMidiSong (const char* resourceName)
{
    const auto* resource = EmbeddedResources::find ("MIDI", resourceName);
    if (resource == nullptr)
        return;

    const juce::ScopedLock lock (sourceLock);
    juce::MemoryInputStream stream (resource->data, resource->size, false);
    readSong (stream);
}

bool PluginAudioProcessor::readSong (juce::InputStream& stream)
{
    const juce::ScopedLock lock (songLock);
    song.clear();

    if (! song.readFrom (stream))
    {
        song.clear();
        return false;
    }

    song.convertTimestampTicksToSeconds();

    const auto& timing = DemoSongs::getTiming (songIndex);
    if (timing.hasControllerTable != 0)
        DemoSongs::convertControllerTimes (timing);

    return true;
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
bool PluginAudioProcessor::hasLiveSession() const
{
    // The live link's controls and presets take over while a session is attached; until it
    // exists no session is ever attached and every call below reaches the mini-plugin.
    return std::atomic_load (&liveSession) != nullptr;
}

int PluginAudioProcessor::getNumParameters()
{
    if (hasLiveSession())
        return 0;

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
    if (hasLiveSession())
        return 0.0f;

    const PluginUse use (*this);
    return use.get() != nullptr ? use.get()->getControlValue (index, true) : 0.0f;
}

const juce::String PluginAudioProcessor::getParameterText (int index) { return juce::String (getParameter (index), 2); }

void PluginAudioProcessor::setParameter (int index, float value)
{
    // A host's automation or saved state may hold any number; a value outside [0, 1] would
    // put the control outside its range.
    if (hasLiveSession() || ! std::isfinite (value))
        return;

    const PluginUse use (*this);
    if (use.get() != nullptr)
        use.get()->setControlValue (index, juce::jlimit (0.0f, 1.0f, value), true);
}

int PluginAudioProcessor::getNumPrograms()
{
    if (hasLiveSession())
        return 0;

    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getNumPresets() : 0;
}

void PluginAudioProcessor::setCurrentProgram (int index)
{
    currentProgram = index;
    if (hasLiveSession())
        return;

    // A preset reaches into the mini-plugin: the audio thread is kept away meanwhile.
    const juce::ScopedLock lock (pluginLock);
    if (plugin != nullptr)
        plugin->selectPreset (index);
}

const juce::String PluginAudioProcessor::getProgramName (int index)
{
    if (hasLiveSession())
        return {};

    const juce::ScopedLock lock (pluginLock);
    return plugin != nullptr ? plugin->getPresetName (index) : juce::String();
}

//==============================================================================
void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement settings (PluginState::settingsTag);
    settings.setAttribute ("uiWidth", uiWidth);
    settings.setAttribute ("uiHeight", uiHeight);
    settings.setAttribute ("plugin", getPluginName());
    settings.setAttribute ("belmorMode", (int) mode);

    {
        const juce::ScopedLock lock (documentCloseLock);
        settings.setAttribute ("documentCloseToken", documentCloseToken);
        settings.setAttribute ("documentCloseAllowed", documentCloseAllowed ? 1 : 0);
    }

    for (int i = 0; i < getNumParameters(); ++i)
        if (const auto attribute = PluginState::attributeNameFor (getParameterName (i)); attribute.isNotEmpty())
            settings.setAttribute (attribute, getParameter (i));

    copyXmlToBinary (settings, destination);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::String problem;
    const auto element = PluginState::read (data, sizeInBytes, problem);

    if (element == nullptr)
    {
        std::printf ("Ignored a saved state: %s\n", problem.toRawUTF8());

        // A name that is no bare mini-plugin name is refused where the window shows it.
        if (problem.contains ("mini plugin"))
            if (auto* status = getPluginStatus())
                status->code = statusLoadFailed;
        return;
    }

    if (element->hasTagName (PluginState::documentTag))
        answerDocumentClose (*element);
    else if (element->hasTagName (PluginState::modeTag))
        setMode (element->getIntAttribute ("belmorMode", mode));
    else if (element->hasTagName (PluginState::settingsTag))
        restoreSettings (*element);
}

void PluginAudioProcessor::restoreSettings (const juce::XmlElement& settings)
{
    setMode (settings.getIntAttribute ("belmorMode", mode));
    uiWidth = settings.getIntAttribute ("uiWidth", uiWidth);
    uiHeight = settings.getIntAttribute ("uiHeight", uiHeight);

    // Only a bare name reaches here (PluginState::read), and it is loaded from the build
    // folder, unless that mini-plugin is the one loaded already.
    const auto name = settings.getStringAttribute ("plugin");
    const auto library = MiniPluginFolder::getLibraryFile (name);
    const bool present = name.isNotEmpty() && library.existsAsFile();
    {
        // What is loaded changes only in a load, an unload or a mode switch, which all hold
        // the load lock: holding it rather than the plug-in lock, the check and the load
        // below keep the blocks playing.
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
            consoleQueue.write (("NB: the restored state names " + name + ", but " + library.getFullPathName()
                                 + " is missing; the loaded mini-plugin keeps playing.\n")
                                    .toRawUTF8());
        else if (loadNamed)
            loadPlugin (name.toRawUTF8(), true);
    }

    for (int i = 0; i < getNumParameters(); ++i)
    {
        float value = 0.0f;
        if (PluginState::readParameter (settings, PluginState::attributeNameFor (getParameterName (i)), value))
            setParameter (i, value);
    }
}

void PluginAudioProcessor::answerDocumentClose (const juce::XmlElement& request)
{
    const auto token = request.getStringAttribute ("token");
    bool allowed = false;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();

    // The question is only asked for a token, the one action we know, and on the message
    // thread; otherwise closing is refused. A connected live session refuses it too (with
    // its own notice) once the live link exists.
    if (token.isNotEmpty() && request.getStringAttribute ("action") == "requestClose" && onMessageThread
        && ! hasLiveSession())
    {
        if (auto* link = windowLink.load())
            allowed = link->allowDocumentClose();
        else
            allowed = true;
    }

    const juce::ScopedLock lock (documentCloseLock);
    documentCloseToken = token;
    documentCloseAllowed = allowed;
}

juce::String PluginAudioProcessor::getDocumentCloseToken()
{
    const juce::ScopedLock lock (documentCloseLock);
    return documentCloseToken;
}

bool PluginAudioProcessor::isDocumentCloseAllowed()
{
    const juce::ScopedLock lock (documentCloseLock);
    return documentCloseAllowed;
}
