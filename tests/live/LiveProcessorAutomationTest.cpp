// A host automating a live sound through the processor: a real session, described from its
// workspace's session.json as after a connect, attached to a real processor. The host's
// parameters and programs are the session's controls and presets, a value it sets lands in
// the control's range, and its audio thread sets values while another thread holds the
// session's lock without waiting for it and without allocating.
#include "engine/processor/PluginAudioProcessor.h"
#include "live/BelmorTarpo.h"
#include "support/AllocationCounter.h"
#include "support/Eventually.h"
#include "support/Sanitizers.h"
#include "support/TemporaryFolder.h"

#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

#if VEMRA_TEST_ADDRESS_SANITIZER || VEMRA_TEST_THREAD_SANITIZER
// The counting allocator replaces malloc, which a sanitizer owns: there the tests check the
// lock and the values, and the sanitizer what the threads share.
struct AudioThreadAllocations
{
    int count() const noexcept { return 0; }
};
#else
/** Counts the allocations of the thread that makes it, from then on. */
struct AudioThreadAllocations
{
    AudioThreadAllocations() noexcept { TestSupport::resetAllocationCount(); }
    int count() const noexcept { return TestSupport::countedAllocations(); }

    const TestSupport::CountedAllocations counted;
};
#endif

/** A control of the session's metadata; input false unless it is the sound's input. */
std::string control (const std::string& name, double low, double high, double initial, bool input = false)
{
    return "{\"name\": \"" + name + "\", \"type\": 0, \"min\": " + std::to_string (low)
        + ", \"max\": " + std::to_string (high) + ", \"initial\": " + std::to_string (initial)
        + ", \"input\": " + (input ? "true" : "false") + "}";
}

/** Drive 0..10, Tone -1..1, Flat (an empty range) and Level (an input), and the presets. */
std::string sessionRecord (int presetCount)
{
    std::string presets;
    for (int i = 0; i < presetCount; ++i)
        presets += (i > 0 ? ", " : "") + std::string ("{\"name\": \"Preset ") + std::to_string (i) + "\"}";
    return "{\"phase\": \"installed\", \"metadata\": {\"controls\": [" + control ("Drive", 0.0, 10.0, 2.5) + ", "
        + control ("Tone", -1.0, 1.0, 0.0) + ", " + control ("Flat", 3.0, 3.0, 3.0) + ", "
        + control ("Level", 0.0, 1.0, 0.5, true) + "], \"presets\": [" + presets + "]}}";
}

/** A processor with a session attached whose workspace's session.json describes the controls
    and presetCount presets, as the session reads it once connected. */
struct AttachedSession
{
    explicit AttachedSession (int presetCount)
    {
        workspace.write ("session.json", sessionRecord (presetCount));
        session->setWorkspace (juce::File (juce::String (workspace.path().string())));
        session->loadSessionMetadata (false);
        processor.setRateAndBufferSizeDetails (48000.0, 128);
        processor.prepareToPlay (48000.0, 128);
        processor.setLiveSession (session);
    }

    ~AttachedSession() { processor.setLiveSession (nullptr); }

    const juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::TemporaryHome home;
    TestSupport::TemporaryFolder workspace { "live-automation" };
    // No tool runs: the session is never connected, so it has nothing to restore.
    std::shared_ptr<BelmorTarpo> session = std::make_shared<BelmorTarpo> (juce::File ("/nonexistent/vemra_tarpo"));
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect };
};
} // namespace

