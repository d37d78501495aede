// The pieces a DSP engineer writes by hand for the whole-sound pairs (SoundPairs.cpp,
// ExamplePairs.cpp): plain coefficient records and inline steps, with the same arithmetic as
// the library's objects so that both sides give the same samples. Settings are worked out
// once, outside the sample loop; the loops keep their state in locals.
#pragma once

#include <vemra.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace HandSounds
{
constexpr double pi = 3.14159265358979323846;
constexpr float twoPi = 2 * 3.14159265358979323846f;

/** One step of a control's smoothed copy towards its value. */
inline float smooth (float smoothed, float value)
{
    constexpr float keep = 0.999f;
    return smoothed * keep + (1 - keep) * value;
}

/** Radians per sample of hz at the library's sample rate. */
inline float radiansPerSample (float hz)
{
    return static_cast<float> (static_cast<double> (hz) * 2.0 * pi * vemra::fs.inv);
}

/** A phase in radians advanced past the end of the turn, brought back into it. */
inline float wrapTurn (float phase) { return phase >= twoPi ? phase - twoPi : phase; }

/** A read position d samples behind the newest of a ring of `slots` samples (d clamped to
    the ring's longest delay, slots - 1): how many slots behind the write index the older
    of the two samples lies, and the share of the newer one. */
struct TapAt
{
    int behind = 1;
    float toNewer = 0;

    TapAt (float d, int slots)
    {
        const float limit = static_cast<float> (slots - 1);
        d = d > 0 ? (d < limit ? d : limit) : 0.0f;
        const int whole = static_cast<int> (d);
        const float fraction = d - static_cast<float> (whole);
        behind = 1 + whole + (fraction > 0 ? 1 : 0);
        toNewer = fraction > 0 ? 1 - fraction : 0.0f;
    }

    float read (const float* samples, int write, int slots) const
    {
        int slot = write - behind;
        slot = slot < 0 ? slot + slots : slot;
        const int next = slot + 1 == slots ? 0 : slot + 1;
        const float a = samples[slot];
        return a + toNewer * (samples[next] - a);
    }
};

/** The sample d samples behind the newest in a ring whose next write goes to `write`. */
inline float tap (const float* samples, int slots, int write, float d)
{
    return TapAt (d, slots).read (samples, write, slots);
}

/** An RBJ biquad's coefficients and its transposed direct form II state. */
struct Biquad
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z0 = 0, z1 = 0;

    static Biquad lowPass (float hz, float q)
    {
        const double w = 2 * pi * static_cast<double> (hz) / vemra::fs.d;
        const float cosine = static_cast<float> (std::cos (w));
        const float alpha = static_cast<float> (std::sin (w) / (2 * (q > 0.5f ? q : 0.5f)));
        const double a0 = 1 + static_cast<double> (alpha);
        const float oneLessCos = 1 - cosine;

        Biquad filter;
        filter.b0 = static_cast<float> (oneLessCos / 2.0 / a0);
        filter.b1 = static_cast<float> (static_cast<double> (oneLessCos) / a0);
        filter.b2 = filter.b0;
        filter.a1 = static_cast<float> (-2 * static_cast<double> (cosine) / a0);
        filter.a2 = static_cast<float> ((1 - static_cast<double> (alpha)) / a0);
        return filter;
    }
};

/** A one-pole low-pass: y = b0 x + a1 y. */
struct OnePole
{
    float b0 = 1, a1 = 0;

    static OnePole lowPass (float hz)
    {
        const float e = std::exp (-hz * vemra::fs.w);
        return { 1 - e, e };
    }
};

/** A sine from a 32-bit phase (a turn is 2^32) folded into a quarter turn, and the odd
    polynomial of the sine there. */
struct Sine
{
    std::uint32_t phase = 0, step = 0;

    Sine (float hz, float radians)
    {
        double cycles = hz / vemra::fs.d;
        if (std::fabs (cycles) >= 1)
            cycles = std::fmod (cycles, 1.0);
        step = static_cast<std::uint32_t> (static_cast<std::int64_t> (cycles * 4294967296.0));

        double turns = static_cast<double> (radians) / (2 * pi);
        turns -= std::floor (turns);
        const double ticks = turns * 4294967296.0;
        phase = ticks < 4294967296.0 ? static_cast<std::uint32_t> (ticks) : 0u;
    }

    float next()
    {
        std::uint32_t p = phase + 0x40000000u;
        if ((p & 0x80000000u) != 0)
            p = ~p;
        const std::uint32_t bits = (p >> 8) | 0x3F800000u;
        float unit;
        std::memcpy (&unit, &bits, sizeof (unit));
        const float x = unit * 3.14159265358979323846f - 1.5f * 3.14159265358979323846f;
        const float x2 = x * x;
        phase += step;
        return (((-0.00018542f * x2 + 0.0083143f) * x2 - 0.16666f) * x2 + 1) * x;
    }
};
} // namespace HandSounds
