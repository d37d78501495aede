// The audio side of the debugger exchange against a fake harness in another process:
// blocks, events and control values round-trip through the real shared block; a stalled
// or stopped harness is passed by within the block's time; flags bypass the harness.
#include "FakeHarness.h"
#include "engine/debug/DebugInstance.h"
#include "platform/SharedEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace Debug;
using Clock = std::chrono::steady_clock;
using EngineTests::FakeHarness;

// A host whose controls are a plain array and which records the voices it was told to end.
// beforeHandOver runs as a block's controls are read, just before the block is handed over.
class TestHost : public Instance, public Instance::Host
{
public:
    float getDebugControl (int index) override
    {
        if (index == 0 && beforeHandOver)
            std::exchange (beforeHandOver, nullptr)();

        return controls[(std::size_t) index];
    }
    void setDebugControl (int index, float value) override { controls[(std::size_t) index] = value; }
    void endVoice (int voice) override { endedVoices.push_back (voice); }

    std::array<float, numControls> controls {};
    std::vector<int> endedVoices;
    std::function<void()> beforeHandOver;
};

// Stereo buffers of one block.
struct Buffers
{
    explicit Buffers (int frames) : input (2, std::vector<float> ((std::size_t) frames)), output (input)
    {
        for (int i = 0; i < frames; ++i)
        {
            input[0][(std::size_t) i] = (float) (i % 1000) * 0.001f;
            input[1][(std::size_t) i] = -(float) (i % 500) * 0.002f;
        }
    }

    Instance::AudioBlock block (double sampleRate, EventKind kind = EventKind::process)
    {
        return { inputPointers.data(), outputPointers.data(), (int) input[0].size(), sampleRate, kind };
    }

    std::vector<std::vector<float>> input, output;
    std::array<const float*, 2> inputPointers { input[0].data(), input[1].data() };
    std::array<float*, 2> outputPointers { output[0].data(), output[1].data() };
};

// A sample rate at which a block of this size lasts ten seconds: long enough for a busy
// machine to schedule the harness, short enough to end a broken test.
double patientRate (int frames) { return frames / 10.0; }
constexpr auto patientBlock = std::chrono::seconds (10);

class DebugExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (shared.create());
        host.attach (&shared);
    }

    void TearDown() override { host.attach (nullptr); }

    State& state() { return *shared.get(); }

    bool roundTrip (Buffers& buffers, double sampleRate, EventKind kind = EventKind::process)
    {
        EXPECT_TRUE (host.wait (0));
        const bool result = host.runRoundTrip (buffers.block (sampleRate, kind), host);
        host.release();
        return result;
    }

    SharedMemory<State> shared;
    TestHost host;
};

TEST_F (DebugExchange, BlocksEventsAndControlsRoundTripThroughAHarnessInAnotherProcess)
{
    FakeHarness harness (shared.getName());
    ASSERT_TRUE (harness.isReady());

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE (round);
        constexpr int frames = 512;
        Buffers buffers (frames);
        buffers.input[0][7] = (float) round;
        host.controls[0] = 0.25f * (float) round;

        ASSERT_TRUE (host.appendEvent (makeEvent (EventKind::control, 3, floatWord (0.5f))));
        ASSERT_TRUE (host.appendEvent (makeEvent (EventKind::preset, 7)));

        ASSERT_TRUE (roundTrip (buffers, patientRate (frames)));

        for (std::size_t i = 0; i < frames; ++i)
        {
            ASSERT_FLOAT_EQ (buffers.output[0][i], 2.0f * buffers.input[0][i]) << i;
            ASSERT_FLOAT_EQ (buffers.output[1][i], buffers.input[1][i] + host.controls[0]) << i;
        }

        EXPECT_EQ (host.controls[1], 3.0f);
        EXPECT_EQ (host.controls[2], (float) round) << "each block carries its own number";
        EXPECT_EQ (state().getText(), "1:3 2:7 0:512 ");
        EXPECT_EQ (state().getEventCount(), 0);
        EXPECT_EQ (state().loadFlags() & timedOutFlag, 0u);

        const float* debugAudio = nullptr;
        ASSERT_EQ (state().getDebugAudio (debugAudio), frames);
        EXPECT_FLOAT_EQ (debugAudio[7], -(float) round);
    }
}

