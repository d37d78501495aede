// Events between processes on futex words: wake-ups across a fork, no lost wake-up over
// many hand-overs, and waits that end at their deadline.
#include "ForkedBody.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

namespace
{
using Platform::SharedEvent;
using Platform::SharedMemory;
using Clock = SharedEvent::Clock;

// Two words in one shared block: ping carries values from the parent to the child and pong carries
// them back.
struct Words
{
    std::uint32_t ping;
    std::uint32_t pong;
};

class SharedEventBetweenProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both words begin at 0 because a newly created block is zero-filled, which the child's
        // wait for a change away from 0 depends on.
        ASSERT_TRUE (memory.create (SharedMemory::uniqueName ("VemraTest"), sizeof (Words))) << memory.lastError();
    }

    Words& words() { return *static_cast<Words*> (memory.data()); }

    SharedMemory memory;
};

TEST_F (SharedEventBetweenProcesses, APeerThatWaitsForAChangeWakesWhenItIsPublished)
{
    // The exit code 10 marks a child whose wait ran out before it saw a change.
    const pid_t child = PlatformTests::startForked ([&] {
        SharedEvent ping (words().ping), pong (words().pong);
        const auto seen = ping.waitUntilDiffers (0, Clock::now() + std::chrono::seconds (20));
        if (! seen)
            return 10;

        // The child answers with the value it saw plus one, so the parent waiting for 42 after
        // publishing 41 proves the value arrived and not just a wake-up.
        pong.publish (*seen + 1);
        return 0;
    });
    ASSERT_GT (child, 0);

    SharedEvent ping (words().ping), pong (words().pong);
    ping.publish (41);
    EXPECT_TRUE (pong.waitUntilEquals (42, Clock::now() + std::chrono::seconds (20)));
    EXPECT_EQ (PlatformTests::waitForForked (child), 0);
}

TEST_F (SharedEventBetweenProcesses, ManyHandOversInARowLoseNoWakeUp)
{
    constexpr std::uint32_t rounds = 20000;

    // The child answers every number with the same number; each side waits for the other,
    // so one lost wake-up would stall a side until its deadline.
    const pid_t child = PlatformTests::startForked ([&] {
        SharedEvent ping (words().ping), pong (words().pong);
        for (std::uint32_t expected = 1; expected <= rounds; ++expected)
        {
            if (! ping.waitUntilEquals (expected, Clock::now() + std::chrono::seconds (10)))
                return 10;
            pong.publish (expected);
        }
        return 0;
    });
    ASSERT_GT (child, 0);

    SharedEvent ping (words().ping), pong (words().pong);
    std::uint32_t answered = 0;
    // answered keeps the last round completed, so if a wait times out the failure shows how far
    // the hand-overs got.
    for (std::uint32_t round = 1; round <= rounds; ++round)
    {
        ping.publish (round);
        if (! pong.waitUntilEquals (round, Clock::now() + std::chrono::seconds (10)))
            break;
        answered = round;
    }

    EXPECT_EQ (answered, rounds);
    EXPECT_EQ (PlatformTests::waitForForked (child), 0);
}

TEST (SharedEvent, AWaitWithNoAnswerEndsAtItsDeadline)
{
    std::uint32_t word = 7;
    SharedEvent event (word);

    const auto start = Clock::now();
    // Both deadlines count from the same start, so after the 30 ms wait and the 60 ms wait at
    // least 60 ms have passed in total.
    EXPECT_FALSE (event.waitUntilEquals (8, start + std::chrono::milliseconds (30)));
    EXPECT_FALSE (event.waitUntilDiffers (7, start + std::chrono::milliseconds (60)));
    EXPECT_GE (Clock::now() - start, std::chrono::milliseconds (60));
}

TEST (SharedEvent, AValueThatIsAlreadyThereIsSeenEvenPastTheDeadline)
{
    std::uint32_t word = 5;
    SharedEvent event (word);
    const auto past = Clock::now() - std::chrono::seconds (1);

    // The value is checked before the deadline is, so a value already present is returned even
    // when the deadline is in the past; waitUntilDiffers gives the value it found.
    EXPECT_TRUE (event.waitUntilEquals (5, past));
    EXPECT_EQ (event.waitUntilDiffers (4, past), 5u);
    EXPECT_FALSE (event.waitUntilDiffers (5, past));
}
} // namespace
