// The step debugger on the instrument: a debug build of a real synth loaded into a real
// processor in instrument mode, the driver's line debugger over the harness, and a host's
// audio thread that plays one block whenever the test asks for it, so that the test knows
// which block met the stopped harness and which came first after it resumed.
#include "DebuggerFixture.h"

#include "engine/feed/EditorLink.h"
#include "toolchain/TextResources.h"

#include <chrono>
#include <condition_variable>
#include <optional>

namespace
{
// Slow enough that a block lasts four seconds: the first block after Resume must be answered
// by the harness in its time even on a loaded machine under a sanitizer.
constexpr double rate = 1000.0;
constexpr int blockSize = 4000;

// Every note holds half its velocity on both channels until it stops: a sum of levels tells
// how many notes sound. Line 11 runs once a block for each sounding voice.
const char* const levelNote =
    "#include <plugin.h>\n"                                                              // 1
    "\n"                                                                                 // 2
    "struct LevelNote : MiniPlugin::Note\n"                                              // 3
    "{\n"                                                                                // 4
    "    using MiniPlugin::Note::Note;\n"                                                // 5
    "    void onStartNote (int, float velocity) override { level = velocity * 0.5f; }\n" // 6
    "    bool onStopNote (float) override { return true; }\n"                            // 7
    "\n"                                                                                 // 8
    "    bool process (float** out, int channels, int n) override\n"                     // 9
    "    {\n"                                                                            // 10
    "        for (int c = 0; c < channels && c < 2; ++c)\n"                              // 11
    "            for (int i = 0; i < n; ++i)\n"                                          // 12
    "                out[c][i] += level;\n"                                              // 13
    "        return true;\n"                                                             // 14
    "    }\n"                                                                            // 15
    "\n"                                                                                 // 16
    "    float level = 0.0f;\n"                                                          // 17
    "};\n"                                                                               // 18
    "\n"                                                                                 // 19
    "MiniPlugin::Note* makeLevelNote (MiniPlugin::Synth* owner) { return new LevelNote (owner); }\n";

constexpr int noteProcessLine = 11;

const char* const levelSynth = "#include <plugin.h>\n"
                               "\n"
                               "MiniPlugin::Note* makeLevelNote (MiniPlugin::Synth* owner);\n"
                               "\n"
                               "struct MySynth : MiniPlugin::Synth\n"
                               "{\n"
                               "    MySynth() { for (auto*& note : notes) note = makeLevelNote (this); }\n"
                               "    ~MySynth() override { for (auto* note : notes) delete note; }\n"
                               "    void process (const float** in, float** out, int n) override\n"
                               "    {\n"
                               "        for (int c = 0; c < 2; ++c)\n"
                               "            for (int i = 0; i < n; ++i)\n"
                               "                out[c][i] = in[c][i];\n"
                               "    }\n"
                               "    void setSampleRate (float r) override { rate = r; }\n"
                               "    float getSampleRate() const override { return rate; }\n"
                               "    float rate = 44100.0f;\n"
                               "};\n"
                               "\n"
                               "SYNTH (MySynth)\n";

float rampAt (int i) { return 0.0001f * (float) (i + 1); }

/** A window as far as the block path can tell: it is open while it exists. */
class OpenWindow final : public juce::AudioProcessorEditor, public Engine::EditorLink
{
public:
    explicit OpenWindow (Engine::PluginAudioProcessor& p) : juce::AudioProcessorEditor (p) {}

    void transportStateChanged (bool) override {}
    void unloadPluginForClose() override {}
    bool allowDocumentClose() override { return true; }
};

/** What one block gave back to the host. */
struct Played
{
    std::vector<float> left, right;
    std::vector<juce::MidiMessage> midi;

    bool holds (float level) const
    {
        if (left.size() != (size_t) blockSize || right.size() != (size_t) blockSize)
            return false;
        const auto is = [level] (float x) { return x == level; };
        return std::all_of (left.begin(), left.end(), is) && std::all_of (right.begin(), right.end(), is);
    }

