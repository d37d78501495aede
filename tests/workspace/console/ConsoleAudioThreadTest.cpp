// The audio thread hands the mini-plugin's text to the console while the message thread
// flushes and prints it: the audio side never allocates, and every line arrives once, in
// order.
#include "ConsoleFixture.h"

#include "support/AllocationCounter.h"

#include <vemra/console.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace
{
constexpr int blocks = 1000;

/** Prints one line per block into a mini-plugin's console and drains it as the block path
    does; the last blocks wait until everything has been handed over. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (Engine::ConsoleQueue& q) : juce::Thread ("console writer"), queue (q) {}

    void run() override
    {
        const TestSupport::CountedAllocations counted;

        for (int block = 0; block < blocks; ++block)
        {
            char line[32];
            std::snprintf (line, sizeof (line), "block %06d\n", block);
            *console += line;

            if (! queue.tryDrain (*console))
                ++busy;

            juce::Thread::sleep (1); // about one block of 48 samples at 48 kHz
        }

        while (console->hasText())
            if (! queue.tryDrain (*console))
                juce::Thread::yield();
    }

    Engine::ConsoleQueue& queue;
    std::unique_ptr<vemra::Console> console = std::make_unique<vemra::Console>();
    std::atomic<int> busy { 0 };
};
} // namespace

TEST (ConsoleAudioThread, ARealtimeWriterAllocatesNothingWhileTheMessageThreadFlushesAndEveryLineArrives)
{
    ConsoleFixture f;
    f.clock.stepPerRead = 20.0; // every print is far enough from the last one
    AudioThread writer (f.console.getPendingQueue());

    // Reset before the writer starts: its first blocks, where lazy first-use allocations
    // would show, count too.
    TestSupport::resetAllocationCount();
    juce::Thread::RealtimeOptions realtime;
    if (! writer.startRealtimeThread (realtime))
    {
        ASSERT_TRUE (writer.startThread (juce::Thread::Priority::highest)) << "no realtime scheduling here";
    }

    int flushes = 0;
    while (writer.isThreadRunning())
        flushes += f.console.flush() ? 1 : 0;
    f.console.flush();

    EXPECT_EQ (TestSupport::countedAllocations(), 0) << "the audio thread allocated";
    EXPECT_TRUE (f.console.isOutputEnabled());
    EXPECT_EQ (f.console.getPendingQueue().getNumDropped(), 0);
    EXPECT_GT (flushes, 10) << "the flushes ran while the writer wrote";

    juce::String expected;
    for (int block = 0; block < blocks; ++block)
        expected << "block " << juce::String (block).paddedLeft ('0', 6) << "\n";
    EXPECT_EQ (f.shown(), expected);
    RecordProperty ("busyDrains", writer.busy.load());
}
