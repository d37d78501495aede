// Counts heap allocations made by the block path with the counting allocator that this
// program links (support/AllocationCounter).
#include "BlockPathFixture.h"
#include "SoundPluginFixture.h"
#include "UserWithMyEffect.h"
#include "UserWithMySynth.h"

#include "engine/hosts/EffectPlugin.h"

#include "platform/CrashGuard.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <functional>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
using CountedScope = TestSupport::CountedAllocations;

/** Blocks of every size a host may pass: one frame, the common ones, one more than the
    prepared size, several times it, and an odd few. */
std::vector<juce::AudioBuffer<float>> blocksOfEverySize()
{
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int size : { 1, 64, 512, 513, 1500, 8192, 3 })
        blocks.push_back (BlockPathFixture::signal (0, size));
    return blocks;
}
} // namespace

// The counter is only as good as the forms of allocation it sees: each form a realtime
// path might use (plain, array, aligned for SIMD, C's aligned calls) counts once.
TEST (AudioThreadAllocation, TheCounterSeesEveryFormOfAllocation)
{
    struct alignas (64) Wide
    {
        float lanes[16];
    };

    // Stored through a volatile pointer so the compiler cannot drop an allocation that is
    // freed at once.
    static void* volatile seen = nullptr;
    const std::pair<const char*, std::function<void()>> forms[] {
        { "new",
          [] {
        auto* p = new int (1);
        seen = p;
        delete p;
         } },
        { "new[]",
          [] {
        auto* p = new int[4];
        seen = p;
        delete[] p;
         } },
        { "nothrow new",
          [] {
        auto* p = new (std::nothrow) int (1);
        seen = p;
        delete p;
         } },
        { "aligned new",
          [] {
        auto* p = new Wide();
        seen = p;
        delete p;
         } },
        { "aligned new[]",
          [] {
        auto* p = new Wide[2];
        seen = p;
        delete[] p;
         } },
        { "malloc",
          [] {
        seen = std::malloc (16);
        std::free (seen);
         } },
        { "calloc",
          [] {
        seen = std::calloc (4, 4);
        std::free (seen);
         } },
        { "aligned_alloc",
          [] {
        seen = std::aligned_alloc (64, 128);
        std::free (seen);
         } },
        { "posix_memalign",
          [] {
        void* p = nullptr;
        if (::posix_memalign (&p, 64, 128) == 0)
            seen = p;
        std::free (p);
         } },
        };

    for (const auto& [what, allocate] : forms)
    {
        SCOPED_TRACE (what);
        TestSupport::resetAllocationCount();
        {
            CountedScope counted;
            allocate();
        }
        EXPECT_EQ (TestSupport::countedAllocations(), 1);
    }
}

TEST (AudioThreadAllocation, AThreadsFirstGuardedCallAllocatesNothing)
{
    Platform::CrashGuard::install(); // as loading a mini-plugin does, on another thread

    int counted = -1;
    std::thread audio ([&] {
        TestSupport::resetAllocationCount();
        Platform::Fault fault;
        {
            CountedScope scope;
            Platform::CrashGuard::call ([] {}, fault);
        }
        counted = TestSupport::countedAllocations();
    });
    audio.join();

    EXPECT_EQ (counted, 0);
}

TEST (AudioThreadAllocation, TheBlockPathAllocatesNothingInAnyModeOrRecorderState)
{
    for (int mode : { (int) Engine::PluginAudioProcessor::modeEffect, (int) Engine::PluginAudioProcessor::modeSound })
    {
        SCOPED_TRACE (mode);
        TestSupport::TemporaryFolder folder;
        BlockPathFixture f;
        f.processor.setMode (mode);
        f.prepare (8000.0, 512);
        f.openEditor();
        f.processor.transportPlaying = true;
        f.processor.liveInput = false;
        f.processor.getAnalysisRing().enabled = true;
        f.host->printEachBlock = "a line the mini-plugin prints on every block\n";
        f.host->plotEachBlock = true;
        ASSERT_TRUE (f.processor.startRecording (juce::File ((folder.path() / "take.wav").string())));

        auto blocks = blocksOfEverySize();
        juce::MidiBuffer midi;

        TestSupport::resetAllocationCount();
        for (int round = 0; round < 4; ++round)
        {
            if (round == 1)
                f.processor.requestImpulse();
            f.processor.setBypassed (round == 3);

            for (auto& block : blocks)
            {
                const CountedScope scope;
                f.processor.processBlock (block, midi);
            }
        }

        EXPECT_EQ (TestSupport::countedAllocations(), 0);
        EXPECT_GT (f.host->processCalls.load(), 0);
        EXPECT_GT (f.processor.getConsoleQueue().getNumPending(), 0);
        f.processor.stopRecording();
    }
}

