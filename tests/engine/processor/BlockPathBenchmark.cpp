// What the block path costs around a trivial mini-plugin: per block size, the time of
// processBlock against the time of calling the mini-plugin's own effectProcess export
// directly on the same data (a baseline that makes no system call), reported as
// "blockpath_ns", "direct_ns", their difference "overhead_ns" (the goal: under 1 us at 64
// frames) and their "ratio". The mini-plugin is a clang++-14 build of the block-path
// effect without debug outputs, run by the real effect host; the stand-in host in-process
// gives the same measure without the library.
#include "BlockPathFixture.h"
#include "UserWithMyEffect.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <dlfcn.h>
#include <plugin.h>

namespace
{
template <typename DirectCall>
void measure (benchmark::State& state, BlockPathFixture& f, DirectCall&& directCall)
{
    const int frames = (int) state.range (0);
    f.prepare (48000.0, frames);

    auto buffer = BlockPathFixture::signal (0, frames);
    auto scratch = BlockPathFixture::signal (0, frames);
    std::vector<float> spare ((std::size_t) frames);
    const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    float* outputs[] = { buffer.getWritePointer (0), buffer.getWritePointer (1), spare.data() };
    juce::MidiBuffer midi;

    using Clock = std::chrono::steady_clock;
    Clock::duration direct {}, path {};
    constexpr int callsPerRound = 64;

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < callsPerRound; ++i)
            directCall (inputs, outputs, frames);
        const auto t1 = Clock::now();
        for (int i = 0; i < callsPerRound; ++i)
            f.processor.processBlock (buffer, midi);
        const auto t2 = Clock::now();

        direct += t1 - t0;
        path += t2 - t1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    const double rounds = (double) state.iterations() * callsPerRound;
    const double directNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (direct).count() / rounds;
    const double pathNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (path).count() / rounds;
    state.counters["direct_ns"] = directNs;
    state.counters["blockpath_ns"] = pathNs;
    state.counters["overhead_ns"] = pathNs - directNs;
    state.counters["ratio"] = pathNs / directNs;
}

void realEffect (benchmark::State& state)
{
    UserWithMyEffect user ({ "-DBLOCKPATH_TRIVIAL" });
    BlockPathFixture f { BlockPathFixture::RealHost {} };
    if (user.built.exitCode != 0 || ! f.processor.getPlugin()->isLoaded())
    {
        state.SkipWithError ("the trivial mini-plugin was not built or not loaded");
        return;
    }

    auto* plugin = f.processor.getPlugin();
    auto* object = plugin->getEffect();
    const auto process = reinterpret_cast<MiniPlugin::Effect::ProcessFunction> (
        ::dlsym (plugin->getStatus().library, "effectProcess"));
    if (process == nullptr)
    {
        state.SkipWithError ("the mini-plugin exports no effectProcess");
        return;
    }

    measure (state, f,
             [&] (const float** inputs, float** outputs, int frames) { process (object, inputs, outputs, frames); });
}

void standInHost (benchmark::State& state)
{
    BlockPathFixture f;
    measure (state, f,
             [&] (const float** inputs, float** outputs, int frames) { f.host->process (inputs, outputs, frames); });
}
} // namespace

BENCHMARK (realEffect)->Arg (64)->Arg (512);
BENCHMARK (standInHost)->Arg (64)->Arg (512);
