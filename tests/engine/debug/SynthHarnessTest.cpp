// A synth hosted by the real debug harness (the driver's "-host" mode, without the line
// debugger): the synth host attached to the harness's block plays the same MIDI to the same
// output as a synth host that runs the library in its own process.
#include "engine/hosts/SynthPlugin.h"
#include "platform/ChildProcess.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// A block lasts as long as the host waits for the harness's answer: eight seconds at the
// lowest rate the harness takes, so that a harness under ThreadSanitizer on a loaded machine
// still answers every block in time (a missed block passes through and fails the comparison).
constexpr float rate = 1000.0f;
constexpr int blockSize = 8000;

bool waitForText (Platform::ChildProcess& process, const std::string& text, std::string& seen)
{
    char buffer[1024];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (seen.find (text) == std::string::npos)
    {
        if (std::chrono::steady_clock::now() > deadline || ! process.isRunning())
            return false;
        const int count = process.readProcessOutput (buffer, (int) sizeof (buffer), true);
        if (count > 0)
            seen.append (buffer, (std::size_t) count);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** One host block of the synth path: the voices, then the synth object's process. */
std::vector<float> playBlock (Engine::SynthPlugin& synth, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> voices (3, blockSize);
    voices.clear();
    synth.renderNextBlock (voices, midi, 0, blockSize);
    std::vector<float> left (blockSize), right (blockSize), spare (blockSize);
    const float* inputs[] = { voices.getReadPointer (0), voices.getReadPointer (1) };
    float* outputs[] = { left.data(), right.data(), spare.data() };
    if (! synth.process (inputs, outputs, blockSize))
        synth.allNotesOff (0, false);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

int countSounding (Engine::SynthPlugin& synth)
{
    int sounding = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return sounding;
}

/** A known synth built with the given release, hosted by a real harness, and the same
    library loaded in this process. */
struct HostedPair
{
    explicit HostedPair (const std::string& releaseFlag)
    {
        build.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "KnownSynth.cpp" };
        build.extraFlags = { "-O1", releaseFlag };
        build.output = folder.path() / "Known.so";
        const auto built = TestSupport::buildSound (build);
        EXPECT_EQ (built.exitCode, 0) << built.output;
        if (built.exitCode != 0 || ! shared.create())
            return;

        const std::string driver = VEMRA_DRIVER_PROGRAM;
        if (! harness.startArguments ({ driver, "-host", build.output.string(), shared.getName(), "1000" }))
            return;
        std::string seen;
        if (! waitForText (harness, "Debugging: ", seen))
        {
            ADD_FAILURE() << seen;
            return;
        }

        for (auto* synth : { &attached, &inProcess })
        {
            if (! synth->load (build.output.c_str(), true))
                return;
            synth->setSampleRate (rate);
            synth->prepareVoices (blockSize, 3);
        }
        attached.attach (&shared);
        ready = true;
    }

    ~HostedPair()
    {
        attached.attach (nullptr);
        harness.kill();
    }

    /** Plays a block into both and expects the same output of each. */
    void expectSameBlock (const juce::MidiBuffer& midi)
    {
        const auto expected = playBlock (inProcess, midi);
        const auto got = playBlock (attached, midi);
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR (got[i], expected[i], 1.0e-5f) << "sample " << i;
    }

    EmptyUserFolders freshHome;
    TestSupport::TemporaryFolder folder;
    TestSupport::SoundBuild build;
    Debug::SharedMemory<Debug::State> shared;
    Platform::ChildProcess harness;
    Engine::SynthPlugin attached, inProcess;
    bool ready = false;
};

TEST (SynthHarness, AnAttachedSynthPlaysTheSameMidiToTheSameOutputAsOneInProcess)
{
    HostedPair pair ("-DRELEASE_SAMPLES=300");
    ASSERT_TRUE (pair.ready);

    // A chord, a pitch wheel and a controller, one note released, then all of them.
    std::vector<juce::MidiBuffer> blocks (5);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.3f), 10);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 64, 0.3f), 500);
    blocks[1].addEvent (juce::MidiMessage::noteOn (2, 67, 0.2f), 0);
    blocks[1].addEvent (juce::MidiMessage::pitchWheel (1, 9000), 700);
    blocks[1].addEvent (juce::MidiMessage::controllerEvent (1, 1, 50), 900);
    blocks[2].addEvent (juce::MidiMessage::noteOff (1, 60), 1200);
    blocks[3].addEvent (juce::MidiMessage::allNotesOff (1), 100);
    blocks[3].addEvent (juce::MidiMessage::allNotesOff (2), 100);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        pair.expectSameBlock (blocks[b]);
    }

    EXPECT_EQ (countSounding (pair.attached), 0) << "the harness ended every voice it released";
}

TEST (SynthHarness, ANoteWithoutAReleaseEndsItsAttachedVoiceWhenItStops)
{
    HostedPair pair ("-DRELEASE_SAMPLES=0");
    ASSERT_TRUE (pair.ready);

    std::vector<juce::MidiBuffer> blocks (3);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.3f), 10);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 64, 0.3f), 20);
    blocks[1].addEvent (juce::MidiMessage::noteOff (1, 60), 100);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        pair.expectSameBlock (blocks[b]);
    }

    EXPECT_EQ (countSounding (pair.inProcess), 1);
    EXPECT_EQ (countSounding (pair.attached), 1) << "the stopped note's voice ended, the held one sounds";
}

TEST (SynthHarness, AVoiceStoppedAndStartedAgainInOneBlockKeepsItsNewNote)
{
    struct Case
    {
        const char* what;
        juce::MidiBuffer first, second;
        bool resetBeforeSecond;
        int sounding;
    };

    std::vector<Case> cases (2);
    cases[0].what = "the voices reset, then a note";
    cases[0].first.addEvent (juce::MidiMessage::noteOn (1, 60, 0.3f), 10);
    cases[0].second.addEvent (juce::MidiMessage::noteOn (1, 64, 0.3f), 0);
    cases[0].resetBeforeSecond = true;
    cases[0].sounding = 1;

    cases[1].what = "a 33rd note steals a voice";
    for (int note = 36; note < 68; ++note)
        cases[1].first.addEvent (juce::MidiMessage::noteOn (1, note, 0.02f), 0);
    cases[1].second.addEvent (juce::MidiMessage::noteOn (1, 70, 0.02f), 100);
    cases[1].resetBeforeSecond = false;
    cases[1].sounding = 32;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedPair pair ("-DRELEASE_SAMPLES=0");
        ASSERT_TRUE (pair.ready);

        pair.expectSameBlock (c.first);
        if (c.resetBeforeSecond)
            for (auto* synth : { &pair.attached, &pair.inProcess })
                synth->resetVoices();
        pair.expectSameBlock (c.second);
        pair.expectSameBlock ({});

        EXPECT_EQ (countSounding (pair.inProcess), c.sounding);
        EXPECT_EQ (countSounding (pair.attached), c.sounding)
            << "the harness's answer for the stopped note ended the new one";
    }
}
} // namespace
