// Writers setting values and programs into LivePendingControls on threads of their own while
// one taker drains them, as host threads and the live worker do. Each writer sets its first
// slot to k and then its second (the last writer: the program) to k, for k = 1 to rounds,
// with schema k, so that what is taken tells which write it came from. One writer runs its
// loop inside an AudioScope (the allocation counter, where the program has one).
#pragma once

#include "LivePendingControls.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace LivePendingWriters
{
constexpr int rounds = 50000;

/** Each writer's two slots: apart, so that the taker reads many slots between the two. */
constexpr std::array<std::array<int, 2>, 3> pairs { { { 0, 1 }, { 5, 100 }, { 127, -2 } } };

struct Run
{
    std::vector<LivePendingControls::Taken> taken; // everything, in the order taken
    int takes = 0;
};

template <typename AudioScope>
Run run()
{
    LivePendingControls pending;
    std::atomic<int> running { (int) pairs.size() };
    std::atomic<bool> go { false };

    auto write = [&] (int writer) {
        while (! go.load())
            std::this_thread::yield();
        const auto [first, second] = pairs[(std::size_t) writer];
        for (int k = 1; k <= rounds; ++k)
        {
            pending.setControl (first, (float) k, (std::uint32_t) k);
            if (second >= 0)
                pending.setControl (second, (float) k, (std::uint32_t) k);
            else
                pending.setProgram (k, (std::uint32_t) k);
        }
        --running;
    };

    std::vector<std::thread> writers;
    writers.emplace_back ([&] {
        [[maybe_unused]] const AudioScope scope;
        write (0);
    });
    for (int writer = 1; writer < (int) pairs.size(); ++writer)
        writers.emplace_back (write, writer);

    Run result;
    result.taken.reserve ((std::size_t) rounds * 6);
    std::array<LivePendingControls::Taken, LivePendingControls::slots + 1> batch;
    go = true;
    for (bool last = false; ! last;)
    {
        last = running.load() == 0; // one more take after the writers have ended
        const int count = pending.take (batch);
        result.taken.insert (result.taken.end(), batch.begin(), batch.begin() + count);
        ++result.takes;
    }
    for (auto& writer : writers)
        writer.join();
    return result;
}
} // namespace LivePendingWriters
