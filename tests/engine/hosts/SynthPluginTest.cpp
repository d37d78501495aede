// The synth host with real mini-plugins: a synth of known notes built by clang++-14 into the
// build folder of a temporary projects folder as "MySynth", played through JUCE's voice
// allocation and the synth object's process as the instrument's block path plays them.
#include "engine/hosts/MiniPluginAlerts.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "engine/hosts/SynthPlugin.h"
#include "platform/PrivateTemporaryFolder.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryArea.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <dlfcn.h>
#include <fstream>
#include <numbers>
#include <set>

namespace
{
namespace fs = std::filesystem;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

fs::path fixture (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / name;
}

/** The magnitude at frequency of a Hann-windowed signal, scaled so that a sine of
    amplitude 1 at that frequency reads 1. */
double magnitudeAt (const std::vector<float>& signal, double frequency)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const auto n = signal.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) n);
        sum += (double) signal[i] * window * std::polar (1.0, -2.0 * std::numbers::pi * frequency * (double) i / rate);
        windowSum += window;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

class SynthPluginTest : public testing::Test
{
protected:
    // The build folder is created up front so that build can write its shared object into it, even
    // on a fresh projects folder.
    SynthPluginTest() { fs::create_directories (buildFolder); }

    // Compiles a fixture source into name.so in the build folder, always adding -O1 after the
    // caller's flags. The ASSERT_EQ on the compiler's exit code only returns from this helper, so
    // each test follows with its own ASSERT_TRUE on isLoaded.
    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        flags.push_back ("-O1");
        const auto result = TestSupport::buildSound ({ { fixture (source) }, {}, flags, buildFolder / (name + ".so") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    static void prepare (Engine::SynthPlugin& synth)
    {
        // The three voice channels passed to prepareVoices match the three-channel buffer that
        // play renders the voices into.
        synth.setSampleRate ((float) rate);
        synth.prepareVoices (blockSize, 3);
    }

    /** Plays numSamples through the voices and the synth object, in host blocks, with the
        events at their samples; returns the left channel (and checks the right is equal). */
    static std::vector<float> play (Engine::SynthPlugin& synth, int numSamples,
                                    std::vector<std::pair<int, juce::MidiMessage>> events = {})
    {
        // Each block's left samples are appended here, so the result holds exactly numSamples
        // values.
        std::vector<float> left;
        juce::AudioBuffer<float> voices (3, blockSize);
        std::vector<float> out[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        // A third output buffer for the synth object's process; its contents are never read.
        std::vector<float> spare (blockSize);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be short: 24000 samples give 46 full blocks (23552 samples) and
            // then one of 448.
            const int n = std::min (blockSize, numSamples - start);
            // Events are moved to block-relative offsets. An event at sample 4800 falls in the
            // block starting at 4608, at offset 192; one exactly at a block's end goes to the next
            // block.
            juce::MidiBuffer midi;
            for (auto& [at, message] : events)
                if (at >= start && at < start + n)
                    midi.addEvent (message, at - start);

            // The buffer is cleared so that each block starts from silence rather than from the
            // previous block's samples.
            voices.clear();
            synth.renderNextBlock (voices, midi, 0, n);
            // Only the first two voice channels feed the synth object.
            const float* inputs[] = { voices.getReadPointer (0), voices.getReadPointer (1) };
            float* outputs[] = { out[0].data(), out[1].data(), spare.data() };
            // When process answers false, every voice on every MIDI channel (channel 0) is stopped
            // at once, with no tail-off.
            if (! synth.process (inputs, outputs, n))
                synth.allNotesOff (0, false);

            for (int i = 0; i < n; ++i)
            {
                // The synth object must write the same samples to both outputs, so only the left
                // channel is kept.
                EXPECT_EQ (out[0][(size_t) i], out[1][(size_t) i]);
                left.push_back (out[0][(size_t) i]);
            }
        }
        return left;
    }

    static int fixtureCount (Engine::SynthPlugin& synth, const char* what)
    {
        // Looks up a counting function that the fixture exports from the loaded library, through
        // the handle in the synth's status.
        auto* count = reinterpret_cast<int (*) (const char*)> (::dlsym (synth.getStatus().library, "fixtureCount"));
        // -100 stands for an absent symbol, so a missing export fails the count comparison instead
        // of calling through a null pointer.
        return count != nullptr ? count (what) : -100;
    }

    static int countActive (Engine::SynthPlugin& synth)
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    static float peak (const std::vector<float>& signal, size_t from, size_t to)
    {
        // The end of the range is clamped to the signal's length. An empty range reads 0, which
        // the tests use to prove silence.
        float result = 0.0f;
        for (size_t i = from; i < std::min (to, signal.size()); ++i)
            result = std::max (result, std::abs (signal[i]));
        return result;
    }

    // Declared before buildFolder, because members initialise in declaration order; the empty user
    // folders are therefore already in place when the build folder is looked up.
    EmptyUserFolders userFolders;
    const fs::path buildFolder = Engine::MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
};

TEST_F (SynthPluginTest, WithoutAMiniPluginAHeldNoteIsASineAtItsPitchWithItsVelocityAsAmplitude)
{
    // No plug-in is built in this test, so the synth has nothing to load and uses its built-in
    // tone.
    Engine::SynthPlugin synth;
    ASSERT_FALSE (synth.isLoaded());
    prepare (synth);

    // Note 69 is A4 at 440 Hz; notes 81 and 57 are an octave above and below it.
    for (const auto& [note, frequency] : { std::pair { 69, 440.0 }, std::pair { 81, 880.0 }, std::pair { 57, 220.0 } })
    {
        SCOPED_TRACE (note);
        // One second at velocity 0.5 should give a sine of amplitude 0.5, both in the spectrum and
        // at its peak.
        const auto out = play (synth, (int) rate, { { 0, juce::MidiMessage::noteOn (1, note, 0.5f) } });
        EXPECT_NEAR (magnitudeAt (out, frequency), 0.5, 0.01);
        EXPECT_NEAR (peak (out, 0, out.size()), 0.5f, 0.01f);
        // One block with a note-off frees the voice, so the next note starts on an idle synth.
        play (synth, blockSize, { { 0, juce::MidiMessage::noteOff (1, note) } });
    }
}

TEST_F (SynthPluginTest, AChordOfTheKnownSynthShowsItsThreeFundamentalsAndNothingBetween)
{
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    EXPECT_EQ (synth.getStatusCode(), 0);
    prepare (synth);

    // The notes start 100 samples apart; at one second of signal the stagger barely changes each
    // measured magnitude.
    const auto out = play (synth, (int) rate,
                           { { 0, juce::MidiMessage::noteOn (1, 60, 0.25f) },
                             { 100, juce::MidiMessage::noteOn (1, 64, 0.25f) },
                             { 200, juce::MidiMessage::noteOn (1, 67, 0.25f) } });

    // C4, E4 and G4 of equal temperament at A4 = 440 Hz.
    for (const double fundamental : { 261.6256, 329.6276, 391.9954 })
        EXPECT_NEAR (magnitudeAt (out, fundamental), 0.25, 0.01) << fundamental;
    // These probes lie between and around the fundamentals. They include 523.25 Hz, C4's octave,
    // so a second harmonic would also show.
    for (const double between : { 220.0, 295.0, 360.0, 440.0, 523.25 })
        EXPECT_LT (magnitudeAt (out, between), 0.005) << between;
}

TEST_F (SynthPluginTest, AReleasedVoicePlaysUntilItsProcessAnswersFalseAndThenFallsSilent)
{
    // The fixture's release lasts 4800 samples, 0.1 second, after the note-off at sample 4800, so
    // it ends near sample 9600.
    build ("MySynth", "KnownSynth.cpp", { "-DRELEASE_SAMPLES=4800" });
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    prepare (synth);

    const auto out = play (
        synth, 24000, { { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) }, { 4800, juce::MidiMessage::noteOff (1, 69) } });

    EXPECT_GT (peak (out, 4800, 5800), 0.7f) << "the release begins at full level";
    EXPECT_GT (peak (out, 8600, 9600), 0.0f) << "and still sounds near its end";
    EXPECT_EQ (peak (out, 9700, out.size()), 0.0f) << "after which the voice ended";

    int active = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    EXPECT_EQ (active, 0);
}

TEST_F (SynthPluginTest, AThirtyThirdNoteStealsAVoiceFromTheOldestButTheLowest)
{
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    prepare (synth);

    std::vector<std::pair<int, juce::MidiMessage>> notes;
    // Thirty-three notes, 40 to 72, start 64 samples apart; the play call adds one block after the
    // last onset.
    for (int i = 0; i < 33; ++i)
        notes.push_back ({ i * 64, juce::MidiMessage::noteOn (1, 40 + i, 0.1f) });
    play (synth, 33 * 64 + blockSize, notes);

    std::set<int> playing;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            playing.insert (synth.getVoice (i)->getCurrentlyPlayingNote());

    EXPECT_EQ (playing.size(), 32u);
    EXPECT_TRUE (playing.contains (40 + 32)) << "the last note sounds";
    // JUCE keeps the lowest note: the oldest of the others gives up its voice.
    EXPECT_TRUE (playing.contains (40));
    EXPECT_FALSE (playing.contains (41));
}

TEST_F (SynthPluginTest, PitchWheelAndControllersReachAllThirtyTwoVoicesEvenWithNoNoteSounding)
{
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());