TEST (LiveProcessorAutomation, TheHostSeesTheSessionsControlsAndPresetsAndItsValuesLandInTheControlsRanges)
{
    AttachedSession live (3);
    auto& p = live.processor;
    auto& s = *live.session;

    ASSERT_EQ (p.getNumParameters(), 4);
    EXPECT_EQ (p.getParameterName (0), "Drive");
    EXPECT_EQ (p.getParameterName (3), "Level");
    EXPECT_EQ (p.getParameterName (4), "");
    EXPECT_EQ (p.getNumPrograms(), 3);
    EXPECT_EQ (p.getProgramName (2), "Preset 2");
    EXPECT_EQ (p.getProgramName (3), "");

    // The initial values, normalised: (value - min) / (max - min), 0 for an empty range.
    EXPECT_FLOAT_EQ (p.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (p.getParameter (1), 0.5f);
    EXPECT_FLOAT_EQ (p.getParameter (2), 0.0f);
    EXPECT_FLOAT_EQ (p.getParameter (3), 0.5f);
    EXPECT_EQ (p.getParameterText (0), "0.25");

    // What the host sets, and the value the control then holds in its own range.
    struct Setting
    {
        int index;
        float normalised, value, shown;
    };
    for (const auto& [index, normalised, value, shown] :
         { Setting { 0, 0.3f, 3.0f, 0.3f }, Setting { 1, 0.25f, -0.5f, 0.25f }, Setting { 1, 1.5f, 1.0f, 1.0f },
           Setting { 0, -4.0f, 0.0f, 0.0f }, Setting { 2, 0.7f, 3.0f, 0.0f } })
    {
        p.setParameter (index, normalised);
        EXPECT_FLOAT_EQ (s.getControlValue (index), value) << index << " set to " << normalised;
        EXPECT_NEAR (p.getParameter (index), shown, 1e-6f) << index << " set to " << normalised;
    }

    // Not a number, an input and indexes outside the controls change nothing.
    p.setParameter (1, std::nanf (""));
    EXPECT_FLOAT_EQ (s.getControlValue (1), 1.0f);
    p.setParameter (3, 1.0f);
    EXPECT_FLOAT_EQ (s.getControlValue (3), 0.5f) << "the sound's input is the host's to drive, not a parameter's";
    p.setParameter (4, 1.0f);
    p.setParameter (-1, 1.0f);
    EXPECT_EQ (p.getParameter (4), 0.0f);

    // The saved state names the live values by the live controls.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto element = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_DOUBLE_EQ (element->getDoubleAttribute ("Tone", -1.0), 1.0);
    EXPECT_TRUE (element->hasAttribute ("Drive"));
}

namespace
{
// The thread that holds the session's lock stands still where a signal finds it: inside the
// lock or out of it.
std::atomic<bool> holdStill { false };
std::atomic<bool> standingStill { false };

void standStill (int)
{
    const int savedErrno = errno;
    standingStill.store (true);
    while (holdStill.load())
    {
        const timespec pause { 0, 100000 };
        ::nanosleep (&pause, nullptr);
    }
    standingStill.store (false);
    errno = savedErrno;
}
} // namespace

TEST (LiveProcessorAutomation,
      TheAudioThreadSetsValuesWithoutWaitingWhileAnotherThreadHoldsTheSessionsLockAndAllocatesNothing)
{
    // Enough presets that each list of their names takes a while to make under the lock.
    AttachedSession live (20000);
    auto& p = live.processor;
    auto& s = *live.session;

    struct sigaction action
    {
    }, previous {};
    action.sa_handler = standStill;
    sigemptyset (&action.sa_mask);
    ASSERT_EQ (::sigaction (SIGUSR1, &action, &previous), 0);

    // The window's thread, reading the preset names over and over: each read holds the lock.
    std::atomic<bool> done { false };
    std::atomic<int> lists { 0 };
    std::thread holder ([&] {
        while (! done)
            if (s.getLivePresetNames().size() == 20000)
                ++lists;
    });
    // Another reader of the lock: while it cannot finish, the holder stands still inside it.
    std::atomic<int> probesAsked { 0 }, probesDone { 0 };
    std::thread prober ([&] {
        while (! done)
            if (probesAsked.load() > probesDone.load())
            {
                (void) s.getControlSchema();
                ++probesDone;
            }
            else
                std::this_thread::sleep_for (1ms);
    });
    // The host's audio thread: each block sets every control and plays, every fourth also
    // chooses a program.
    std::atomic<int> playsAsked { 0 }, playsDone { 0 }, allocations { -1 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        const AudioThreadAllocations counted;
        while (! done)
        {
            if (playsAsked.load() == playsDone.load())
            {
                std::this_thread::sleep_for (1ms);
                continue;
            }
            for (int block = 0; block < 256; ++block)
            {
                for (int index = 0; index < 4; ++index)
                    p.setParameter (index, (float) ((block + index) % 64) / 64.0f);
                if (block % 4 == 0)
                    p.setCurrentProgram (block % 7);
                p.processBlock (buffer, midi);
            }
            ++playsDone;
        }
        allocations = counted.count();
    });

    ASSERT_TRUE (TestSupport::eventually ([&] { return lists.load() > 0; }));

    // The holder is stopped until it stands still inside the lock (the probe then cannot
    // finish), and the audio thread plays meanwhile.
    bool playedWhileHeld = false, playedInTime = true;
    for (int attempt = 0; attempt < 200 && ! playedWhileHeld && playedInTime; ++attempt)
    {
        holdStill = true;
        ::pthread_kill (holder.native_handle(), SIGUSR1);
        ASSERT_TRUE (TestSupport::eventually ([&] { return standingStill.load(); }));
        const int probe = ++probesAsked;
        std::this_thread::sleep_for (20ms);
        if (probesDone.load() < probe)
        {
            const int play = ++playsAsked;
            playedInTime = TestSupport::eventually ([&] { return playsDone.load() >= play; }, 30s);
            playedWhileHeld = playedInTime && probesDone.load() < probe;
        }
        holdStill = false;
        ASSERT_TRUE (TestSupport::eventually ([&] { return ! standingStill.load() && probesDone.load() >= probe; }));
    }
    // A play the lock held up ends once the holder goes on.
    ASSERT_TRUE (TestSupport::eventually ([&] { return playsDone.load() == playsAsked.load(); }));

    done = true;
    holder.join();
    prober.join();
    audio.join();
    ::sigaction (SIGUSR1, &previous, nullptr);

    EXPECT_TRUE (playedInTime) << "the audio thread waited for the session's lock";
    EXPECT_EQ (allocations.load(), 0);
    ASSERT_TRUE (playedWhileHeld) << "the holder never stood still inside the lock";

    // The last block's values show, on the host's side and in the controls' ranges.
    EXPECT_NEAR (p.getParameter (0), 63.0f / 64.0f, 1e-6f);
    EXPECT_NEAR (p.getParameter (1), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (s.getControlValue (0), 10.0f * 63.0f / 64.0f);
    EXPECT_FLOAT_EQ (s.getControlValue (1), -1.0f);
    EXPECT_FLOAT_EQ (s.getControlValue (3), 0.5f) << "an input stays as it was";
    EXPECT_EQ (p.getCurrentProgram(), 252 % 7);
}