TEST_F (DebugExchange, AHostBlockLongerThanASlotGoesThroughInPieces)
{
    FakeHarness harness (shared.getName());
    ASSERT_TRUE (harness.isReady());

    constexpr int frames = 2 * maxFrames + 1000;
    Buffers buffers (frames);
    ASSERT_TRUE (roundTrip (buffers, patientRate (frames)));

    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_FLOAT_EQ (buffers.output[0][i], 2.0f * buffers.input[0][i]) << i;

    EXPECT_EQ (host.controls[2], 3.0f) << "three hand-overs";
    EXPECT_EQ (state().getText(), "0:1000 ") << "the last piece";
}

struct StallCase
{
    const char* name;
    bool stopsAtABreakpoint;
    const char* message;
    bool setsTimedOut;
};

class DebugExchangeWithAStalledHarness : public DebugExchange, public ::testing::WithParamInterface<StallCase>
{};

TEST_P (DebugExchangeWithAStalledHarness, ReturnsWithinTheBlocksTimeAndIgnoresTheLateAnswer)
{
    int resume[2];
    ASSERT_EQ (::pipe (resume), 0);
    const bool stops = GetParam().stopsAtABreakpoint;

    // The first block never gets its answer in time: the harness holds it until the test
    // lets it go, then writes a result that is no longer wanted. In the stopped case the
    // debugger (this process) marks the harness stopped as the block is handed over, as it
    // does when the harness stops at a breakpoint. Later blocks are served as usual. Nothing
    // here waits for the harness to be scheduled, so the outcome does not depend on it.
    FakeHarness harness (shared.getName(), [&] (State& block, std::uint32_t number) {
        if (number != 1)
        {
            EngineTests::doubleTheBlock (block, number);
            return true;
        }

        char byte = 0;
        [[maybe_unused]] const auto got = ::read (resume[0], &byte, 1);
        auto& slot = block.processAudio[block.getProcessAudioIndex()];
        std::fill_n (slot.channels[0], maxFrames, 999.0f);
        block.controls[0] = 999.0f;
        return true;
    });
    ASSERT_TRUE (harness.isReady());

    if (stops)
        host.beforeHandOver = [this] { state().setFlags (stoppedFlag); };

    // A block of 200 ms, well below the 1,000 ms after which a harness counts as hung.
    constexpr int frames = 512;
    constexpr double rate = frames / 0.2;
    const auto budget = std::chrono::milliseconds (200);
    Buffers first (frames);

    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_TRUE (roundTrip (first, rate));
    const auto took = Clock::now() - start;
    const auto printed = testing::internal::GetCapturedStdout();

    // The answer cannot come before the test lets the harness go, after this call: a host
    // that waited for it would never return. So the block's time is the only bound.
    EXPECT_GE (took, budget);
    EXPECT_LT (took, patientBlock) << "the audio thread was held";
    EXPECT_EQ (first.output, first.input) << "passed through";
    EXPECT_EQ (printed, GetParam().message);
    EXPECT_EQ ((state().loadFlags() & timedOutFlag) != 0, GetParam().setsTimedOut);
    EXPECT_EQ (host.controls[0], 0.0f);

    // The late answer arrives (and the debugger's resume clears the stopped flag): the next
    // block is handed over again and gets its own answer, not the late one.
    ASSERT_EQ (::write (resume[1], "g", 1), 1);
    ASSERT_TRUE (
        Platform::SharedEvent (state().processEnd).waitUntilEquals (1, Clock::now() + std::chrono::seconds (20)));
    state().clearFlags (stoppedFlag);

    Buffers second (frames);
    second.input[0][0] = 0.125f;
    ASSERT_TRUE (roundTrip (second, patientRate (frames)));
    EXPECT_FLOAT_EQ (second.output[0][0], 0.25f);
    EXPECT_EQ (host.controls[2], 2.0f);
    EXPECT_EQ (host.controls[0], 0.0f);

    ::close (resume[0]);
    ::close (resume[1]);
}

