// The PolyBLEP oscillators: the plain waveforms on an integer phase, with each jump smoothed
// by a two-sample polynomial step (and each corner of the triangle by its integral), so that
// most of the aliasing of the jumps cancels. Near Nyquist the upper harmonics fade out over
// the last tenth of the band; pulses narrower than the step use the exact band-limited
// integral instead (out of line: rare).
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "conversions.h"
#include "fastoscillators.h"
#include "oscillator.h"
#include "units.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vemra
{
namespace Generators
{
namespace PolyBLEP
{
/** A saw-type (rising over the duty share, falling over the rest; duty 0 is a descending saw)
    or, with PULSE, a pulse wave. */
template <bool PULSE>
struct Oscillator : vemra::Oscillator
{
    static constexpr double T = 4294967296.0;
    static constexpr float s = 1.0f / 4294967296.0f;

    Fast::Phase phase, phaseOffset;
    std::uint32_t step = 0, width = 0, breakpoint = 0;
    float inverseWidth = 0, dutyCycle = 0, rising = 0, falling = 0, low = -1, sampleRate = -1;
    double ticksPerHz = 0;
    float gain = 1;
    bool narrowDuty = false;

    explicit Oscillator (float duty = PULSE ? 0.5f : 0.0f)
    {
        setDuty (duty);
        set (param (frequency));
    }

    /** The share of a turn on the high (or rising) part: clamped to [0, 1], 0.5 when not finite. */
    void setDuty (float duty)
    {
        dutyCycle = vemra::internal::isFinite (duty) ? (duty < 0 ? 0.0f : duty > 1 ? 1.0f : duty) : 0.5f;
        breakpoint = static_cast<std::uint32_t> (static_cast<std::uint64_t> (static_cast<double> (dutyCycle) * T));
        constexpr float narrow = 1.0f / 16384;

        if constexpr (PULSE)
        {
            low = dutyCycle == 1 ? 1.0f : -1.0f;
            narrowDuty = dutyCycle > 0 && dutyCycle < narrow;
        }
        else
        {
            narrowDuty = (dutyCycle > 0 && dutyCycle < narrow) || (dutyCycle > 1 - narrow && dutyCycle < 1);
            rising = dutyCycle == 0 ? 0.0f : 2 / dutyCycle;
            falling = dutyCycle == 1 ? 0.0f : 2 / (1 - dutyCycle);
        }
    }

    void reset() override
    {
        phase = {};
        position = 0;
    }

    VEMRA_SAMPLE_PATH void process() override
    {
        const std::uint32_t p = phase.position + phaseOffset.position;
        phase.position += step;
        out = gain == 1 && ! narrowDuty ? wave (p) : faded (p);
    }

protected:
    using vemra::Oscillator::set;

    template <class, class>
    friend struct Generic::Configurable;

    /** Returns at once when neither the frequency's bits nor the sample rate changed. */
    void set (param hz) override
    {
        std::uint32_t newBits, oldBits;
        std::memcpy (&newBits, &hz.value, 4);
        std::memcpy (&oldBits, &frequency.value, 4);
        if (newBits == oldBits && fs.f == sampleRate)
            return;

        frequency = hz;
        if (fs.f != sampleRate)
        {
            sampleRate = fs.f;
            ticksPerHz = vemra::internal::isFinite (sampleRate) && sampleRate > 0 ? T / sampleRate : 0.0;
        }

        const float m = vemra::internal::isFinite (hz.value) ? std::fabs (hz.value) : 0.0f;
        const bool audible = m < sampleRate / 2;
        const double ticks = ticksPerHz == 0 ? 0.0
            : m < sampleRate                 ? static_cast<double> (m) * ticksPerHz
                             : std::fmod (static_cast<double> (m), static_cast<double> (sampleRate)) * ticksPerHz;
        const std::uint32_t advance = ticks >= T ? 0u : static_cast<std::uint32_t> (ticks);

        width = audible ? advance : 0u;
        inverseWidth = width == 0 ? 0.0f : 1.0f / static_cast<float> (width);
        step = std::signbit (hz.value) ? 0u - advance : advance;

        if (audible)
        {
            const float fade = (0.5f - static_cast<float> (width) * s) * 20;
            gain = fade < 0 ? 0.0f : fade > 1 ? 1.0f : fade;
        }
        else
        {
            gain = sampleRate > 0 ? 0.0f : 1.0f;
        }
    }

    /** Sets the phase (radians) and clears the offset, then the frequency. */
    void set (param hz, param radians) override
    {
        phase = radians.value;
        phaseOffset = {};
        set (hz);
    }

    void set (relative turns) override { phaseOffset = turns.value * 2 * 3.14159265358979323846f; }

    /** The polynomial step of a jump at distance d (ticks), 0 beyond one step on either side. */
    VEMRA_SAMPLE_PATH float stepAt (std::uint32_t d) const
    {
        if (d + width >= 2 * width)
            return 0;
        const std::int32_t signedDistance = static_cast<std::int32_t> (d);
        const float x = 1
            - vemra::internal::toFloat (signedDistance < 0 ? -static_cast<std::int64_t> (signedDistance)
                                                           : static_cast<std::int64_t> (signedDistance))
                * inverseWidth;
        return signedDistance < 0 ? x * x : -x * x;
    }

    /** The integrated step of a corner at distance d. */
    VEMRA_SAMPLE_PATH float cornerAt (std::uint32_t d) const
    {
        if (d + width >= 2 * width)
            return 0;
        const std::int32_t signedDistance = static_cast<std::int32_t> (d);
        const float x = 1
            - static_cast<float> (signedDistance < 0 ? -static_cast<std::int64_t> (signedDistance) : signedDistance)
                * inverseWidth;
        return x * x * x;
    }

    VEMRA_SAMPLE_PATH float wave (std::uint32_t p) const
    {
        if constexpr (PULSE)
            return (p < breakpoint ? 1.0f : low) + stepAt (p) - stepAt (p - breakpoint);

        // The saw (duty 0 or 1) is laid out as the straight path, the triangle behind a jump:
        // a saw costs little more than its formula, and a jump is small beside the corners.
        if (VEMRA_LIKELY (breakpoint == 0))
        {
            const float saw = 1 - 2 * vemra::internal::toFloat (p) * s + stepAt (p);
            return dutyCycle == 0 ? saw : -saw;
        }

        // T - p is a whole number (at most 2^32): converted from the integer, the same float as from the double.
        const float line = p < breakpoint
            ? vemra::internal::toFloat (p) * s * rising - 1
            : vemra::internal::toFloat (static_cast<std::int64_t> (4294967296ll - p)) * s * falling - 1;
        return line
            + (rising + falling) * (vemra::internal::toFloat (width) * s / 6)
            * (cornerAt (p) - cornerAt (p - breakpoint));
    }

    /** The wave near or above Nyquist, or of a duty narrower than the step (out of line: rare). */
    VEMRA_RARE_READING_PATH float faded (std::uint32_t p) const
    {
        const float mean = PULSE ? 2 * dutyCycle - 1 : 0.0f;
        if (gain == 0)
            return mean;

        const float w = narrowDuty ? exact (p) : wave (p);
        return gain == 1 ? w : mean + gain * (w - mean);
    }

    /** The wave filtered exactly by the triangular kernel of one step on either side: for
        duties narrower than the step, where the polynomial corrections would overlap. */
    VEMRA_RARE_PATH float exact (std::uint32_t p) const
    {
        const double c = p / T, r = width / T, duty = dutyCycle;

        if (width == 0)
        {
            if constexpr (PULSE)
                return c < duty ? 1.0f : -1.0f;
            return static_cast<float> (c < duty ? 2 * c / duty - 1 : 2 * (1 - c) / (1 - duty) - 1);
        }

        double sum = 0;
        for (int k = -1; k <= 1; ++k)
        {
            const double start = k - c;
            if constexpr (PULSE)
            {
                sum += segment (start, duty, 1, 1, r);
                sum += segment (start + duty, 1 - duty, -1, -1, r);
            }
            else
            {
                sum += segment (start, duty, -1, 1, r);
                sum += segment (start + duty, 1 - duty, 1, -1, r);
            }
        }
        return static_cast<float> (sum);
    }

    /** The kernel-weighted integral of one straight segment (start, length, from, to). */
    static double segment (double start, double length, double from, double to, double r)
    {
        if (length <= 0)
            return 0;

        const double end = start + length;
        auto level = [&] (double u) { return from + (to - from) * (u - start) / length; };
        auto kernel = [&] (double u) { return 1 - std::fabs (u) / r; };

        double sum = 0;
        const double halves[2][2] = { { start > -r ? start : -r, end < 0 ? end : 0.0 },
                                      { start > 0 ? start : 0.0, end < r ? end : r } };
        for (const auto& half : halves)
        {
            const double a = half[0], b = half[1];
            if (! (a < b))
                continue;
            const double ka = kernel (a), kb = kernel (b), va = level (a), vb = level (b);
            sum += (b - a) / (6 * r) * (va * (2 * ka + kb) + vb * (ka + 2 * kb));
        }
        return sum;
    }
};

/** Descends from 1 to -1 over each turn. */
struct Saw : Generic::Configured<Oscillator<false>, Saw>
{
    Saw() : Configured (0.0f) {}
};

/** Rises from -1 to 1 over the first half turn and falls back over the second. */
struct Triangle : Generic::Configured<Oscillator<false>, Triangle>
{
    Triangle() : Configured (0.5f) {}
};

/** 1 for the first half of each turn, -1 for the second. */
struct Square : Generic::Configured<Oscillator<true>, Square>
{
    Square() : Configured (0.5f) {}
};

/** 1 for the duty share of each turn (0.5 unless set), -1 for the rest. */
struct Pulse : Generic::Configured<Oscillator<true>, Pulse>
{
    Pulse() : Configured (0.5f) {}

protected:
    using Oscillator<true>::set;

    template <class, class>
    friend struct Generic::Configurable;

    void set (param hz, param radians, param duty) override
    {
        setDuty (duty.value);
        set (hz, radians);
    }
};
} // namespace PolyBLEP
} // namespace Generators
} // namespace vemra
