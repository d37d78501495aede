// What handing a sound's graph to the window costs the audio thread: a clang++-14 build of the
// block-path effect that keeps four full series (44,101 points each, 2.8 MB) and marks its
// graph changed in every 64-frame block, played by the real effect host at 48 kHz, with a
// window that picks the graph up every 750 blocks (its 50 ms timer). Each iteration plays one
// pick-up's 750 blocks with the window closed (the baseline: no graph is fetched), copies
// 2.8 MB with a plain memcpy, then plays 750 blocks with the window open; the window's
// opening and its take are message-thread work and are not timed. Reported, in microseconds:
//   added_us           the mean added cost per block, window open against closed (goal: < 15)
//   worst_us           the worst block with the window open
//   copy_block_us      the mean of the blocks that copied (the first after each take)
//   memcpy_us          the mean plain copy; memcpy_worst_us its worst
//   worst_ratio        worst_us / memcpy_us (goal: < 1.5); worst_to_worst_copy against the
//                      worst plain copy
//   copies_per_pickup  the graphs posted per take (goal: at most 1)
//   first_copy_us      the first block with the window open, before the iterations
// Wall time: run it as a host runs its audio thread (chrt -f 50), so that other processes do
// not preempt it.
#include "BlockPathFixture.h"
#include "UserWithMyEffect.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

struct Times
{
    double total = 0.0, worst = 0.0;

    void add (double took)
    {
        total += took;
        worst = std::max (worst, took);
    }
};

void graphHandOver (benchmark::State& state)
{
    constexpr int blocksPerPickUp = 750; // 50 ms at 48 kHz in blocks of 64 frames
    UserWithMyEffect user ({ "-DBLOCKPATH_FULL_GRAPH" });
    BlockPathFixture f { BlockPathFixture::RealHost {} };
    if (user.built.exitCode != 0 || ! f.processor.getPlugin()->isLoaded())
    {
        state.SkipWithError ("the full-graph mini-plugin was not built or not loaded");
        return;
    }

    f.prepare (48000.0, 64);
    auto buffer = BlockPathFixture::signal (0, 64);
    juce::MidiBuffer midi;
    auto& mailbox = f.processor.getGraphMailbox();
    auto window = std::make_unique<vemra::Graph>();
    std::vector<unsigned char> from (sizeof (vemra::Graph), 1), to (sizeof (vemra::Graph), 2);

    const auto timeBlock = [&] {
        const auto start = Clock::now();
        f.processor.processBlock (buffer, midi);
        return microsecondsSince (start);
    };
    const auto closeWindow = [&] {
        f.processor.editorClosing (f.openedEditor);
        delete std::exchange (f.openedEditor, nullptr);
    };

    f.openEditor();
    const double firstCopy = timeBlock();
    mailbox.take (*window);
    closeWindow();

    Times closed, open, copyBlocks, copies;
    std::uint64_t takes = 0;
    const auto postsBefore = mailbox.getPostCount();
    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerPickUp; ++i)
            closed.add (timeBlock());

        const auto start = Clock::now();
        std::memcpy (to.data(), from.data(), to.size());
        copies.add (microsecondsSince (start));
        benchmark::DoNotOptimize (to.data());

        f.openEditor();
        for (int i = 0; i < blocksPerPickUp; ++i)
        {
            const double took = timeBlock();
            open.add (took);
            if (i == 0)
                copyBlocks.add (took);
        }

        takes += mailbox.take (*window) ? 1 : 0;
        closeWindow();

        // An audio thread waits between its blocks; one that never did would be stopped for
        // 50 ms in every second at real-time priority (the kernel's real-time throttling).
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        state.ResumeTiming();
    }

    const double iterations = (double) state.iterations();
    const double blocks = iterations * blocksPerPickUp;
    const double memcpyUs = copies.total / iterations;
    state.counters["added_us"] = (open.total - closed.total) / blocks;
    state.counters["closed_block_us"] = closed.total / blocks;
    state.counters["closed_worst_us"] = closed.worst;
    state.counters["worst_us"] = open.worst;
    state.counters["copy_block_us"] = copyBlocks.total / iterations;
    state.counters["memcpy_us"] = memcpyUs;
    state.counters["memcpy_worst_us"] = copies.worst;
    state.counters["worst_ratio"] = open.worst / memcpyUs;
    state.counters["worst_to_worst_copy"] = open.worst / copies.worst;
    state.counters["copies_per_pickup"] = takes > 0 ? (double) (mailbox.getPostCount() - postsBefore) / (double) takes
                                                    : 0.0;
    state.counters["first_copy_us"] = firstCopy;
}
} // namespace

BENCHMARK (graphHandOver)->Iterations (400)->Unit (benchmark::kMillisecond);