TEST (AudioThreadAllocation, TheBlockPathAroundARealEffectAllocatesNothing)
{
    UserWithMyEffect user;
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    BlockPathFixture f { BlockPathFixture::RealHost {} };
    ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
    f.prepare (48000.0, 512);
    f.openEditor();
    f.processor.getAnalysisRing().enabled = true;

    auto blocks = blocksOfEverySize();
    juce::MidiBuffer midi;

    // The mini-plugin's first print on a thread makes glibc allocate that module's
    // thread-local block (the console's last-appended text); a host's audio thread pays
    // that once, in the mini-plugin, so one block runs before counting starts.
    auto first = BlockPathFixture::signal (0, 64);
    f.processor.processBlock (first, midi);

    TestSupport::resetAllocationCount();
    for (int round = 0; round < 3; ++round)
        for (auto& block : blocks)
        {
            const CountedScope scope;
            f.processor.processBlock (block, midi);
        }

    EXPECT_EQ (TestSupport::countedAllocations(), 0);
    EXPECT_GT (f.processor.getConsoleQueue().getNumPending(), 0) << "the mini-plugin's text arrived";
}

// The instrument with a real synth: 32 voices sounding, a 33rd note stealing, pitch wheel,
// controllers and the demo song, in blocks of every size.
TEST (AudioThreadAllocation, TheInstrumentWithThirtyTwoSoundingVoicesAndMidiAllocatesNothing)
{
    UserWithMySynth user;
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    juce::ScopedJuceInitialiser_GUI juce;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeInstrument);
    ASSERT_TRUE (processor.getPlugin()->isLoaded());
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.getAnalysisRing().enabled = true;
    processor.transportPlaying = true;

    auto blocks = blocksOfEverySize();
    juce::MidiBuffer chord, changes, stealing;
    for (int i = 0; i < 32; ++i)
        chord.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 40 + i, 0.02f), i % 2);
    changes.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 0);
    changes.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
    changes.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 0);
    stealing.addEvent (juce::MidiMessage::noteOn (3, 90, 0.1f), 0);
    stealing.addEvent (juce::MidiMessage::noteOff (1, 40), 0);

    auto first = BlockPathFixture::signal (0, 64);
    processor.processBlock (first, chord);

    TestSupport::resetAllocationCount();
    for (auto* midi : { &changes, &stealing, &chord, &changes })
        for (auto& block : blocks)
        {
            auto events = *midi;
            const CountedScope scope;
            processor.processBlock (block, events);
        }

    EXPECT_EQ (TestSupport::countedAllocations(), 0);
}