    // These are sent without prepare and with no note held.
    synth.sendPitchWheel (12000);
    synth.sendController (1, 64);
    synth.sendController (74, 10);

    // One pitch-wheel call reaches each of the 32 voices. Two controllers across 32 voices give 64
    // controller calls.
    EXPECT_EQ (fixtureCount (synth, "pitchWheel"), 32);
    EXPECT_EQ (fixtureCount (synth, "controller"), 64);
}

TEST_F (SynthPluginTest, WhileAttachedTheWheelsReachOnlySoundingVoicesAndAStopThatFindsNoRoomEndsItsVoice)
{
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    prepare (synth);
    // The shared state records the events that the attached synth reports.
    Debug::SharedMemory<Debug::State> shared;
    ASSERT_TRUE (shared.create());
    synth.attach (&shared);
    auto& state = *shared.get();

    synth.noteOn (1, 60, 0.5f);
    synth.sendPitchWheel (9000);
    synth.sendController (1, 20);
    EXPECT_EQ (state.getEventCount(), 3) << "the start, then a wheel and a controller for the one sounding voice";

    // Filling the log to maxEvents leaves no room for the stop that follows.
    for (int i = 0; i < Debug::maxEvents; ++i)
        synth.sendPitchWheel (8192);
    ASSERT_EQ (state.getEventCount(), Debug::maxEvents);
    synth.noteOff (1, 60, 0.0f, true);
    EXPECT_EQ (countActive (synth), 0) << "no harness hears of the stop, so the voice ended at once";

    // The shared memory is declared after the synth, so it is destroyed first; detaching here
    // keeps the synth from holding a pointer to it.
    synth.attach (nullptr);
}

