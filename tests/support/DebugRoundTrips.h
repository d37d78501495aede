// Times the debugger's round trip for a benchmark: a host attached to a shared block whose
// harness (real or a stand-in) doubles every block, one block of `frames` per iteration at
// 48 kHz, with the median, the 99th percentile, the block's budget and the blocks whose
// answer came too late ("missed") as counters.
#pragma once

#include "engine/debug/DebugInstance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace TestSupport
{
class RoundTripHost : public Debug::Instance, public Debug::Instance::Host
{
public:
    float getDebugControl (int index) override { return controls[(std::size_t) index]; }
    void setDebugControl (int index, float value) override { controls[(std::size_t) index] = value; }

    std::array<float, Debug::numControls> controls {};
};

inline double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[(std::size_t) (fraction * (double) (values.size() - 1))];
}

/** Runs the benchmark's iterations through `shared`, whose harness answers with the input
    doubled. */
inline void measureRoundTrips (benchmark::State& state, Debug::SharedMemory<Debug::State>& shared, int frames)
{
    RoundTripHost host;
    host.attach (&shared);

    std::vector<float> left ((std::size_t) frames, 0.25f), right ((std::size_t) frames, -0.25f);
    std::array<const float*, 2> inputs { left.data(), right.data() };
    std::array<float*, 2> outputs { left.data(), right.data() };
    const Debug::Instance::AudioBlock block { inputs.data(), outputs.data(), frames, 48000.0,
                                              Debug::EventKind::process };

    std::vector<double> microseconds;
    microseconds.reserve (state.max_iterations);
    int missed = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        host.wait (0);
        host.runRoundTrip (block, host);
        host.release();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        state.SetIterationTime (took.count());
        microseconds.push_back (took.count() * 1.0e6);

        // Answered, the left channel is doubled; missed, it went out as it came in.
        if (left[0] != 0.5f)
            ++missed;

        // A harness that seemed hung for a second would pass every later block by.
        shared.get()->clearFlags (Debug::timedOutFlag);

        std::fill (left.begin(), left.end(), 0.25f);
        std::fill (right.begin(), right.end(), -0.25f);
    }

    host.attach (nullptr);
    state.counters["median_us"] = percentile (microseconds, 0.5);
    state.counters["p99_us"] = percentile (microseconds, 0.99);
    state.counters["budget_us"] = frames * 1.0e6 / 48000.0;
    state.counters["missed"] = missed;
}
} // namespace TestSupport
