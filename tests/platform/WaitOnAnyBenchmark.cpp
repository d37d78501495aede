// How soon a thread that watches many words with waitOnAny answers a wake on one of them: the
// live worker's idle wait, whose alternative, a 1 ms sleep, would add up to a millisecond to
// every request that finds it idle.
#include "platform/SharedEvent.h"
#include "platform/WaitOnAny.h"

#include <benchmark/benchmark.h>

#include <array>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using Word = std::atomic<std::uint32_t>;

void wake (Word& word)
{
    ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Argument: how many words the answering thread watches; the wake comes on the last one.
void roundTripThroughAWaitOnManyWords (benchmark::State& state)
{
    const auto count = (std::size_t) state.range (0);
    std::array<Word, Platform::maximumWatchedWords> words {};
    std::uint32_t answer = 0;
    std::atomic<bool> stop { false };

    std::thread answering ([&] {
        Platform::SharedEvent answered (answer);
        std::array<Platform::WatchedWord, Platform::maximumWatchedWords> watched;
        std::uint32_t seen = 0;
        while (! stop.load())
        {
            for (std::size_t i = 0; i < count; ++i)
                watched[i] = { &words[i], words[i].load() };
            if (const auto now = words[count - 1].load(); now != seen)
            {
                seen = now;
                answered.publish (now);
                continue;
            }
            Platform::waitOnAny (watched.data(), count, 1'000'000);
        }
    });

    Platform::SharedEvent answered (answer);
    std::uint32_t request = 0;
    for (auto _ : state)
    {
        words[count - 1].store (++request);
        wake (words[count - 1]);
        if (! answered.waitUntilEquals (request, Platform::SharedEvent::Clock::now() + std::chrono::seconds (5)))
        {
            state.SkipWithError ("no answer");
            break;
        }
    }

    stop = true;
    words[count - 1].fetch_add (1);
    wake (words[count - 1]);
    answering.join();
}
BENCHMARK (roundTripThroughAWaitOnManyWords)->Arg (1)->Arg (8)->Arg (128)->Unit (benchmark::kMicrosecond);
} // namespace
