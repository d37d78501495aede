// The OSM oscillators: an oscillator state machine that outputs, for every sample, the mean
// of the ideal waveform over the interval of phase the sample covers (a box filter), which
// removes most of the aliasing of the plain formulas at almost the cost of a phase step.
//
// The phase is an integer turn of 2^32 ticks. Each sample knows from two bits of history
// whether its interval lies wholly on the rising or the falling part of the wave, crosses
// the breakpoint between them, crosses the end of the turn, or holds a whole part; each case
// has a closed form. Coefficients are computed when the frequency, duty or sample rate
// changes, never per sample; frequencies at or above the sample rate (rare) take a wide-step
// path out of line.
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "conversions.h"
#include "fastoscillators.h"
#include "oscillator.h"
#include "units.h"

#include <cmath>
#include <cstdint>

namespace vemra
{
namespace Generators
{
namespace OSM
{
enum class Waveform
{
    Saw,  // straight from -1 up to 1 over the duty share of a turn, back down over the rest
    Pulse // high for the duty share of a turn, low for the rest
};

/** The state machine of one oscillator. */
struct Machine
{
    static constexpr double T = 4294967296.0; // ticks per turn
    static constexpr float s = 1.0f / 4294967296.0f;
    static constexpr std::uint64_t turn = std::uint64_t { 1 } << 32; // T as an integer

    enum Transition
    {
        Down = 0,
        ReversePeak = 1,
        UpDown = 2,
        Up = 3,
        DownUpDown = 4,
        DownUp = 5,
        ReverseWrap = 6,
        UpDownUp = 7
    };

    Waveform waveform = Waveform::Saw;
    std::uint32_t increment = 0;
    Fast::Phase offset;      // the running counter
    Fast::Phase phaseOffset; // the modulation offset
    std::uint64_t breakpoint = 0, threshold = 0;
    float fraction = 0, phaseFraction = 0, peakFraction = 0;
    unsigned state = 0;
    bool reverse = false;
    float frequency = 0;
    float sampleRate = -1;
    double stepScale = 0;
    float col = 0, fallingWidth = 1, f = 0, inverseStep = 0;
    float rising = 0, falling = 0, upSlope = 0, downSlope = 0, upBias = 0, downBias = 0;
    float amplitude = 1, gain = 1, peak = 1, high = 1, low = -1;
    bool configured = false;

    Machine (Waveform shape = Waveform::Saw, float duty = 0) : waveform (shape) { setDuty (duty); }

    /** Sets the frequency when it or the sample rate changed. */
    void set (float hz)
    {
        if (configured && hz == frequency && fs.f == sampleRate)
            return;
        configured = true;
        frequency = hz;

        if (fs.f != sampleRate)
        {
            sampleRate = fs.f;
            stepScale = sampleRate > 0 ? T / sampleRate : 0.0;
        }

        const float m = std::fabs (hz);
        std::uint32_t ticks = 0;
        gain = 1;
        if (m < sampleRate)
        {
            ticks = static_cast<std::uint32_t> (static_cast<double> (m) * stepScale);
            f = static_cast<float> (ticks) * s;
            inverseStep = f == 0 ? 0.0f : 1 / f;
        }
        else
        {
            ticks = wide (hz, m);
        }

        const bool negative = hz < 0 && (ticks != 0 || gain != 1);
        if (negative != reverse)
        {
            reverse = negative;
            offset.position = static_cast<std::uint32_t> (breakpoint) - offset.position;
            if (waveform == Waveform::Saw)
            {
                amplitude = -amplitude;
                rising = -rising;
                falling = -falling;
            }
        }

        increment = ticks;
        coefficients();
    }

    /** Sets the frequency and the phase (radians), clearing the modulation offset. */
    void set (float hz, float radians)
    {
        set (hz);
        offset = radians;
        if (reverse)
            offset.position = static_cast<std::uint32_t> (breakpoint) - offset.position;
        phaseOffset = {};
        sync();
    }

