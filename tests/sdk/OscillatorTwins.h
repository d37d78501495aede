// Each oscillator family playing inside a sound-like object, with a hand-written twin of the
// same formula on plain members: timed against each other by OscillatorBenchmark.cpp, checked
// for equal outputs by HandWrittenTwinsTests.cpp.
#pragma once

#include "SoundLike.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Twins
{
using namespace vemra;
using namespace vemra::Generators;
using vemra::signal; // the C library declares a function named signal

using BenchmarkSound::SoundLike;

constexpr float hz = 1234.5f;
constexpr float twoPi = 6.28318530717958647692f;

// The integer steps as the families compute them: Fast from the share of a turn, OSM and
// PolyBLEP from the ticks per hertz.
const std::uint32_t fastStep = (std::uint32_t) (std::int64_t) ((double) hz / 44100 * 4294967296.0);
const std::uint32_t tickStep = (std::uint32_t) ((double) hz * (4294967296.0 / 44100));

template <class O>
struct Playing : SoundLike
{
    O oscillator;
    Playing() { oscillator (hz); }
    void process() override { oscillator* in >> out; }
};

/** The same oscillator called directly instead of through a flow: its own cost, apart from
    the flow's dispatch. */
template <class O>
struct Called : SoundLike
{
    O oscillator;
    Called() { oscillator (hz); }
    void process() override
    {
        oscillator.O::process();
        out = in * oscillator.out;
    }
};

// The twins carry the same general cases as the library's forms: a phase-modulation offset
// added to the running phase (0 here, but read every sample), the wrap of that sum, and in
// PolyBLEP the test for a fade near Nyquist and the sign of the duty.

struct BasicSineByHand : SoundLike
{
    float position = 0, offset = 0, increment = (float) ((double) hz * 2.0 * 3.14159265358979323846 * fs.inv);

    void process() override
    {
        const float w = position + offset;
        out = in * std::sin (w >= 0 && w < twoPi ? w : std::fmod (w, twoPi));
        position += increment;
        if (! (position >= 0 && position < twoPi))
            position = std::fmod (position, twoPi);
    }
};

struct BasicSawByHand : SoundLike
{
    float position = 0, offset = 0, increment = (float) ((double) hz * 2.0 * 3.14159265358979323846 * fs.inv);

    void process() override
    {
        const float w = position + offset;
        out = in * ((w >= 0 && w < twoPi ? w : std::fmod (w, twoPi)) / 3.14159265358979f - 1);
        position += increment;
        if (! (position >= 0 && position < twoPi))
            position = std::fmod (position, twoPi);
    }
};

struct FastSineByHand : SoundLike
{
    std::uint32_t phase = 0, offset = 0, step = fastStep;

    void process() override
    {
        std::uint32_t p = phase + offset + 0x40000000u;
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

/** The box-averaged descending saw: a straight line, and the mean across the wrap. Like the
    library's, it keeps the two bits of history that tell a falling interval from one that
    rises or crosses the end of a rising part (a saw whose duty is not 0), and reads its
    slope and bias from members (negative frequencies and wide steps fold into them). */
struct OsmSawByHand : SoundLike
{
    std::uint32_t phase = 0, step = tickStep, threshold = 0;
    unsigned state = 0;
    float f = (float) step * (1.0f / 4294967296.0f), inverse = 1 / f;
    float downSlope = 2.0f / 4294967296.0f, downBias = f - 1, upSlope = 0, upBias = 0;

    // The crossings other than the wrap of a saw of duty 0 are not reached at this setting.
    [[gnu::noinline]] float crossing (unsigned transition, std::uint32_t e) const
    {
        return transition == 4 ? (1 - f) * inverse * (2 * ((float) e * (1.0f / 4294967296.0f)) - f) : 0.0f;
    }

    void process() override
    {
        const std::uint32_t e = phase;
        state = ((state << 1) | (e < threshold ? 1u : 0u)) & 3u;
        const unsigned transition = state | (e < step ? 4u : 0u);
        phase = e + step;
        float value;
        if (transition == 0)
            value = (float) ((std::uint64_t { 1 } << 32) - e) * downSlope + downBias;
        else if (transition == 3)
            value = (float) e * upSlope + upBias;
        else
            value = crossing (transition, e);
        out = in * value;
    }
};

/** The naive descending saw with the two-sample polynomial step at the wrap. */
struct PolyBlepSawByHand : SoundLike
{
    std::uint32_t phase = 0, offset = 0, step = tickStep, breakpoint = 0;
    float inverse = 1.0f / (float) step, gain = 1, duty = 0;
    bool narrow = false;

    // The shapes this setting never reaches (a triangle's corners, a fade near Nyquist, a
    // duty narrower than the step) are branched to as the library branches to them; their
    // arithmetic is not timed here, so they stay out of line and empty.
    [[gnu::noinline]] float otherShape (std::uint32_t) const { return 0; }

    void process() override
    {
        const std::uint32_t p = phase + offset;
        phase += step;
        if (gain != 1 || narrow || breakpoint != 0)
        {
            out = in * otherShape (p);
            return;
        }
        float saw = 1 - 2 * (float) p * (1.0f / 4294967296.0f);
        if (p + step < 2 * step)
        {
            const std::int32_t d = (std::int32_t) p;
            const float x = 1 - (float) (d < 0 ? -(std::int64_t) d : d) * inverse;
            saw += d < 0 ? x * x : -x * x;
        }
        out = in * (duty == 0 ? saw : -saw);
    }
};

struct WavetableByHand : SoundLike
{
    float table[2048];
    float position = 0, offset = 0, increment = (float) ((double) hz * 2048 * fs.inv);

    WavetableByHand()
    {
        // The same table as the library's (the timed loop is what is written by hand).
        const Wavetables::Sine source;
        for (int i = 0; i < 2048; ++i)
            table[i] = source.table[i];
    }

    static float wrap (float x)
    {
        if (x >= 0 && x < 2048)
            return x;
        const float r = std::fmod (x, 2048.0f);
        return r < 0 ? r + 2048 : r;
    }

    void process() override
    {
        position = wrap (position + increment);
        const float read = wrap (position + offset);
        const int i = (int) read;
        const int j = i + 1 < 2048 ? i + 1 : 0;
        out = in * (table[i] + (read - (float) i) * (table[j] - table[i]));
    }
};
} // namespace Twins