    bool isTheRamp() const
    {
        if (left.size() != (size_t) blockSize || right.size() != (size_t) blockSize)
            return false;
        for (int i = 0; i < blockSize; ++i)
            if (left[(size_t) i] != rampAt (i) || right[(size_t) i] != -rampAt (i))
                return false;
        return true;
    }

    template <typename Test>
    int count (Test is) const
    {
        return (int) std::count_if (midi.begin(), midi.end(), is);
    }
};

/** A host's audio thread: it plays a block of the ramp (right channel negated) with the
    given MIDI at sample 0 each time it is asked, and keeps what came back. */
class BlockPlayer
{
public:
    explicit BlockPlayer (Engine::PluginAudioProcessor& processorToPlay) : processor (processorToPlay)
    {
        thread = std::thread ([this] { run(); });
    }

    ~BlockPlayer()
    {
        {
            std::lock_guard<std::mutex> hold (lock);
            ending = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** A block asked for while the last is still being played (its caller gave up waiting)
        waits for that one first, so that its late result is never taken for the new one's. */
    void ask (std::vector<juce::MidiMessage> events)
    {
        std::unique_lock<std::mutex> hold (lock);
        EXPECT_TRUE (wake.wait_for (hold, std::chrono::seconds (30), [this] { return ! playing && ! asked; }))
            << "the host's last block never came back";
        asked = std::move (events);
        played.reset();
        wake.notify_all();
    }

    std::optional<Played> take()
    {
        std::lock_guard<std::mutex> hold (lock);
        return std::exchange (played, std::nullopt);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (;;)
        {
            std::vector<juce::MidiMessage> events;
            {
                std::unique_lock<std::mutex> hold (lock);
                wake.wait (hold, [this] { return ending || asked.has_value(); });
                if (ending)
                    return;
                events = std::move (*asked);
                asked.reset();
                playing = true;
            }

            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, rampAt (i));
                buffer.setSample (1, i, -rampAt (i));
            }
            midi.clear();
            for (const auto& event : events)
                midi.addEvent (event, 0);

            processor.processBlock (buffer, midi);

            Played result { { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize },
                            { buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize },
                            {} };
            for (const auto metadata : midi)
                result.midi.push_back (metadata.getMessage());

            std::lock_guard<std::mutex> hold (lock);
            played = std::move (result);
            playing = false;
            wake.notify_all();
        }
    }

    Engine::PluginAudioProcessor& processor;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool ending = false;
    bool playing = false; // a block taken from `asked` and not yet in `played`
    std::optional<std::vector<juce::MidiMessage>> asked;
    std::optional<Played> played;
};
} // namespace

namespace WorkspaceTest
{
/** Synth Belmor's processor, with a window open or not, and a project of its own. */
class InstrumentDebugging
{
public:
    explicit InstrumentDebugging (bool withWindow)
    {
        instrument.setRateAndBufferSizeDetails (rate, blockSize);
        instrument.prepareToPlay (rate, blockSize);
        if (withWindow)
            window.reset (dynamic_cast<OpenWindow*> (instrument.createEditorIfNeeded()));
    }

    ~InstrumentDebugging()
    {
        if (window != nullptr)
            instrument.editorClosing (window.get());
    }

    Engine::PluginAudioProcessor instrument { Engine::PluginAudioProcessor::modeInstrument,
                                              [] (Engine::PluginAudioProcessor& p) { return new OpenWindow (p); } };
    FakeHost host { &instrument };
    std::unique_ptr<OpenWindow> window;
};

/** The instrument's project built for debugging and loaded, debugged while a host's audio
    thread plays it block by block. */
class InstrumentDebuggerFixture : public DebuggerFixture
{
protected:
    void TearDown() override
    {
        endRun();
        player.reset();
        debugger.reset();
        debugging.reset();
        DebuggerFixture::TearDown();
    }