    /** The share of a turn on the rising (or high) part: clamped to [0, 1], 0.5 when not finite. */
    void setDuty (float duty)
    {
        const double width = vemra::internal::isFinite (duty) ? (duty < 0       ? 0.0
                                                                     : duty > 1 ? 1.0
                                                                                : static_cast<double> (duty))
                                                              : 0.5;
        const double ticks = width * T;
        const std::uint64_t newBreakpoint = static_cast<std::uint64_t> (ticks);
        fraction = static_cast<float> (ticks - static_cast<double> (newBreakpoint));

        if (reverse)
            offset.position += static_cast<std::uint32_t> (newBreakpoint - breakpoint);
        breakpoint = newBreakpoint;

        col = static_cast<float> ((static_cast<double> (breakpoint) + fraction) / T);
        fallingWidth = static_cast<float> ((T - static_cast<double> (breakpoint) - fraction) / T);
        rising = col == 0 ? 0.0f : amplitude / col;
        falling = fallingWidth == 0 ? 0.0f : amplitude / fallingWidth;
        coefficients();
    }

    /** Offsets the phase by a number of turns (phase modulation). */
    void setPhaseOffset (float turns)
    {
        const Fast::Phase next = turns * 2 * 3.14159265358979323846f;
        const std::uint32_t delta = next.position - phaseOffset.position;
        offset.position = reverse ? offset.position - delta : offset.position + delta;
        phaseOffset = next;
        sync();
    }

    /** Back to the phase of the modulation offset. */
    void reset()
    {
        offset = phaseOffset;
        if (reverse)
            offset.position = static_cast<std::uint32_t> (breakpoint) - offset.position;
        sync();
    }

    /** The mean of the wave over the interval that ends at the current phase; then advances.
        Intervals wholly on one part of the wave are the common case and stay inline. */
    VEMRA_SAMPLE_PATH float tick()
    {
        return waveform == Waveform::Saw ? tickAs<Waveform::Saw>() : tickAs<Waveform::Pulse>();
    }

    /** tick() of a machine whose waveform is expected to be W: an oscillator that knows its
        waveform plays the common intervals of W inline. A machine whose waveform was changed
        to the other one still plays it: all its intervals take the closed forms out of line,
        which test the waveform themselves. */
    template <Waveform W>
    VEMRA_SAMPLE_PATH float tickAs()
    {
        const std::uint32_t e = offset.position;
        state = ((state << 1) | (e < threshold ? 1u : 0u)) & 3u;
        const unsigned transition = state | (e < increment ? 4u : 0u);
        offset.position = e + increment;

        // Another waveform moves every interval off the two inline cases. The only call left
        // on the sample path then reads the machine and writes nothing, so that a loop this
        // is inlined into can keep the phase and the history in registers.
        const unsigned key = transition | (waveform == W ? 0u : 8u);

        // The distance to the end of the turn as an integer (exact in 64 bits), converted to
        // float once: the same value as T - e in double, without the double arithmetic.
        if constexpr (W == Waveform::Saw)
        {
            if (key == Down)
                return vemra::internal::toFloat (static_cast<std::int64_t> (turn - e)) * downSlope + downBias;
            if (key == Up)
                return vemra::internal::toFloat (e) * upSlope + upBias;
        }
        else
        {
            if (key == Down)
                return low;
            if (key == Up)
                return high;
        }
        return crossing (transition, e);
    }

private:
    void coefficients()
    {
        threshold = ! reverse && fraction > 0 ? breakpoint + 1 : breakpoint;
        phaseFraction = reverse ? fraction * s : 0.0f;
        peakFraction = reverse ? 0.0f : fraction * s;
        upSlope = 2 * s * rising;
        downSlope = 2 * s * falling;
        upBias = (2 * phaseFraction - f) * rising - amplitude;
        downBias = (f - 2 * phaseFraction) * falling - amplitude;
        peak = amplitude;
        high = 1;
        low = -1;

        if (gain != 1)
        {
            upSlope *= gain;
            downSlope *= gain;
            upBias *= gain;
            downBias *= gain;
            peak *= gain;
            const float mean = (1 - gain) * (2 * col - 1);
            high = mean + gain;
            low = mean - gain;
        }

        sync();
    }

    /** The history as if the previous interval had been walked. */
    void sync()
    {
        const std::uint32_t previous = offset.position - increment;
        state = previous < threshold ? Up : Down;
    }

    /** A step of a whole turn or more: the whole turns add only the wave's mean, so the
        fraction left is played with its share of the interval as gain. */
    VEMRA_RARE_PATH std::uint32_t wide (float hz, float m)
    {
        if (! vemra::internal::isFinite (hz) || sampleRate <= 0)
        {
            f = inverseStep = 0;
            gain = 1;
            return 0;
        }

        const double rate = sampleRate;
        const double whole = std::floor (static_cast<double> (m) / rate);
        const std::uint32_t ticks = static_cast<std::uint32_t> (std::fmod (static_cast<double> (m), rate) / rate * T);
        const double part = ticks / T;
        const double width = whole + part;
        f = static_cast<float> (part);
        inverseStep = static_cast<float> (1 / width);
        gain = static_cast<float> (part / width);
        return ticks;
    }

