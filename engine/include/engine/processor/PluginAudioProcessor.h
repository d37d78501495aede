// The object a VST2 host talks to, one per plug-in instance: it owns the loaded
// mini-plugin (through IPlugin) and the parts around it (the test source, the recorder, the
// demo song, the window feed, the analysis ring, the document-close answer), and runs the
// block path through them in its fixed order.
//
// Audio thread contract: processBlock never allocates, never waits on a lock (every lock
// it needs is only tried) and never throws.
#pragma once

#include "engine/feed/AnalysisRing.h"
#include "engine/sources/CurrentSong.h"
#include "engine/processor/DocumentClose.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/SynthPlugin.h"
#include "engine/sources/KeyboardBridge.h"
#include "engine/hosts/LoadFactsCopy.h"
#include "engine/processor/PluginGate.h"
#include "engine/sources/Recorder.h"
#include "engine/sources/TestSource.h"
#include "engine/feed/WindowFeed.h"
#include "platform/Result.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vemra
{
struct Console;
} // namespace vemra

namespace Engine
{
class EditorLink;
class LiveLink;

class PluginAudioProcessor : public juce::AudioProcessor, public juce::ChangeListener
{
public:
    enum Mode
    {
        modeEffect = 0,
        modeInstrument = 1,
        modeSound = 4
    };

    /** Builds the window for a processor; the plug-in target supplies it. */
    using EditorFactory = std::function<juce::AudioProcessorEditor*(PluginAudioProcessor&)>;
    /** Makes the mini-plugin host for the processor's mode (given the default name); empty
        means the host of the mode's ABI. Tests use it to stand in a host of their own. */
    using PluginFactory = std::function<std::unique_ptr<IPlugin> (const juce::String& defaultName)>;

    explicit PluginAudioProcessor (int mode, EditorFactory editorFactory = {}, PluginFactory pluginFactory = {});
    ~PluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** The instrument: every voice silenced and its note forgotten (takes the plug-in lock). */
    void reset() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    /** Called by the window's destructor (JUCE's own hook is not virtual): forgets the
        window, then unloads the mini-plugin through the window's code host. */
    void editorClosing (juce::AudioProcessorEditor* closing);
    /** Whether a window of this processor is open; any thread. */
    bool isWindowOpen() const noexcept { return windowFeed.isOpen(); }
    /** Where the block path posts the mini-plugin's graph for the window's timer to take. */
    GraphMailbox& getGraphMailbox() noexcept { return windowFeed.getGraphMailbox(); }
    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Host parameters: the loaded mini-plugin's controls, as normalised values; while a live
    // session is attached, the live sound's controls (their names too, so the saved state
    // names the values it holds) and nothing of the mini-plugin's.
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    /** Non-finite values are ignored; others are held to [0, 1]. With a live session, an
        index outside its controls is ignored. */
    void setParameter (int index, float value) override;

