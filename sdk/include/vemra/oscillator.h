// The oscillator base of the DSP library and its fast sine approximation.
//
// An oscillator keeps a frequency, a phase position that advances by an increment every
// sample, and a phase offset for modulation: osc (440) sets the frequency, osc (440, 0) also
// resets the phase (radians), osc (440, +lfo) adds phase modulation (a relative phase, in
// turns). The families built on it live in namespace Generators.
#pragma once

#include "fastmod.h"
#include "generic.h"
#include "inlining.h"
#include "units.h"

#include <cstdint>
#include <cstring>

namespace vemra
{
namespace internal
{
/** Whether a value is finite, read from its exponent bits: unlike std::isfinite, the test
        survives -ffast-math, which the phase conversions rely on to stay defined. */
inline bool isFinite (double v)
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}
} // namespace internal

namespace Generic
{
/** The frequency, phase and phase offset shared by every periodic generator. */
template <class S>
struct Oscillator : Generator<S>
{
    Frequency frequency; // Hz
    Phase offset;        // radians added to the position when reading

    /** Back to phase 0. */
    void reset() override { position = 0; }

protected:
    template <class, class>
    friend struct Configurable;

    Phase increment; // radians per sample
    Phase position;  // radians

    /** Sets the frequency: the increment becomes frequency x 2 pi / fs. */
    void set (param hz) override
    {
        frequency = hz;
        increment = static_cast<float> (static_cast<double> (hz.value) * 2.0 * 3.14159265358979323846 * fs.inv);
    }

    /** Sets the phase (radians), then the frequency. */
    void set (param hz, param phase) override
    {
        position = phase;
        set (hz);
    }

    /** Sets the frequency and a phase offset (turns). */
    void set (param hz, relative phase) override
    {
        set (hz);
        set (phase);
    }

    /** Offsets the phase by a number of turns. */
    void set (relative phase) override { offset = phase.value * 2 * 3.14159265358979323846f; }

    using Generator<S>::set;
};
} // namespace Generic

using Oscillator = Generic::Oscillator<signal>;

/** Polynomial approximations of sine and cosine, for oscillators and modulation. */
namespace fast
{
/** The odd polynomial that approximates sin(x) on [-pi/2, pi/2]. */
inline float polynomial (float x)
{
    const float x2 = x * x;
    return (((-0.00018542f * x2 + 0.0083143f) * x2 - 0.16666f) * x2 + 1) * x;
}

/** sin(x) for any x, through fast_mod2pi and the symmetries of the sine. */
inline float sin (float x)
{
    x = fast_mod2pi (x);
    if (x > 1.5f * 3.14159265358979323846f)
        x -= 2 * 3.14159265358979323846f;
    else if (x > 0.5f * 3.14159265358979323846f)
        x = 3.14159265358979323846f - x;
    return polynomial (x);
}

/** cos(x) for any x. */
inline float cos (float x)
{
    x = fast_mod2pi (x);
    x = x < 3.14159265358979323846f ? 0.5f * 3.14159265358979323846f - x : x - 1.5f * 3.14159265358979323846f;
    return polynomial (x);
}

/** The sine of a 32-bit phase, in which a full turn is 2^32. */
inline float sinp (std::uint32_t phase)
{
    float x = fast_modp (phase);
    if (x > 1.5f * 3.14159265358979323846f)
        x -= 2 * 3.14159265358979323846f;
    else if (x > 0.5f * 3.14159265358979323846f)
        x = 3.14159265358979323846f - x;
    return polynomial (x);
}

/** The cosine of a 32-bit phase. */
inline float cosp (std::uint32_t phase)
{
    const float x = fast_modp (phase);
    return polynomial (x < 3.14159265358979323846f ? 0.5f * 3.14159265358979323846f - x
                                                   : x - 1.5f * 3.14159265358979323846f);
}
} // namespace fast
} // namespace vemra