// A window that takes the graph after every block (its timer's work, not counted) makes every
// block copy the sound's graph into the mailbox: the copy, and the post, allocate nothing.
TEST (AudioThreadAllocation, ARealEffectThatRedrawsItsGraphInEveryBlockForAWindowThatTakesItAllocatesNothing)
{
    const std::pair<const char*, std::vector<std::string>> effects[] = {
        { "a point added in every block", {} },
        { "four full series marked changed in every block", { "-DBLOCKPATH_FULL_GRAPH" } },
    };

    for (const auto& [what, flags] : effects)
    {
        SCOPED_TRACE (what);
        UserWithMyEffect user (flags);
        ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
        BlockPathFixture f { BlockPathFixture::RealHost {} };
        ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
        f.prepare (48000.0, 512);
        auto& editor = f.openEditor();
        auto& mailbox = f.processor.getGraphMailbox();

        auto blocks = blocksOfEverySize();
        juce::MidiBuffer midi;

        // The mini-plugin's first print on a thread allocates that module's thread-local
        // block once (see above).
        auto first = BlockPathFixture::signal (0, 64);
        f.processor.processBlock (first, midi);
        editor.takeGraph();

        const auto postsBefore = mailbox.getPostCount();
        int played = 0;
        TestSupport::resetAllocationCount();
        for (int round = 0; round < 3; ++round)
            for (auto& block : blocks)
            {
                {
                    const CountedScope scope;
                    f.processor.processBlock (block, midi);
                }
                ++played;
                ASSERT_TRUE (editor.takeGraph()) << "block " << played;
            }

        EXPECT_EQ (TestSupport::countedAllocations(), 0);
        EXPECT_EQ (mailbox.getPostCount() - postsBefore, (std::uint64_t) played) << "a copy in every block";
    }
}