    // Programs: the mini-plugin's presets, or while a live session is attached the live
    // sound's (a program change is queued to it).
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** "MYPLUGINSETTINGS": window size, mini-plugin name, mode, the document-close answer and
        one attribute per named control. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Restores "MYPLUGINSETTINGS" (mode, window size, the named mini-plugin, loaded from the
        build folder when it is not the one loaded, then the control values), or answers
        "VEMRABELMORDOCUMENT" and "VEMRABELMORMODE". A blob that is not a complete state of
        ours, or names a mini-plugin other than by a bare name, changes nothing (a refused
        name sets the mini-plugin's status to 3). */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The answer to the host's last close request, as the next saved state carries it. */
    juce::String getDocumentCloseToken();
    bool isDocumentCloseAllowed();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    int getMode() const noexcept { return mode; }
    bool isSoundMode() const noexcept { return (mode & modeSound) != 0; }
    bool isInstrumentMode() const noexcept { return (mode & modeInstrument) != 0; }

    /** Switches between effect and Sound mode; ignored while a window is open, for an
        instrument request, in the instrument (whose host is always the synth host), and
        when the mode would not change. */
    void setMode (int requestedMode);
    void createPlugin();
    bool loadPlugin (const char* nameOrPath, bool quiet);
    void unloadPlugin();

    /** The mini-plugin host, whose object lives while the window is open (the mode cannot
        change then). What a load replaces inside it is read under getPluginLock(), which the
        window never takes: it reads getLoadFacts() instead. */
    IPlugin* getPlugin() const noexcept { return plugin.get(); }
    /** Whether a mini-plugin is loaded (see getLoadFacts); safe beside a load on another thread. */
    bool isPluginLoaded() const;
    /** What the window shows of the loaded mini-plugin, as the last load, unload, mode switch
        or rate change left it: a copy that no later load frees, never null. Any thread; it
        takes only a lock of its own, never one the audio thread plays under. */
    std::shared_ptr<const LoadFacts> getLoadFacts() const;
    PluginStatus* getPluginStatus();
    int getPluginStatusCode();
    void clearPluginStatus();
    void listMiniPlugins (juce::StringArray& list);
    juce::String getPluginName() const;

    /** The instrument's wheels: the value reaches all 32 voices, sounding or not (takes the
        plug-in lock). Nothing happens in the other modes. */
    void sendPitchWheel (int value);
    void sendController (int controller, int value);
    void sendControl (int index, float value);
    /** Tells the host that control index changed to the normalised value (the window's
        widgets, after the user moved one or the mini-plugin set one). */
    void notifyHostOfControl (int index, float normalised)
    {
        if (juce::isPositiveAndBelow (index, getNumParameters()))
            sendParamChangeMessageToListeners (index, normalised);
    }
    float getControlValue (int index, bool normalised);
    void setControlValue (int index, float value, bool normalised);
    void getPresetNames (juce::StringArray& list);

    /** The looping test source (see TestSource::loadFile). */
    bool loadTestFile (const juce::String& path) { return testSource.loadFile (path); }
    /** The carried test sound as the looping test source (see TestSource::loadSound). */
    bool loadTestSound (const char* resourceName) { return testSource.loadSound (resourceName); }
    /** See TestSource::playFromStart, start, stop and isPlaying. Message thread. */
    void playTestSourceFromStart() { testSource.playFromStart(); }
    void startTestSource() { testSource.start(); }
    void stopTestSource() { testSource.stop(); }
    bool isTestSourcePlaying() const { return testSource.isPlaying(); }

    /** Opens a 2-channel 16-bit WAV file (its content replaced, its name kept) and arms the
        recorder (state 1): writing starts with the first block that is not silent. Fails,
        saying why and starting nothing, before the host has given a sample rate or when the
        file or its writer cannot be made. A recording under way is handed over without a
        gap: every block goes either to the old file, which is then completed, or to the new
        one. Message thread: takes the process lock. */
    Platform::Result<void> startRecording (const juce::File& file);
    /** Starts an impulse response measurement into the file in one step: the writer is
        attached already asking for the impulse (state 3), so the next block carries it
        whatever the input; the block path ends the measurement after one quiet second
        (state 5, the writer detached) and stopRecording then completes the file. Fails as
        startRecording does. */
    Platform::Result<void> startImpulseResponse (const juce::File& file);
    /** Detaches the writer, writes what it still holds, closes the file and sets state 0. */
    void stopRecording() { recorder.stop(); }

    /** While set (effect mode), the block path does not call the mini-plugin and outputs
        what it would have received: the host's input with the test source added. */
    void setBypassed (bool shouldBypass) noexcept { bypassed.store (shouldBypass); }
    bool isBypassed() const noexcept { return bypassed.load(); }

    /** The carried demo song of that name as the current song (see CurrentSong::load). */
    void loadMidiSong (const char* resourceName);
    /** The carried recording that accompanies a demo song (an "MP3" resource) as the test
        source; null or a name the module does not carry leaves no source. */
    bool loadAccompaniment (const char* resourceName) { return testSource.loadAccompaniment (resourceName); }
    /** Moves the current demo song to the start of a bar (counted from 1): the song's time and
        sample position, and the test source, which plays on from there when it played. For a
        song with a controller table, the table's changes before that bar are made again, in
        order, so the four parameters it drives stand as they would have. Then seekRequested
        is set for the song player. Message thread. */
    void setSongPosition (int bar);
    /** See CurrentSong::read. */
    bool readSong (juce::InputStream& stream) { return song.read (stream); }
    /** Chooses the demo song whose timing record applies (0 to 4). */
    void setSongIndex (int index) noexcept { song.setIndex (index); }
    int getSongIndex() const noexcept { return song.getIndex(); }
    /** The current song; read it under getSongLock(). */
    const juce::MidiFile& getSong() const noexcept { return song.get(); }
    juce::CriticalSection& getSongLock() noexcept { return song.getLock(); }
    /** Moves a writing recorder (state 2) to 3, so the next block carries an impulse;
        ignored in every other state (startImpulseResponse measures from silence). */
    void requestImpulse() noexcept { recorder.requestImpulse(); }
    /** See Recorder::getState. */
    int getRecorderState() const noexcept { return recorder.getState(); }
    double getSamplesWritten() const noexcept { return recorder.getSamplesWritten(); }

    /** The text the mini-plugin printed, waiting for the console. */
    ConsoleQueue& getConsoleQueue() noexcept { return windowFeed.getConsoleQueue(); }

    /** Appends frames to the analysis ring (see AnalysisRing::push). */
    void pushAnalysis (const float* const* channels, int numChannels, int numFrames, const float* debug, int debugCount,
                       double sampleRate) noexcept;

    /** The smoothed time of one mini-plugin call, in milliseconds. */
    double getAverageProcessMs() const noexcept { return averageProcessMs.load(); }
    /** How many blocks went out as the host passed them (silent in Sound mode) instead of
        through the mini-plugin: a lock another thread held, or no host to play. */
    std::uint64_t getBlocksLeftAsPassed() const noexcept { return blocksLeftAsPassed.load(); }

    /** The full path of the plug-in's own module file, empty when it cannot be found. */
    static const char* getModuleFilePath();
    /** The text after the last backslash, or the whole text when there is none. */
    static juce::String getFileNamePart (const juce::String& path);

    /** Message thread: attaches a live session, or with null detaches the attached one. While
        one is attached every block goes out silent (the session's worker plays the sound in
        another application). Detaching stops the test source and prepares it again; the
        processor's pointer is let go after its locks are released, as the session's teardown
        may restore the original and join threads. */
    void setLiveSession (std::shared_ptr<LiveLink> session);
    /** The attached live session (null when none): what a window opened again takes up.
        Message thread. */
    std::shared_ptr<LiveLink> getLiveSession() const { return liveSession; }
    /** Whether a live session is attached; any thread. */
    bool isLiveAttached() const noexcept { return liveAttached.load (std::memory_order_acquire); }

    juce::CriticalSection& getPluginLock() noexcept { return pluginLock; }
    juce::AudioTransportSource& getTestTransport() noexcept { return testSource.getTransport(); }
    AnalysisRing& getAnalysisRing() noexcept { return analysisRing; }
    /** The notes of the window's on-screen keyboard (instrument mode). Message thread only. */
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    /** Message thread: the on-screen keyboard shows the notes the host played. */
    void showHostNotes() { keyboardBridge.showHostNotes(); }

    int uiWidth = 0, uiHeight = 0;
    std::atomic<bool> pluginHalted { false };
    std::atomic<bool> liveInput { true };
    std::atomic<bool> transportPlaying { false };
    // The instrument's song player: play from the chosen bar again, and loop the cycle range.
    std::atomic<bool> songRestart { false };
    std::atomic<bool> songCycle { false };
    // Where the song player stands (seconds and samples at the processor's rate), the cycle
    // range in seconds, and a jump the window asked for that the player has not made yet.
    std::atomic<double> songPosition { 0.0 };
    std::atomic<juce::int64> songSamplePosition { 0 };
    std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 };
    std::atomic<bool> seekRequested { false };

