// Waiting on many shared words at once: a wake from another process on any one of them ends
// the wait, a changed word ends it at once, and otherwise it lasts its time.
#include "ForkedBody.h"
#include "platform/SharedMemory.h"
#include "platform/WaitOnAny.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>

namespace
{
using Platform::WaitOnAnyResult;
using Platform::WatchedWord;
using Clock = std::chrono::steady_clock;
using Word = std::atomic<std::uint32_t>;

// How many atomic words the shared region holds; the cases that watch every word watch exactly
// these.
constexpr std::size_t wordCount = 3;

class WaitOnAnyFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed creation stops the test before any word is touched, and the region's own error
        // is printed with it.
        ASSERT_TRUE (memory.create (Platform::SharedMemory::uniqueName ("VemraTest"), sizeof (Word) * wordCount))
            << memory.lastError();
    }

    // Reads the region as an array of atomic words; i must stay below wordCount, since the region
    // is sized for exactly that many.
    Word& word (std::size_t i) { return static_cast<Word*> (memory.data())[i]; }

    // Every entry expects 0, so a wait returns at once when any watched word no longer holds 0.
    std::array<WatchedWord, wordCount> watchingZero()
    {
        std::array<WatchedWord, wordCount> words;
        for (std::size_t i = 0; i < wordCount; ++i)
            words[i] = { &word (i), 0 };
        return words;
    }

    Platform::SharedMemory memory;
};
} // namespace

TEST_F (WaitOnAnyFixture, AWakeFromAnotherProcessOnAnyWordEndsTheWait)
{
    // The forked child shares the mapped region; it stores 1 before it wakes, so the word already
    // differs from the watched 0 even if the wake lands before the parent waits.
    const pid_t child = PlatformTests::startForked ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        word (1).store (1);
        ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word (1)), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
        return 0;
    });
    ASSERT_GT (child, 0);

    const auto words = watchingZero();
    const auto start = Clock::now();
    auto result = WaitOnAnyResult::timedOut;
    // A signal may end one wait early; the child's wake ends the last.
    while (result == WaitOnAnyResult::timedOut && Clock::now() - start < std::chrono::seconds (20))
        result = Platform::waitOnAny (words.data(), words.size(), 20'000'000'000);
    EXPECT_EQ (result, WaitOnAnyResult::woken);
    // Each wait may last 20 s, so an end within 10 s shows the wake ended it, not the timeout.
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (10)) << "woken, not timed out";
    EXPECT_EQ (word (1).load(), 1u);
    // Reaps the child, which must have returned 0.
    EXPECT_EQ (PlatformTests::waitForForked (child), 0);
}

TEST_F (WaitOnAnyFixture, AWaitEndsAtOnceOnAChangedWordAndOtherwiseLastsItsTime)
{
    struct Case
    {
        const char* what;
        std::size_t words;
        std::uint32_t changed; // the value the last word holds (the others hold 0)
        std::int64_t nanoseconds;
        WaitOnAnyResult expected;
        bool lastsItsTime;
    };
    // "no words" passes a count of 0 and still waits its whole time; "no time" returns timedOut at
    // once.
    const Case cases[] = {
        { "a word that changed before the wait", wordCount, 1, 10'000'000'000, WaitOnAnyResult::woken, false },
        { "no word changed or woken", wordCount, 0, 50'000'000, WaitOnAnyResult::timedOut, true },
        { "no words", 0, 0, 50'000'000, WaitOnAnyResult::timedOut, true },
        { "no time", wordCount, 0, 0, WaitOnAnyResult::timedOut, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only the last word varies. In the first case it holds 1 before the wait, so the wait
        // must end at once. The later cases put back 0, so no earlier value carries over.
        word (wordCount - 1).store (c.changed);
        const auto words = watchingZero();
        const auto start = Clock::now();
        const auto result = Platform::waitOnAny (words.data(), c.words, c.nanoseconds);
        const auto took = Clock::now() - start;
        EXPECT_EQ (result, c.expected);
        // A case that lasts its time gets a lower bound only; the others must end within 5 s,
        // which the first case's 10 s timeout would break.
        if (c.lastsItsTime)
            EXPECT_GE (took, std::chrono::nanoseconds (c.nanoseconds));
        else
            EXPECT_LT (took, std::chrono::seconds (5));
    }
}

TEST_F (WaitOnAnyFixture, MoreWordsThanTheKernelTakesAreRefusedWithoutWaiting)
{
    // One entry more than the limit, all watching word 0 for 0, which no test in this fixture
    // changes.
    std::array<WatchedWord, Platform::maximumWatchedWords + 1> words;
    words.fill ({ &word (0), 0 });
    const auto start = Clock::now();
    // Over the limit the call answers unsupported without waiting its 10 s; at exactly the limit
    // it waits and times out after 1 ms.
    EXPECT_EQ (Platform::waitOnAny (words.data(), words.size(), 10'000'000'000), WaitOnAnyResult::unsupported);
    EXPECT_EQ (Platform::waitOnAny (words.data(), Platform::maximumWatchedWords, 1'000'000), WaitOnAnyResult::timedOut)
        << "the kernel's limit itself is taken";
    // The 5 s bound shows that neither call spent the 10 s.
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (5));
}