// A fork of the process after the mailbox's slot was last written (JUCE forks gsettings as
// its desktop starts) leaves the slot's 690 pages write-protected, and a first write to each
// faults: some 10 ms for a first copy of a full graph on the audio thread. The window's
// opening writes them on the message thread instead.
TEST (AudioThreadAllocation, TheFirstCopyOfAFullGraphAfterAForkMeetsNoPageFaultsOnTheAudioThread)
{
    UserWithMyEffect user ({ "-DBLOCKPATH_FULL_GRAPH" });
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    BlockPathFixture f { BlockPathFixture::RealHost {} };
    ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
    f.prepare (48000.0, 64);
    juce::MidiBuffer midi;
    auto block = BlockPathFixture::signal (0, 64);
    f.processor.processBlock (block, midi);

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    ASSERT_GT (child, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    f.openEditor();
    rusage before {}, after {};
    ::getrusage (RUSAGE_THREAD, &before);
    f.processor.processBlock (block, midi);
    ::getrusage (RUSAGE_THREAD, &after);

    EXPECT_EQ (f.processor.getGraphMailbox().getPostCount(), 1u) << "the block copied the graph";
    EXPECT_LT (after.ru_minflt - before.ru_minflt, 64) << "a fault for each page of the slot";
}

// A load hands its exchange to the audio thread, which makes it at the start of a block, as
// the block path calls takeOffer: swapping what the two hold, the host's controls with them,
// allocates nothing, for another mini-plugin as for a reload that keeps the values.
TEST (AudioThreadAllocation, ALoadsExchangeMadeByTheAudioThreadAllocatesNothing)
{
    EmptyUserFolders folders;
    const auto buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
    std::filesystem::create_directories (buildFolder);
    for (const auto& [name, offset] : { std::pair { "MyEffect", "0.0f" }, std::pair { "Other", "1.0f" } })
    {
        const auto built = TestSupport::buildSound (
            { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
              {},
              { "-O1", std::string ("-DOFFSET=") + offset },
              buildFolder / (std::string (name) + ".so") });
        ASSERT_EQ (built.exitCode, 0) << built.output;
    }

    Engine::EffectPlugin effect; // plays MyEffect
    ASSERT_TRUE (effect.isLoaded());
    juce::CriticalSection blockLock;
    std::atomic<bool> loadsDone { false };
    int exchanges = 0;

    TestSupport::resetAllocationCount();
    std::thread audio ([&] {
        while (! loadsDone.load())
        {
            const juce::ScopedLock block (blockLock);
            const CountedScope scope;
            exchanges += effect.takeOffer() ? 1 : 0;
        }
    });

    // Bounds no block misses: each load waits for the audio thread's exchange.
    for (const char* name : { "Other", "Other" })
        EXPECT_TRUE (effect.loadBeside (name, true, { blockLock, 60000.0 }));
    loadsDone = true;
    audio.join();

    EXPECT_EQ (exchanges, 2) << "the audio thread made both exchanges";
    EXPECT_EQ (TestSupport::countedAllocations(), 0);
    EXPECT_EQ (effect.getStatus().getName(), "Other");

    std::vector<float> in (64, 0.25f), left (64), right (64), spare (64);
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { left.data(), right.data(), spare.data() };
    ASSERT_TRUE (effect.process (inputs, outputs, 64));
    EXPECT_FLOAT_EQ (left[10], 0.25f * 0.5f + 1.0f) << "the new one plays";
}

TEST (AudioThreadAllocation, TheCounterSeesAnAllocationInsideTheScope)
{
    TestSupport::resetAllocationCount();
    {
        const CountedScope scope;
        // Through volatile pointers, so the compiler cannot pair up and drop the calls.
        static std::vector<int>* volatile p;
        static void* volatile q;
        p = new std::vector<int> (1000);
        delete p;
        q = std::malloc (10);
        std::free (q);
    }
    EXPECT_EQ (TestSupport::countedAllocations(), 3);
}

TEST (AudioThreadAllocation, APlayingTestSoundOfAnotherRateAllocatesNothing)
{
    struct Case
    {
        const char* sound;
        double hostRate;
        bool loadedBeforePrepare;
    };
    const Case cases[] = {
        { "acousticguitar.wav", 48000.0, false }, // 32 kHz, resampled up
        { "Alma.wav", 44100.0, false },           // 22.05 kHz
        { "sine.wav", 32000.0, false },           // 44.1 kHz, resampled down
        { "sine.wav", 32000.0, true },
        { "constanttone.wav", 44100.0, true }, // the host's own rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.sound) + (c.loadedBeforePrepare ? ", loaded before the host prepared" : ""));
        BlockPathFixture f;
        if (c.loadedBeforePrepare)
        {
            ASSERT_TRUE (f.processor.loadTestSound (c.sound));
        }
        f.prepare (c.hostRate, 512);
        if (! c.loadedBeforePrepare)
        {
            ASSERT_TRUE (f.processor.loadTestSound (c.sound));
        }
        f.processor.getTestTransport().start();

        auto blocks = blocksOfEverySize();
        juce::MidiBuffer midi;

        TestSupport::resetAllocationCount();
        for (int round = 0; round < 3; ++round)
            for (auto& block : blocks)
            {
                const CountedScope scope;
                f.processor.processBlock (block, midi);
            }

        EXPECT_EQ (TestSupport::countedAllocations(), 0);
    }
}

// The Sound host's own suite lives in SoundPluginTest.cpp; these need the counting allocator.
class SoundPluginAllocation : public SoundPluginTest
{};

TEST_F (SoundPluginAllocation, ABlockThatSendsQueuedChangesAllocatesNothing)
{
    auto host = hostWith();
    Block block (256, 0.25f);
    ASSERT_TRUE (block.runThrough (*host));

    for (int i = 0; i < 100; ++i)
        host->setControlValue (3, (float) i, false);
    host->setControlValue (0, 0.5f, false);

    const float* debugAudio = nullptr;
    TestSupport::resetAllocationCount();
    {
        const TestSupport::CountedAllocations scope;
        block.runThrough (*host);
        host->setSampleRate (44100.0f);
        host->getDebugData (&debugAudio, nullptr, nullptr);
    }
    EXPECT_EQ (TestSupport::countedAllocations(), 0);
    EXPECT_EQ (host->getNumQueued(), 0);
}

TEST_F (SoundPluginAllocation,
        ASwitchToSoundModeAfterPrepareCreatesTheSoundAtTheHostRateAndTheBlockPathNeverRecreatesIt)
{
    // A host restoring a state after it prepared the plug-in switches modes in this order.
    fs::copy_file (hostedSound(), buildFolder / "MySound.so");
    juce::ScopedJuceInitialiser_GUI juce;

    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.setMode (Engine::PluginAudioProcessor::modeSound);
    auto* sound = dynamic_cast<Engine::SoundPlugin*> (processor.getPlugin());
    ASSERT_NE (sound, nullptr);
    ASSERT_TRUE (sound->isLoaded());
    EXPECT_FLOAT_EQ (askSound<float> (*sound, "testCreatedRate"), 48000.0f);
    processor.transportPlaying = true;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (double hostRate : { 48000.0, 96000.0 }) // the second: a rate the host set without preparing
    {
        SCOPED_TRACE (hostRate);
        processor.setRateAndBufferSizeDetails (hostRate, 256);
        buffer.clear();
        TestSupport::resetAllocationCount();
        {
            const TestSupport::CountedAllocations scope;
            processor.processBlock (buffer, midi);
        }
        EXPECT_EQ (TestSupport::countedAllocations(), 0);
        EXPECT_FLOAT_EQ (askSound<float> (*sound, "testCreatedRate"), 48000.0f);
        EXPECT_TRUE (sound->isLoaded());
    }
}

// A mini-plugin that faults in every block, played by the processor with no window (so no
// code panel halts it): the blocks allocate and print nothing, the host stops calling it
// after the first fault, and the status call prints the report once.
TEST_F (SoundPluginAllocation, AMiniPluginThatFaultsInEveryBlockIsHaltedByItsHostAndReportedOnceByTheStatusCall)
{
    struct Case
    {
        const char* what;
        int mode;
        fs::path library;
        const char* crashLine;
    };

    const auto effect = buildFolder / "MyEffect.so";
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
          {},
          { "-DCRASH", "-O1" },
          effect });
    ASSERT_EQ (built.exitCode, 0) << built.output;
    fs::copy_file (hostedSound ({ "-DCRASH_ON_BLOCK=1", "-DEVERY_BLOCK_AFTER" }), buildFolder / "MySound.so");

    const Case cases[] = {
        { "effect", Engine::PluginAudioProcessor::modeEffect, effect,
          "Crash in MyEffect::process() function (MyEffect)" },
        { "Sound", Engine::PluginAudioProcessor::modeSound, buildFolder / "MySound.so",
          "Crash in MySound::process() function (MySound)" },
    };

    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        processor.setMode (c.mode);
        processor.transportPlaying = true;
        ASSERT_TRUE (processor.getPlugin()->isLoaded());

        auto* processCalls = reinterpret_cast<int (*)()> (
            ::dlsym (processor.getPlugin()->getStatus().library, "testProcessCalls"));
        ASSERT_NE (processCalls, nullptr);
        const int callsBefore = processCalls();

        const auto pollStatus = [&] (std::string& printed) {
            testing::internal::CaptureStdout();
            const int code = processor.getPluginStatusCode();
            printed = testing::internal::GetCapturedStdout();
            return code;
        };
        const auto timesIn = [] (const std::string& text, const std::string& line) {
            int count = 0;
            for (auto at = text.find (line); at != std::string::npos; at = text.find (line, at + 1))
                ++count;
            return count;
        };

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        TestSupport::resetAllocationCount();
        testing::internal::CaptureStdout();
        for (int i = 0; i < 200; ++i)
        {
            buffer.clear();
            const CountedScope scope;
            processor.processBlock (buffer, midi);
        }
        const auto printedByTheBlocks = testing::internal::GetCapturedStdout();

        EXPECT_EQ (TestSupport::countedAllocations(), 0);
        EXPECT_EQ (printedByTheBlocks, "");
        EXPECT_EQ (processCalls(), callsBefore + 1) << "called by the first block only";

        std::string printed;
        EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
        EXPECT_EQ (timesIn (printed, "Exception 0xc0000005:\n"), 1) << printed;
        EXPECT_EQ (timesIn (printed, c.crashLine), 1) << printed;
        EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
        EXPECT_EQ (printed, "") << "reported once";

        // Cleared, the next block calls it again.
        processor.clearPluginStatus();
        testing::internal::CaptureStdout();
        processor.processBlock (buffer, midi);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ (processCalls(), callsBefore + 2);
        EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
        EXPECT_EQ (timesIn (printed, c.crashLine), 1) << printed;
    }
}