    /** The size of the instrument's event list: more song events in one block are dropped. */
    static constexpr int maxSongEvents = 1024;

private:
    static BusesProperties stereoInAndOut();
    /** The destructor's first step: detaches a live session and stops its worker before the
        processor lets it go. */
    void releaseLiveSession();
    /** Points the host's parameter and program calls at session (null: the mini-plugin) once
        every call that may still use the old one has ended. Message thread. */
    void pointHostCallsAt (LiveLink* session);
    void processLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);

    using ChunkPath = void (PluginAudioProcessor::*) (juce::AudioBuffer<float>&, int start, int numSamples);
    /** Runs the block through path in pieces of the scratch buffer's length. Without a
        scratch buffer of channelsNeeded channels, leaves the block as passed and returns
        false. */
    bool playInChunks (juce::AudioBuffer<float>& buffer, int channelsNeeded, ChunkPath path);
    /** The mini-plugin's call that began at startMs (the high-resolution counter) goes into
        the average time the window shows. */
    void noteProcessTime (double startMs) noexcept;
    /** After a piece ran: its debug data, the recorder, then the window's analysis; with
        silentUnderWindow, an open window gets the piece silenced after the recorder took it. */
    void feedChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool silentUnderWindow);

    /** Asks the host for its debug data, lending it the graph mailbox's slot when withGraph
        and the window wants a graph; the plug-in lock is held (the audio thread's, or a
        load's that keeps it away). */
    int fetchDebugData (const float** samples, bool withGraph, vemra::Console** console);
    void renderTestSource (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void feedRecorder (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void leaveBlockAsPassed (juce::AudioBuffer<float>& buffer);
    /** The instrument's block: the host's MIDI and the demo song played by the synth host's
        voices, the synth object's process over them, then the test source on top. */
    void processInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processInstrumentChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    /** True while the step debugger's harness stands at a breakpoint. Audio thread. */
    bool isDebuggeeStopped();
    /** One block of the demo song into instrumentMidi; the song lock is held. */
    void playSong (int numSamples);
    /** Notes off, sound off and controllers reset on all 16 channels at sample 0; the song stops. */
    void stopSong (juce::MidiBuffer& into);
    /** A change of the first song's controller table, made as the host parameter it drives. */
    void applySongController (const DemoSongs::ControllerChange& change);
    /** How long a load waits for a block to take its exchange: two of the longest periods, and
        at least 20 ms. */
    double getLongestWaitForBlockMs() const;
    /** A restored state's mini-plugin: loads the named one unless it is the one loaded, or
        keeps the one that plays when the named file is missing. */
    void restorePlugin (const juce::String& name);
    friend class SavedState;
    /** The mini-plugin host for a call from any thread: null while a mode switch replaces it. */
    class PluginUse;
    /** The attached live session for a host call from any thread. */
    class LiveUse;

    EditorFactory editorFactory;
    PluginFactory pluginFactory;

    juce::MidiKeyboardState keyboardState; // the window's; the block path meets it only through the bridge
    KeyboardBridge keyboardBridge { keyboardState };
    juce::String pluginName;
    std::atomic<int> mode { modeEffect }; // read by the audio thread while setMode switches
    WindowFeed windowFeed;
    std::unique_ptr<IPlugin> plugin;
    PluginGate pluginGate;  // the host's parameter calls against a mode switch replacing plugin
    int currentProgram = 0; // for the host's programs, with the saved state
    juce::CriticalSection processLock;
    Recorder recorder { processLock, windowFeed.getConsoleQueue() };
    TestSource testSource;
    juce::AudioBuffer<float> scratch;
    AnalysisRing analysisRing;
    const float* debugSamples = nullptr; // of the last process call
    vemra::Console* debugConsole = nullptr;
    mutable juce::CriticalSection pluginLock;
    juce::CriticalSection loadLock;         // serialises loads; never taken on the audio thread
    mutable juce::CriticalSection nameLock; // pluginName; never taken on the audio thread
    LoadFactsCopy loadFacts;
    CurrentSong song;
    std::atomic<double> averageProcessMs { 0.0 };
    std::atomic<std::uint64_t> blocksLeftAsPassed { 0 };
    std::atomic<bool> bypassed { false };
    DocumentClose documentClose; // for the saved state's host-document messages
    // The attached live session: held and replaced on the message thread under the plug-in
    // lock; the block path reads only the flag, set under the same lock.
    std::shared_ptr<LiveLink> liveSession;
    std::atomic<bool> liveAttached { false };
    // What the host's parameter and program calls read of the session, from any thread: the
    // raw pointer, inside a gate that setLiveSession and releaseLiveSession close and drain
    // before liveSession lets a session go, so no call holds, copies or drops the shared one.
    std::atomic<LiveLink*> liveLink { nullptr };
    PluginGate liveGate;

    // The instrument's: its host (the plug-in, when that is a synth host), and what its audio
    // thread keeps across blocks.
    SynthPlugin* synthHost = nullptr;
    struct SongEvent
    {
        int time;
        int order;
        juce::MidiMessage message;
    };
    std::vector<SongEvent> songEvents; // reserved for maxSongEvents
    juce::MidiBuffer instrumentMidi;   // the block's notes for the voices
    juce::MidiBuffer chunkMidi;        // the part of them for one piece of a long block
    bool debuggeeStopped = false;
    bool songWasPlaying = false;
    bool songStopSent = false; // in this block
    int lastVolume = 127;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
} // namespace Engine
