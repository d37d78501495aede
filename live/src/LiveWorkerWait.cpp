// The worker's sleep after a loop that answered nothing: on the word of the block each proxy
// fills next, so that a request wakes it at once instead of a millisecond later (a 64-frame
// block lasts little more than that), and never longer than 1 ms, so that the beats, the
// scans and the build swaps go on.
#include "LiveWorker.h"

#include "platform/WaitOnAny.h"

#include <array>
#include <chrono>
#include <thread>

namespace
{
using vemra::Tarpo;

constexpr std::int64_t idleNanoseconds = 1'000'000;

/** The block the proxy fills next: the one after the block it filled last (the one of the
    greatest position, among those it ever filled), or the first in a channel never used. */
const Tarpo::Block& nextRequest (const Tarpo::Shared& shared)
{
    std::size_t last = Tarpo::capacity - 1;
    std::uint64_t greatest = 0;
    bool any = false;
    for (std::size_t b = 0; b < Tarpo::capacity; ++b)
    {
        const auto& block = shared.blocks[b];
        const auto position = __atomic_load_n (&block.position, __ATOMIC_RELAXED);
        if (__atomic_load_n (&block.frames, __ATOMIC_RELAXED) != 0 && (! any || position > greatest))
        {
            last = b;
            greatest = position;
            any = true;
        }
    }
    return shared.blocks[(last + 1) % Tarpo::capacity];
}
} // namespace

void LiveWorker::waitForRequests()
{
    std::array<Platform::WatchedWord, Platform::maximumWatchedWords> words;
    std::size_t count = 0;
    if (instances.size() <= words.size())
    {
        for (const auto& instance : instances)
        {
            const auto& shared = instance->shared();
            // A request that came after its instance was served is answered now.
            for (const auto& block : shared.blocks)
                if (block.state.load (std::memory_order_acquire) == Tarpo::stateRequest)
                    return;
            const auto& next = nextRequest (shared);
            words[count++] = { &next.state, next.state.load (std::memory_order_acquire) };
        }
        if (Platform::waitOnAny (words.data(), count, idleNanoseconds) != Platform::WaitOnAnyResult::unsupported)
            return;
    }
    std::this_thread::sleep_for (std::chrono::nanoseconds (idleNanoseconds));
}
