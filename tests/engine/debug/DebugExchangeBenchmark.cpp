// The time the audio thread spends on one debugger round trip (hand the block over, the
// harness in another process doubles it, take it back), per block size and per time the
// audio side watches for the answer before it sleeps in the kernel (0 or 30 us), with the
// median and the 99th percentile over many blocks and the number of blocks whose answer
// came too late ("missed").
#include "FakeHarness.h"
#include "engine/debug/DebugInstance.h"
#include "support/DebugRoundTrips.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace Debug;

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

    TestSupport::measureRoundTrips (state, shared, frames);
    Instance::setAnswerSpin (std::chrono::microseconds (0));
}
} // namespace

BENCHMARK (roundTripPerBlock)
    ->ArgsProduct ({ { 64, 512 }, { 0, 30 } })
    ->ArgNames ({ "frames", "spin_us" })
    ->Iterations (20000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