    VEMRA_RARE_READING_PATH float crossing (unsigned transition, std::uint32_t e) const
    {
        return waveform == Waveform::Saw ? saw (transition, e) : pulse (transition, e);
    }

    float saw (unsigned transition, std::uint32_t e) const
    {
        const std::uint32_t b = static_cast<std::uint32_t> (breakpoint);
        switch (transition)
        {
            case Up: return static_cast<float> (e) * upSlope + upBias;
            case Down: return static_cast<float> (turn - e) * downSlope + downBias;
            case UpDown:
            {
                const float after = static_cast<float> (e - b) * s - peakFraction;
                const float before = static_cast<float> (increment - (e - b)) * s + peakFraction;
                return peak - inverseStep * (before * before * rising + after * after * falling);
            }
            case DownUp:
            {
                const float after = static_cast<float> (e) * s + phaseFraction;
                const float before = static_cast<float> (increment - e) * s - phaseFraction;
                return -peak + inverseStep * (before * before * falling + after * after * rising);
            }
            case UpDownUp:
                return -(1 - f) * inverseStep * rising
                    * (2 * (static_cast<float> (e) * s + phaseFraction) - f + fallingWidth);
            case DownUpDown:
                return (1 - f) * inverseStep * falling * (2 * (static_cast<float> (e) * s + phaseFraction) - f - col);
            default: return 0;
        }
    }

    float pulse (unsigned transition, std::uint32_t e) const
    {
        const std::uint32_t b = static_cast<std::uint32_t> (breakpoint);
        switch (transition)
        {
            case Up: return high;
            case Down: return low;
            case UpDown: return high - 2 * inverseStep * (static_cast<float> (e - b) * s - peakFraction);
            case DownUp: return 2 * inverseStep * (static_cast<float> (e) * s + phaseFraction) + low;
            case UpDownUp: return high - 2 * inverseStep * fallingWidth;
            case DownUpDown: return 2 * inverseStep * col + low;
            default: return 0;
        }
    }
};

namespace internal
{
/** An oscillator around a state machine of one waveform and duty. */
template <Waveform WAVEFORM, int DUTY_PERCENT>
struct Oscillator : vemra::Oscillator
{
    Machine machine { WAVEFORM, DUTY_PERCENT / 100.0f };

    Oscillator() { set (param (frequency)); }

    void reset() override
    {
        machine.reset();
        position = 0;
    }

    VEMRA_SAMPLE_PATH void process() override { out = machine.tickAs<WAVEFORM>(); }

protected:
    using vemra::Oscillator::set;

    template <class, class>
    friend struct Generic::Configurable;

    void set (param hz) override
    {
        if (machine.configured && hz.value == machine.frequency && fs.f == machine.sampleRate)
            return;
        vemra::Oscillator::set (hz);
        machine.set (hz.value);
    }

    void set (param hz, param radians) override
    {
        vemra::Oscillator::set (hz, radians);
        machine.set (hz.value, radians.value);
    }

    void set (relative turns) override
    {
        vemra::Oscillator::set (turns);
        machine.setPhaseOffset (turns.value);
    }
};
} // namespace internal

/** Descends from 1 to -1 over each turn. */
struct Saw : Generic::Configured<internal::Oscillator<Waveform::Saw, 0>, Saw>
{};

/** Rises from -1 to 1 over the first half turn and falls back over the second. */
struct Triangle : Generic::Configured<internal::Oscillator<Waveform::Saw, 50>, Triangle>
{};

/** 1 for the first half of each turn, -1 for the second. */
struct Square : Generic::Configured<internal::Oscillator<Waveform::Pulse, 50>, Square>
{};

/** 1 for the duty share of each turn (0.5 unless set), -1 for the rest. */
struct Pulse : Generic::Configured<internal::Oscillator<Waveform::Pulse, 50>, Pulse>
{
    void setDuty (float duty) { machine.setDuty (duty); }

protected:
    using internal::Oscillator<Waveform::Pulse, 50>::set;

    template <class, class>
    friend struct Generic::Configurable;

    void set (param hz, param radians, param duty) override
    {
        machine.setDuty (duty.value);
        set (hz, radians);
    }
};
} // namespace OSM
} // namespace Generators
} // namespace vemra
