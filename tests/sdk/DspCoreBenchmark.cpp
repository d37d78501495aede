// Costs of the DSP library's core per-sample operations (time per iteration / 512 samples;
// items_per_second counts samples). The comparisons of library forms with hand-written loops
// are in pairs/ (HandPairsBenchmark.cpp).
//
// Sounds are built with clang++-14, so this file is also built with it as
// sdk_benchmarks_clang; sdk_benchmarks is the project compiler's build.
#include <vemra.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

// Every benchmark works on blocks of this many samples; finish turns iterations into samples with
// it.
constexpr int blockSize = 512;

// Made once per benchmark, outside the timed loop, so drawing the noise costs nothing in the
// results.
std::vector<float> noise()
{
    std::vector<float> block (blockSize);
    random (7u);
    for (auto& s : block)
        s = random (-1.0f, 1.0f);
    return block;
}

// Iterations times 512 makes items_per_second count samples, not blocks.
void finish (benchmark::State& state) { state.SetItemsProcessed (state.iterations() * blockSize); }

template <class Operation>
void perSample (benchmark::State& state, Operation operation)
{
    auto input = noise();
    std::vector<float> output (blockSize);
    // Each iteration runs one whole block; DoNotOptimize and ClobberMemory make the stores to
    // output count as used, so the loop cannot be dropped.
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[(size_t) i] = operation (input[(size_t) i], i);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    finish (state);
}

void signalArithmetic (benchmark::State& state)
{
    perSample (state, [] (float x, int) {
        const signal s = x;
        // Mixes float and double constants, so the conversions are part of what is measured.
        return (s * 0.5f + 0.25 - s / 3).value;
    });
}

void stereoArithmetic (benchmark::State& state)
{
    const signals<2> pan (0.25f, 0.75f);
    perSample (state, [&] (float x, int) {
        const signals<2> s = x * pan + signals<2> (x, -x);
        return s.mono().value;
    });
}

void flowIntoFunctionAndStage (benchmark::State& state)
{
    perSample (state, [] (float x, int) {
        signal out;
        signal (x) * 2 >> tanh >> clamp (-0.5, 0.5) >> out;
        return out.value;
    });
}

void fastModuloTwoPi (benchmark::State& state)
{
    // x * 100 + i spans about -100 to 611, so the modulo sees negative inputs and many wraps.
    perSample (state, [] (float x, int i) { return fast_mod2pi (x * 100.0f + (float) i); });
}

void standardFmodTwoPi (benchmark::State& state)
{
    perSample (state, [] (float x, int i) {
        // std::fmod keeps the sign of its first argument, so negative results are shifted up by 2π
        // to give the same range as fast_mod2pi.
        const float r = std::fmod (x * 100.0f + (float) i, 6.2831855f);
        return r < 0 ? r + 6.2831855f : r;
    });
}

void phaseStep (benchmark::State& state)
{
    Phase phase;
    perSample (state, [&] (float x, int) {
        phase += increment { 0.05f + x * 0.001f };
        return phase.value;
    });
}

void ownedBufferWrappedIndex (benchmark::State& state)
{
    buffer ring (100);
    perSample (state, [&] (float x, int i) {
        // The ring holds 100 samples while i runs to 511 and i - 37 starts at -37, so every access
        // goes through the wrapping index.
        ring[i] = x;
        return ring[i - 37].value;
    });
}

void bufferInterpolatedRead (benchmark::State& state)
{
    buffer table (2048);
    for (int i = 0; i < 2048; ++i)
        table[i] = std::sin ((float) i);
    // A fractional index from 0 up to about 1,511 stays inside the 2,048-entry table and is read
    // between entries.
    perSample (state, [&] (float x, int i) { return table[std::fabs (x) * 1000.0f + (float) i].value; });
}

void pitchToFrequency (benchmark::State& state)
{
    perSample (state, [] (float x, int) {
        // Pitches run from 48 to 72 as x goes from -1 to 1.
        const Pitch p = 60 + x * 12;
        return p->Frequency.value;
    });
}

// A one-pole smoother: out moves a tenth of the way to in each sample, with the per-sample cost
// going through the virtual process call.
struct OnePole : Modifier
{
    float coefficient = 0.1f;
    void process() override { out += (in - out) * coefficient; }
};

void monoModifierObject (benchmark::State& state)
{
    OnePole filter;
    perSample (state, [&] (float x, int) {
        signal out;
        x >> filter >> out;
        return out.value;
    });
}

BENCHMARK (signalArithmetic);
BENCHMARK (stereoArithmetic);
BENCHMARK (flowIntoFunctionAndStage);
BENCHMARK (fastModuloTwoPi);
BENCHMARK (standardFmodTwoPi);
BENCHMARK (phaseStep);
BENCHMARK (ownedBufferWrappedIndex);
BENCHMARK (bufferInterpolatedRead);
BENCHMARK (pitchToFrequency);
BENCHMARK (monoModifierObject);
} // namespace