INSTANTIATE_TEST_SUITE_P (Stalls, DebugExchangeWithAStalledHarness,
                          ::testing::Values (StallCase { "late", false, "", false },
                                             StallCase { "stoppedAtABreakpoint", true, "Process aborted.\n", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DebugExchange, OnlyAHarnessThatAnswersNoBlockForASecondIsMarkedTimedOut)
{
    FakeHarness harness (shared.getName(), [] (State&, std::uint32_t) { return false; });
    ASSERT_TRUE (harness.isReady());

    // Blocks of 100 ms: about the tenth missed one ends a full second after the first began.
    // A loaded machine wakes each block late and so fills the second with fewer blocks, so
    // the bounds are times the test can see: the flag is never set before a second has
    // passed since the first block was handed over, and a block that starts later than a
    // second after the first one returned always sets it.
    constexpr int frames = 512;
    constexpr double rate = frames / 0.1;
    const auto second = std::chrono::seconds (1);
    int blocks = 0;
    std::string printed;
    Clock::time_point firstStarted, firstReturned;

    while (blocks < 20 && (state().loadFlags() & timedOutFlag) == 0)
    {
        Buffers buffers (frames);
        testing::internal::CaptureStdout();
        const auto started = Clock::now();
        EXPECT_TRUE (roundTrip (buffers, rate));
        const auto returned = Clock::now();
        printed += testing::internal::GetCapturedStdout();
        EXPECT_EQ (buffers.output, buffers.input);

        if (blocks++ == 0)
        {
            firstStarted = started;
            firstReturned = returned;
        }

        if ((state().loadFlags() & timedOutFlag) != 0)
            EXPECT_GE (returned - firstStarted, second) << "marked after " << blocks << " blocks";
        else
            EXPECT_LT (started - firstReturned, second) << "not marked after " << blocks << " blocks";
    }

    EXPECT_NE (state().loadFlags() & timedOutFlag, 0u);
    EXPECT_LE (blocks, 12) << "each missed block waits its own 100 ms";
    EXPECT_EQ (printed, "Process timed out.\n");
}

TEST_F (DebugExchange, FlagsPassTheBlockByWithoutWakingTheHarness)
{
    struct Case
    {
        std::uint32_t flags;
        bool result;
    };

    const Case cases[] = {
        { stoppedFlag, true },          { pausedFlag, true }, { exceptionFlag, false }, { timedOutFlag, false },
        { notYetDebuggingFlag, false }, { 0x20, false },      { 0x40, false },
    };

    for (const auto& [flags, result] : cases)
    {
        SCOPED_TRACE (flags);
        state().flags = flags;
        state().processAudio[state().getProcessAudioIndex()].channels[1][5] = 1.0f;
        ASSERT_TRUE (host.appendEvent (makeEvent (EventKind::preset, 1)));

        Buffers buffers (64);
        EXPECT_EQ (roundTrip (buffers, 48000.0), result);
        EXPECT_EQ (buffers.output, buffers.input);
        EXPECT_EQ (state().getEventCount(), 0);
        EXPECT_EQ (state().processStart, 0u) << "the harness was woken";

        const bool bypassed = (flags & (stoppedFlag | pausedFlag)) != 0;
        EXPECT_EQ (state().processAudio[state().getProcessAudioIndex()].channels[1][5] == 0.0f, bypassed);
    }
}

TEST_F (DebugExchange, WithoutAnInputTheBypassOutputsSilence)
{
    state().flags = pausedFlag;
    Buffers buffers (64);
    auto block = buffers.block (48000.0, EventKind::synthProcess);
    block.inputs = nullptr;
    std::fill (buffers.output[0].begin(), buffers.output[0].end(), 1.0f);

    ASSERT_TRUE (host.wait (0));
    EXPECT_TRUE (host.runRoundTrip (block, host));
    host.release();

    EXPECT_EQ (buffers.output[0], std::vector<float> (64, 0.0f));
}

TEST_F (DebugExchange, AnExceptionDuringTheBlockKeepsTheOutputAndTheControlValues)
{
    FakeHarness harness (shared.getName(), [] (State& block, std::uint32_t number) {
        EngineTests::doubleTheBlock (block, number);
        block.setFlags (exceptionFlag);
        return true;
    });
    ASSERT_TRUE (harness.isReady());

    Buffers buffers (64);
    std::fill (buffers.output[0].begin(), buffers.output[0].end(), 7.0f);
    host.controls[0] = 0.5f;

    EXPECT_TRUE (roundTrip (buffers, patientRate (64)));
    EXPECT_EQ (buffers.output[0], std::vector<float> (64, 7.0f));
    EXPECT_EQ (host.controls[2], 0.0f);
    EXPECT_EQ (state().getEventCount(), 0);
}

TEST_F (DebugExchange, ValuesTheHarnessLeavesAreCheckedBeforeTheHostTakesThem)
{
    // The harness ends some voices (two of them with numbers no synth has), leaves values
    // that are not numbers, and a count of events that no block can hold.
    FakeHarness harness (shared.getName(), [] (State& block, std::uint32_t) {
        block.controls[5] = std::nanf ("");
        block.controls[6] = INFINITY;
        block.controls[7] = 0.75f;

        auto voice = [&] (int index, EventKind kind, std::uint32_t number, bool ended) {
            auto record = makeEvent (kind, number, 0, kind == EventKind::noteStop && ! ended ? 1 : 0);
            record.more[0] = kind == EventKind::renderVoice && ! ended ? 1 : 0;
            block.events[index] = record;
        };
        voice (1, EventKind::renderVoice, 3, true);
        voice (2, EventKind::renderVoice, 4, false);
        voice (3, EventKind::noteStop, 31, true);
        voice (4, EventKind::noteStop, 5, false);
        voice (5, EventKind::renderVoice, 32, true);
        voice (6, EventKind::noteStop, 0xFFFFFFFF, true);
        block.eventCount = 100000;
        return true;
    });
    ASSERT_TRUE (harness.isReady());

    host.controls[5] = 0.1f;
    host.controls[6] = 0.2f;
    Buffers buffers (64);
    ASSERT_TRUE (roundTrip (buffers, patientRate (64), EventKind::synthProcess));

    EXPECT_EQ (host.controls[5], 0.1f);
    EXPECT_EQ (host.controls[6], 0.2f);
    EXPECT_EQ (host.controls[7], 0.75f);
    EXPECT_EQ (host.endedVoices, (std::vector<int> { 3, 31 }));
    EXPECT_EQ (state().getEventCount(), 0);
}

TEST_F (DebugExchange, TheEventAfterTheHundredTwentyEighthIsDropped)
{
    for (int i = 0; i < maxEvents; ++i)
        ASSERT_TRUE (host.appendEvent (makeEvent (EventKind::control, (std::uint32_t) i)));

    EXPECT_FALSE (host.appendEvent (makeEvent (EventKind::control, 999)));
    EXPECT_EQ (state().getEventCount(), maxEvents);
    EXPECT_EQ (state().events[maxEvents - 1].arguments[0], (std::uint32_t) maxEvents - 1);

    // A count the harness left beyond the end is treated as full, not used as an index.
    state().eventCount = 100000;
    EXPECT_FALSE (host.appendEvent (makeEvent (EventKind::control, 1)));
    EXPECT_EQ (state().getEventCount(), maxEvents);
}

TEST_F (DebugExchange, ADetachedHostSendsNothingAndARunningBlockKeepsTheDebuggerOut)
{
    ASSERT_TRUE (host.wait (0));
    EXPECT_FALSE (host.wait (0)) << "the audio thread skips while the debugger attaches";
    EXPECT_FALSE (host.wait (10));
    host.release();

    host.attach (nullptr);
    Buffers buffers (64);
    EXPECT_FALSE (host.isAttached());
    EXPECT_FALSE (roundTrip (buffers, 48000.0));
    EXPECT_FALSE (host.appendEvent (makeEvent (EventKind::preset, 1)));
}
} // namespace