TEST_F (SynthPluginTest, ALoadEndsTheNotesTheVoicesHeld)
{
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    prepare (synth);
    play (synth, blockSize, { { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) } });
    ASSERT_EQ (countActive (synth), 1);

    ASSERT_TRUE (synth.load (nullptr, true));
    // The voice that was sounding is ended by the load, and the next block is pure silence.
    EXPECT_EQ (countActive (synth), 0) << "the new synth never started a note";
    EXPECT_EQ (peak (play (synth, blockSize), 0, blockSize), 0.0f);
}

TEST_F (SynthPluginTest, TheWindowIsToldOfTheSynthsPictureUntilItIsUnloaded)
{
    build ("MySynth", "KnownSynth.cpp", { "-DBACKGROUND=\"aGVsbG8=\"" });
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());

    // These load facts are what the window is told: whether a synth is loaded, whether it is a
    // debug build, and its background picture.
    const auto facts = synth.describeLoad();
    EXPECT_TRUE (facts.loaded);
    EXPECT_FALSE (facts.debugBuild);
    EXPECT_EQ (facts.background.toString(), "hello");

    synth.unload();
    EXPECT_FALSE (synth.describeLoad().loaded);
    // After unload the facts are reset: nothing is loaded and there is no picture.
    EXPECT_TRUE (synth.describeLoad().background.isEmpty());
}

