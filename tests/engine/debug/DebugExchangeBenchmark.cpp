// The time the audio thread spends on one debugger round trip (hand the block over, the
// harness in another process doubles it, take it back), per block size and per time the
// audio side watches for the answer before it sleeps in the kernel (0 or 30 us), with the
// median and the 99th percentile over many blocks and the number of blocks whose answer
// came too late ("missed").
#include "FakeHarness.h"
#include "engine/debug/DebugInstance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <vector>

namespace
{
using namespace Debug;

class BenchmarkHost : public Instance, public Instance::Host
{
public:
    float getDebugControl (int index) override { return controls[(std::size_t) index]; }
    void setDebugControl (int index, float value) override { controls[(std::size_t) index] = value; }

    std::array<float, numControls> controls {};
};

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[(std::size_t) (fraction * (double) (values.size() - 1))];
}

void roundTripPerBlock (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    Instance::setAnswerSpin (std::chrono::microseconds (state.range (1)));

    SharedMemory<State> shared;
    if (! shared.create())
    {
        state.SkipWithError ("cannot create the shared block");
        return;
    }

    EngineTests::FakeHarness harness (shared.getName());
    if (! harness.isReady())
    {
        state.SkipWithError ("the harness did not start");
        return;
    }

    BenchmarkHost host;
    host.attach (&shared);

    std::vector<float> left ((std::size_t) frames, 0.25f), right ((std::size_t) frames, -0.25f);
    std::array<const float*, 2> inputs { left.data(), right.data() };
    std::array<float*, 2> outputs { left.data(), right.data() };
    const Instance::AudioBlock block { inputs.data(), outputs.data(), frames, 48000.0, EventKind::process };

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
        shared.get()->clearFlags (timedOutFlag);

        std::fill (left.begin(), left.end(), 0.25f);
        std::fill (right.begin(), right.end(), -0.25f);
    }

    host.attach (nullptr);
    state.counters["median_us"] = percentile (microseconds, 0.5);
    state.counters["p99_us"] = percentile (microseconds, 0.99);
    state.counters["budget_us"] = frames * 1.0e6 / 48000.0;
    state.counters["missed"] = missed;
    Instance::setAnswerSpin (std::chrono::microseconds (0));
}
} // namespace

BENCHMARK (roundTripPerBlock)
    ->ArgsProduct ({ { 64, 512 }, { 0, 30 } })
    ->ArgNames ({ "frames", "spin_us" })
    ->Iterations (20000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
