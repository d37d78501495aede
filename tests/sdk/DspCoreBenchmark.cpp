// Costs of the DSP library's core per-sample operations. The first pair compares a chain
// written with the flow operators (in >> a >> b >> out) against the same arithmetic written
// by hand, both inside a sound-like object whose process() a block loop calls once per
// sample, as the adapters do: the two should cost the same. The rest give a per-sample cost
// (time per iteration / 512 samples; items_per_second counts samples).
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

constexpr int blockSize = 512;

std::vector<float> noise()
{
    std::vector<float> block (blockSize);
    random (7u);
    for (auto& s : block)
        s = random (-1.0f, 1.0f);
    return block;
}

// Written as a sound's author writes objects: structs, so process() is public.
struct Gain : Modifier
{
    float gain = 0.5f;
    void process() override { in* gain >> out; }
};

struct OnePole : Modifier
{
    float coefficient = 0.1f;
    void process() override { out += (in - out) * coefficient; }
};

/** The shape of an effect: a per-sample process() called by a block loop. */
struct SoundLike
{
    signal in, out;

    virtual ~SoundLike() = default;
    virtual void process() = 0;

    void run (buffer& block)
    {
        while (! block.finished())
        {
            in = block;
            process();
            block = out;
            block++;
        }
    }
};

struct FlowChain : SoundLike
{
    Gain a;
    OnePole b;
    void process() override { in >> a >> b >> out; }
};

struct HandChain : SoundLike
{
    float gain = 0.5f, coefficient = 0.1f, state = 0;
    void process() override
    {
        const float x = in * gain;
        state += (x - state) * coefficient;
        out = state;
    }
};

void finish (benchmark::State& state) { state.SetItemsProcessed (state.iterations() * blockSize); }

template <class Sound>
void chain (benchmark::State& state)
{
    const auto input = noise();
    std::vector<float> samples (blockSize);
    std::unique_ptr<SoundLike> sound (new Sound());
    benchmark::DoNotOptimize (sound.get());
    for (auto _ : state)
    {
        samples = input;
        buffer block (samples.data(), blockSize);
        sound->run (block);
        benchmark::DoNotOptimize (samples.data());
        benchmark::ClobberMemory();
    }
    finish (state);
}

// A cascade of four biquad low-pass filters, written with the library's filters and as a
// hand-written transposed direct form II loop over the same coefficients: the library's
// should be no slower.
struct BiquadCascade : SoundLike
{
    Filters::Biquad::LPF a, b, c, d;

    BiquadCascade()
    {
        a (200, 0.7f);
        b (800, 1.5f);
        c (3000, 0.9f);
        d (9000, 2.0f);
    }

    void process() override { in >> a >> b >> c >> d >> out; }
};

struct HandCascade : SoundLike
{
    float b0[4], b1[4], b2[4], a1[4], a2[4];
    float z0[4] {}, z1[4] {};

    HandCascade()
    {
        const BiquadCascade library;
        const Filters::Biquad::Filter* sections[] = { &library.a, &library.b, &library.c, &library.d };
        for (int i = 0; i < 4; ++i)
        {
            b0[i] = sections[i]->b0;
            b1[i] = sections[i]->b1;
            b2[i] = sections[i]->b2;
            a1[i] = sections[i]->a1;
            a2[i] = sections[i]->a2;
        }
    }

    void process() override
    {
        float x = in;
        for (int i = 0; i < 4; ++i)
        {
            const float y = b0[i] * x + z0[i];
            z0[i] = b1[i] * x - a1[i] * y + z1[i];
            z1[i] = b2[i] * x - a2[i] * y;
            x = y;
        }
        out = x;
    }
};

void chainWithFlowOperators (benchmark::State& state) { chain<FlowChain> (state); }
void chainByHand (benchmark::State& state) { chain<HandChain> (state); }

BENCHMARK (chainWithFlowOperators);
BENCHMARK (chainByHand);

void biquadCascadeWithLibraryFilters (benchmark::State& state) { chain<BiquadCascade> (state); }
void biquadCascadeByHand (benchmark::State& state) { chain<HandCascade> (state); }

BENCHMARK (biquadCascadeWithLibraryFilters);
BENCHMARK (biquadCascadeByHand);

template <class Operation>
void perSample (benchmark::State& state, Operation operation)
{
    auto input = noise();
    std::vector<float> output (blockSize);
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
    perSample (state, [] (float x, int i) { return fast_mod2pi (x * 100.0f + (float) i); });
}

void standardFmodTwoPi (benchmark::State& state)
{
    perSample (state, [] (float x, int i) {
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
        ring[i] = x;
        return ring[i - 37].value;
    });
}

void bufferInterpolatedRead (benchmark::State& state)
{
    buffer table (2048);
    for (int i = 0; i < 2048; ++i)
        table[i] = std::sin ((float) i);
    perSample (state, [&] (float x, int i) { return table[std::fabs (x) * 1000.0f + (float) i].value; });
}

void pitchToFrequency (benchmark::State& state)
{
    perSample (state, [] (float x, int) {
        const Pitch p = 60 + x * 12;
        return p->Frequency.value;
    });
}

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
