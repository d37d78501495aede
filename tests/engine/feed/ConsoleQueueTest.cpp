// The console's pending queue: what does not fit is dropped and counted, and a take hands
// out the pending bytes while new text goes on arriving.
#include "engine/feed/ConsoleQueue.h"

#include <vemra/console.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

TEST (ConsoleQueue, TextPastTheLimitIsDroppedAndCountedWhicheverWayItArrives)
{
    Engine::ConsoleQueue queue;
    const std::string nineThousand (9000, 'a'), twoThousand (2000, 'b');

    EXPECT_TRUE (queue.write (nineThousand.c_str()));
    EXPECT_TRUE (queue.tryWrite (twoThousand.c_str())) << "below the limit a whole text is taken";
    EXPECT_EQ (queue.getNumPending(), 11000);
    EXPECT_EQ (queue.getNumDropped(), 0);

    EXPECT_FALSE (queue.write ("refused"));
    EXPECT_FALSE (queue.tryWrite ("refused too"));
    auto console = std::make_unique<vemra::Console>();
    *console += "drained and discarded";
    EXPECT_TRUE (queue.tryDrain (*console));
    EXPECT_FALSE (console->hasText());

    EXPECT_EQ (queue.getNumPending(), 11000);
    EXPECT_EQ (queue.getNumDropped(), (std::int64_t) (7 + 11 + 21));
}

// The audio thread drains the console after each block; a thread holding the console lock
// (printing, or draining another console) must not hold it up.
TEST (ConsoleQueue, ADrainWhileAnotherThreadHoldsTheConsoleLockReturnsAtOnceAndKeepsTheText)
{
    Engine::ConsoleQueue queue;
    auto console = std::make_unique<vemra::Console>();
    *console += "printed\n";

    std::promise<void> locked, release;
    std::thread holder ([&] {
        const std::lock_guard<std::mutex> hold (vemra::Console::lock);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    auto drain = std::async (std::launch::async, [&] { return queue.tryDrain (*console); });
    const bool returned = drain.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    release.set_value();
    holder.join();

    EXPECT_TRUE (returned) << "the drain waited for the console lock";
    EXPECT_FALSE (drain.get());
    EXPECT_EQ (queue.getNumPending(), returned ? 0 : 8);

    if (returned)
    {
        EXPECT_TRUE (console->hasText());
        EXPECT_TRUE (queue.tryDrain (*console));
        EXPECT_EQ (queue.getNumPending(), 8);
    }
}

TEST (ConsoleQueue, ATakenViewStaysIntactWhileNewTextArrives)
{
    Engine::ConsoleQueue queue;
    queue.write ("first\n");
    const auto taken = queue.takeBytes();
    EXPECT_EQ (queue.getNumPending(), 0);

    queue.write ("second, longer than the first\n");
    EXPECT_EQ (taken, "first\n");
    EXPECT_EQ (queue.takeBytes(), "second, longer than the first\n");
    EXPECT_EQ (queue.takeBytes(), "");
}