    /** Builds the project (MySynth, already written) with `flags` and starts debugging it. */
    void startDebugging (bool withWindow, int flags)
    {
        endRun();
        player.reset();
        debugger.reset();
        debugging = std::make_unique<InstrumentDebugging> (withWindow);
        output = {};
        ended = false;
        ASSERT_EQ (debugging->instrument.isWindowOpen(), withWindow);

        project = std::make_unique<Code::ProjectRecord> (Code::ProjectRecord::instrument, "MySynth",
                                                         [] (const juce::String& name) {
            return Toolchain::findTextResourceText (name);
        });
        {
            Code::Builder builder (*project, Code::Builder::debugBuild | flags, &debugging->host);
            runBuild (builder);
            ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
        }
        ASSERT_TRUE (debugging->host.isPluginLoaded());

        debugger = std::make_unique<Code::Debugger> (*project, Code::Builder::debugBuild, &debugging->host);
        player = std::make_unique<BlockPlayer> (debugging->instrument);
    }

    /** Ends a run that reached its debugging step; one that did not ends with the debugger. */
    void endRun()
    {
        if (debugger != nullptr && debugger->detachIfDebugging())
        {
            EXPECT_TRUE (tickUntil (*debugger, [this] { return ended; })) << output;
        }
    }

    /** One block of the host's audio thread, with `events` at its start. */
    Played play (std::vector<juce::MidiMessage> events)
    {
        player->ask (std::move (events));
        std::optional<Played> played;
        EXPECT_TRUE (tickUntil (*debugger, [&] { return (played = player->take()).has_value(); })) << output;
        return played.value_or (Played {});
    }

    /** A breakpoint on `line` of `source`, set while the debugger starts; then a note plays
        in the harness, and blocks play on, until the note's process stops there. */
    void stopInTheNote (const juce::File& source, int line)
    {
        ASSERT_TRUE (tickUntil (*debugger, [&] { return debugger->getDebuggerProcessId() != 0; })) << output;
        debugger->setBreakpointEnabled (source, line, true);
        ASSERT_TRUE (tickUntil (*debugger, [&] {
            return debugger->getStatusText() == "Debugging..." && debugger->getBreakpoints().size() == 1
                && (flagsOf (*debugger) & Debug::notYetDebuggingFlag) == 0;
        })) << output;
        ASSERT_TRUE (tickUntil (*debugger, [&] { return output.contains ("Breakpoint 1: where = MySynth.so"); }))
            << output;

        play ({ juce::MidiMessage::noteOn (1, 69, 1.0f) });
        const auto stoppedInTheNote = [&] {
            if ((flagsOf (*debugger) & Debug::pausedFlag) != 0)
                return true;
            play ({});
            return false;
        };
        ASSERT_TRUE (tickUntil (*debugger, stoppedInTheNote)) << "the harness never stopped in the note\n" << output;
        EXPECT_EQ (debugger->getStopFile(), source.getFileName()) << output;
        EXPECT_EQ (debugger->getStopLine(), line) << output;
        EXPECT_EQ (debugger->getStatusText(), "Debugging paused.");
    }

    /** The breakpoint disabled, the harness resumed. */
    void resumeWithout (const juce::File& source, int line)
    {
        debugger->setBreakpointEnabled (source, line, false);
        debugger->resume();
        ASSERT_TRUE (tickUntil (*debugger, [&] { return (flagsOf (*debugger) & 0xffu) == 0; })) << output;
    }

