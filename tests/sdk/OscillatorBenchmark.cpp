// Costs per sample of each oscillator family against a hand-written loop of the same formula
// on plain members, inside the sound-like frame of BenchmarkSound.h (goal: at most 5 % slower).
//
// Built with the project compiler into sdk_benchmarks and with clang++-14, the compiler of
// user sounds, into sdk_benchmarks_clang.
#include "BenchmarkSound.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using namespace vemra;
using namespace vemra::Generators;
using vemra::signal; // the C library declares a function named signal

using BenchmarkSound::SoundLike;
using BenchmarkSound::run;

constexpr float hz = 1234.5f;
constexpr float twoPi = 6.28318530717958647692f;

template <class O>
struct Playing : SoundLike
{
    O oscillator;
    Playing() { oscillator (hz); }
    void process() override { oscillator* in >> out; }
};

struct BasicSineByHand : SoundLike
{
    float position = 0, increment = hz * twoPi / 44100;

    void process() override
    {
        out = in * std::sin (position);
        position += increment;
        if (! (position >= 0 && position < twoPi))
            position = std::fmod (position, twoPi);
    }
};

struct BasicSawByHand : SoundLike
{
    float position = 0, increment = hz * twoPi / 44100;

    void process() override
    {
        out = in * (position / 3.14159265358979f - 1);
        position += increment;
        if (! (position >= 0 && position < twoPi))
            position = std::fmod (position, twoPi);
    }
};

struct FastSineByHand : SoundLike
{
    std::uint32_t phase = 0, step = (std::uint32_t) (hz / 44100 * 4294967296.0);

    void process() override
    {
        std::uint32_t p = phase + 0x40000000u;
        if ((p & 0x80000000u) != 0)
            p = ~p;
        const std::uint32_t bits = (p >> 8) | 0x3F800000u;
        float folded;
        std::memcpy (&folded, &bits, 4);
        const float x = folded * 3.14159265358979f - 1.5f * 3.14159265358979f, x2 = x * x;
        out = in * ((((-0.00018542f * x2 + 0.0083143f) * x2 - 0.16666f) * x2 + 1) * x);
        phase += step;
    }
};

/** The box-averaged descending saw: a straight line, and the mean across the wrap. */
struct OsmSawByHand : SoundLike
{
    std::uint32_t phase = 0, step = (std::uint32_t) (hz / 44100 * 4294967296.0);
    float f = step / 4294967296.0f, inverse = 1 / f;

    void process() override
    {
        const std::uint32_t e = phase;
        const float c = (float) e * (1.0f / 4294967296.0f);
        out = in * (e < step ? (1 - f) * inverse * (2 * c - f) : 1 - 2 * c + f);
        phase += step;
    }
};

/** The naive descending saw with the two-sample polynomial step at the wrap. */
struct PolyBlepSawByHand : SoundLike
{
    std::uint32_t phase = 0, step = (std::uint32_t) (hz / 44100 * 4294967296.0);
    float inverse = 1.0f / (float) step;

    void process() override
    {
        const std::uint32_t p = phase;
        float saw = 1 - 2 * (float) p * (1.0f / 4294967296.0f);
        if (p + step < 2 * step)
        {
            const std::int32_t d = (std::int32_t) p;
            const float x = 1 - (float) (d < 0 ? -(std::int64_t) d : d) * inverse;
            saw += d < 0 ? x * x : -x * x;
        }
        out = in * saw;
        phase += step;
    }
};

struct WavetableByHand : SoundLike
{
    float table[2048];
    float position = 0, increment = hz * 2048 / 44100;

    WavetableByHand()
    {
        for (int i = 0; i < 2048; ++i)
            table[i] = std::sin (i * twoPi / 2048);
    }

    void process() override
    {
        position += increment;
        if (position >= 2048)
            position -= 2048;
        const int i = (int) position;
        const int j = i + 1 < 2048 ? i + 1 : 0;
        out = in * (table[i] + (position - (float) i) * (table[j] - table[i]));
    }
};

void basicSine (benchmark::State& state) { run<Playing<Basic::Sine>> (state); }
void basicSineByHand (benchmark::State& state) { run<BasicSineByHand> (state); }
void basicSaw (benchmark::State& state) { run<Playing<Basic::Saw>> (state); }
void basicSawByHand (benchmark::State& state) { run<BasicSawByHand> (state); }
void fastSine (benchmark::State& state) { run<Playing<Fast::Sine>> (state); }
void fastSineByHand (benchmark::State& state) { run<FastSineByHand> (state); }
void osmSaw (benchmark::State& state) { run<Playing<OSM::Saw>> (state); }
void osmSawByHand (benchmark::State& state) { run<OsmSawByHand> (state); }
void polyBlepSaw (benchmark::State& state) { run<Playing<PolyBLEP::Saw>> (state); }
void polyBlepSawByHand (benchmark::State& state) { run<PolyBlepSawByHand> (state); }
void wavetableSine (benchmark::State& state) { run<Playing<Wavetables::Sine>> (state); }
void wavetableSineByHand (benchmark::State& state) { run<WavetableByHand> (state); }

BENCHMARK (basicSine);
BENCHMARK (basicSineByHand);
BENCHMARK (basicSaw);
BENCHMARK (basicSawByHand);
BENCHMARK (fastSine);
BENCHMARK (fastSineByHand);
BENCHMARK (osmSaw);
BENCHMARK (osmSawByHand);
BENCHMARK (polyBlepSaw);
BENCHMARK (polyBlepSawByHand);
BENCHMARK (wavetableSine);
BENCHMARK (wavetableSineByHand);
} // namespace