TEST_F (SynthPluginTest, TheSixteenEmptyWaveFilesStandOnlyWhileTheSynthIsCreated)
{
    const TestSupport::TemporaryArea temporary; // the wave files' names are fixed
    build ("MySynth", "KnownSynth.cpp");
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());

    // The fixture reports one creation and 16 wave files that existed while it ran.
    EXPECT_EQ (fixtureCount (synth, "created"), 1);
    EXPECT_EQ (fixtureCount (synth, "waveFiles"), 16);

    const auto folder = Platform::privateTemporaryFolder();
    ASSERT_TRUE (folder) << folder.error();
    for (int i = 0; i < 16; ++i)
    {
        char name[32];
        // The fixed names Sound00.wav to Sound15.wav; none may remain once creation is over.
        std::snprintf (name, sizeof (name), "Sound%02d.wav", i);
        EXPECT_FALSE (fs::exists (fs::path (folder.value()) / name)) << name;
    }
}

TEST_F (SynthPluginTest, ALinkPlantedInPlaceOfAWaveFileIsNotFollowed)
{
    const TestSupport::TemporaryArea temporary; // the wave files' names are fixed
    build ("MySynth", "KnownSynth.cpp");
    const auto folder = Platform::privateTemporaryFolder();
    ASSERT_TRUE (folder) << folder.error();
    // The link's target lies in the empty home folder, so a write through the link would show in
    // its text.
    const auto target = userFolders.home() / "precious.txt";
    std::ofstream (target) << "kept";
    const auto planted = fs::path (folder.value()) / "Sound03.wav";
    // Any earlier file at that name is removed so the symbolic link can take its place.
    fs::remove (planted);
    fs::create_symlink (target, planted);

    {
        // The synth lives in its own scope, so it is destroyed before the target is checked.
        Engine::SynthPlugin synth;
        EXPECT_TRUE (synth.isLoaded());
        EXPECT_EQ (fixtureCount (synth, "waveFiles"), 16) << "the link itself stands in its place";
    }

    std::ifstream kept (target);
    std::string text;
    kept >> text;
    EXPECT_EQ (text, "kept");
    // Only the link is removed; the target belongs to the empty home folder.
    fs::remove (planted);
}

TEST_F (SynthPluginTest, ASynthWithoutSynthCreateOrOneThatCreatesNothingFailsToLoadWithStatusFour)
{
    // The first build exports only the version, because the flag is given twice; the second also
    // exports the synth. Both must fail to load in the same way.
    for (const char* flag : { "-DWITH_VERSION", "-DWITH_SYNTH" })
    {
        SCOPED_TRACE (flag);
        build ("MySynth", "StubExports.cpp", { "-DWITH_VERSION", flag });
        Engine::SynthPlugin synth;
        EXPECT_FALSE (synth.isLoaded());
        EXPECT_EQ (synth.getStatusCode(), Engine::statusCreateFailed);
        // A reload meets the same library and fails again.
        EXPECT_FALSE (synth.reload());
    }
}

TEST_F (SynthPluginTest, AFaultingNoteHaltsTheSynthWithStatusNineAndTheHostPlaysOn)
{
    build ("MySynth", "KnownSynth.cpp", { "-DFAULT_NOTE=50" });
    // Capture starts before the synth is built, so the crash report written during play is caught.
    testing::internal::CaptureStdout();
    Engine::SynthPlugin synth;
    ASSERT_TRUE (synth.isLoaded());
    prepare (synth);

    // The faulting note starts 10 samples into the block.
    play (synth, blockSize, { { 10, juce::MidiMessage::noteOn (1, 50, 1.0f) } });
    EXPECT_EQ (synth.getStatusCode(), Engine::statusCrashed);
    const auto written = testing::internal::GetCapturedStdout();
    EXPECT_NE (written.find ("Crash in MyNote::onStartNote() function (MySynth)"), std::string::npos) << written;

    // Halted, the synth object passes its input through: the voices' fallback tone (the
    // faulting note's too, until it is stopped).
    const auto out = play (
        synth, (int) rate / 2,
        { { 0, juce::MidiMessage::allNotesOff (1) }, { 0, juce::MidiMessage::noteOn (1, 69, 0.5f) } });
    // Once the fault stops the synth, the built-in tone plays note 69 at velocity 0.5.
    EXPECT_NEAR (peak (out, 0, out.size()), 0.5f, 0.01f);
}
} // namespace