    std::unique_ptr<InstrumentDebugging> debugging;
    std::unique_ptr<Code::Debugger> debugger;
    std::unique_ptr<BlockPlayer> player;
};

TEST_F (InstrumentDebuggerFixture,
        ABreakpointInANotesProcessPassesTheHostsBlocksEndsItsNotesOnceAndResumeStartsFromSilence)
{
    struct Case
    {
        const char* what;
        bool windowOpen;
    };
    const Case cases[] = { { "no window", false }, { "a window open", true } };

    writeSource ("MySynthNote.cpp", levelNote);
    writeSource ("MySynth.cpp", levelSynth);
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("MySynthNote.cpp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startDebugging (c.windowOpen, 0);
        if (HasFatalFailure())
            return;
        stopInTheNote (source, noteProcessLine);
        if (HasFatalFailure())
            return;

        // While it stands there, the host's blocks go out as the host passed them, and the
        // first of them ends every channel's notes in place of the host's MIDI.
        auto played = play ({ juce::MidiMessage::noteOn (1, 60, 1.0f) });
        EXPECT_TRUE (played.isTheRamp());
        EXPECT_EQ (played.midi.size(), 48u);
        EXPECT_EQ (played.count ([] (const auto& m) { return m.isAllNotesOff(); }), 16);
        EXPECT_EQ (played.count ([] (const auto& m) { return m.isAllSoundOff(); }), 16);
        EXPECT_EQ (played.count ([] (const auto& m) { return m.isResetAllControllers(); }), 16);
        EXPECT_EQ (played.count ([] (const auto& m) { return m.isNoteOn(); }), 0);

        for (int i = 0; i < 2; ++i)
        {
            played = play ({ juce::MidiMessage::noteOn (1, 62, 1.0f) });
            EXPECT_TRUE (played.isTheRamp());
            ASSERT_EQ (played.midi.size(), 1u) << "the notes are ended once";
            EXPECT_TRUE (played.midi[0].isNoteOn());
        }

        // Resumed: the first block starts every voice from silence. Its own note sounds alone
        // (the note that stopped in the harness is gone); under a window the block is silent.
        resumeWithout (source, noteProcessLine);
        if (HasFatalFailure())
            return;

        played = play ({ juce::MidiMessage::noteOn (1, 72, 1.0f) });
        EXPECT_TRUE (played.holds (c.windowOpen ? 0.0f : 0.5f)) << played.left[0] << " " << played.right[0];
        played = play ({});
        EXPECT_TRUE (played.holds (0.5f)) << played.left[0] << " " << played.right[0];
        played = play ({ juce::MidiMessage::noteOn (1, 74, 1.0f) });
        EXPECT_TRUE (played.holds (1.0f)) << "the harness plays the notes again " << played.left[0];
    }
}

TEST_F (InstrumentDebuggerFixture, TheTemplateSynthStopsInItsNotesProcessLineAndPlaysItsNotesThroughTheHarness)
{
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("MySynth.v");
    const auto created =
        Code::ProjectRecord (Code::ProjectRecord::instrument, "MySynth", [] (const juce::String& name) {
            return Toolchain::findTextResourceText (name);
        }).createProjectFiles ("MySynth", true);
    ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
    // The note's process writes its voice with the flow operator, on one line.
    const auto lines = juce::StringArray::fromLines (source.loadFileAsString());
    const int processLine = lines.indexOf ("        void process() override", true) + 3;
    ASSERT_GT (processLine, 3) << source.loadFileAsString();
    ASSERT_TRUE (lines[processLine - 1].endsWith (">> out;")) << lines[processLine - 1];

    startDebugging (false, Code::Builder::dspLanguage);
    if (HasFatalFailure())
        return;

    stopInTheNote (source, processLine);
    if (HasFatalFailure())
        return;
    resumeWithout (source, processLine);
    if (HasFatalFailure())
        return;

    // A sine under its envelope: not silence, never above full scale, the same on both channels.
    const auto played = play ({ juce::MidiMessage::noteOn (1, 69, 1.0f) });
    ASSERT_EQ (played.left.size(), (size_t) blockSize);
    float peak = 0.0f;
    for (const float x : played.left)
        peak = std::max (peak, std::abs (x));
    EXPECT_EQ (played.left, played.right);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (peak, 1.0f);
}
} // namespace WorkspaceTest
