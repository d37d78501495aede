// The Fast oscillators: a 32-bit integer phase (a full turn is 2^32 ticks) that wraps by
// overflow, and the polynomial sine. Fast::Increment and Fast::Phase are the integer phase
// types that the OSM and PolyBLEP families build on as well.
//
// Per-sample contract: process() never allocates, locks or throws; every conversion from a
// float is defined for every input (NaN and infinities included).
#pragma once

#include "oscillator.h"
#include "units.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vemra
{
namespace Generators
{
namespace Fast
{
/** A phase step in 2^-32 turns, signed. */
struct Increment
{
    std::int32_t amount = 0;

    /** The step of hz at the current sample rate: hz / fs turns, reduced into (-1, 1) turn
        first, so that 1.25 fs steps like 0.25 fs; 0 for a non-finite hz or without a rate. */
    void set (double hz)
    {
        double cycles = fs.d > 0 && vemra::internal::isFinite (hz) ? hz / fs.d : 0.0;
        if (! vemra::internal::isFinite (cycles))
            cycles = 0;
        if (std::fabs (cycles) >= 1)
            cycles = wholeTurnsOff (cycles);
        amount = static_cast<std::int32_t> (
            static_cast<std::uint32_t> (static_cast<std::int64_t> (cycles * 4294967296.0)));
    }

    /** cycles less its whole turns. It sees finite operands only, so fmod sets no errno:
        the result depends on the argument alone, and a loop around a rare retuning keeps
        what it holds in registers. */
    VEMRA_RARE_VALUE_PATH static double wholeTurnsOff (double cycles) { return std::fmod (cycles, 1.0); }

    /** The step in turns. */
    operator float() const { return static_cast<float> (amount / 4294967296.0); }

    /** Both steps added, wrapping as the phase does. */
    Increment operator+ (Increment other) const
    {
        Increment sum;
        sum.amount = static_cast<std::int32_t> (static_cast<std::uint32_t> (amount)
                                                + static_cast<std::uint32_t> (other.amount));
        return sum;
    }
};

/** A phase in 2^-32 turns. */
struct Phase
{
    std::uint32_t position = 0;

    Phase() = default;
    Phase (float radians) { *this = radians; }

    /** The phase of an angle in radians, reduced into one turn; 0 for a non-finite angle. */
    Phase& operator= (float radians)
    {
        double cycles = static_cast<double> (radians) / (2 * 3.14159265358979323846);
        if (! vemra::internal::isFinite (cycles))
            cycles = 0;
        cycles -= std::floor (cycles);
        const double ticks = cycles * 4294967296.0;
        position = ticks < 4294967296.0 ? static_cast<std::uint32_t> (ticks) : 0u;
        return *this;
    }

    /** The phase in turns, [0, 1). */
    double cycles() const { return position / 4294967296.0; }

    double radians() const { return cycles() * 2 * 3.14159265358979323846; }

    /** The phase in turns from its top 23 bits, [0, 1). */
    operator float() const { return vemra::internal::fractionOfTurn (position); }

    /** The sum of both phases as an angle folded into [-pi/2, pi/2] with the same sine:
        a quarter turn is added, the upper half turn mirrored onto the lower. */
    float angle (Phase other) const
    {
        std::uint32_t p = position + other.position + 0x40000000u;
        if ((p & 0x80000000u) != 0)
            p = ~p;
        return vemra::internal::floatFromBits ((p >> 8) | 0x3F800000u) * 3.14159265358979323846f
            - 1.5f * 3.14159265358979323846f;
    }

    /** Both phases added, wrapping at a turn. */
    Phase operator+ (Phase other) const
    {
        Phase sum;
        sum.position = position + other.position;
        return sum;
    }

    Phase& operator+= (Increment step)
    {
        position += static_cast<std::uint32_t> (step.amount);
        return *this;
    }
};

/** A sine from the integer phase and the polynomial; constructed at 1,000 Hz. */
struct Sine : Generic::Configured<Oscillator, Sine>
{
    Phase phase;       // the running phase
    Phase phaseOffset; // the modulation offset
    Increment step;

    Sine() { set (param (1000)); }

    void reset() override
    {
        phase = {};
        phaseOffset = {};
        Oscillator::position = 0;
        Oscillator::offset = 0;
        set (param (frequency), param (0));
    }

    VEMRA_SAMPLE_PATH void process() override
    {
        out = fast::polynomial (phase.angle (phaseOffset));
        phase += step;
    }

protected:
    using Oscillator::set;

    template <class, class>
    friend struct Generic::Configurable;

    /** Recomputes the step only when the frequency or the sample rate changed. */
    void set (param hz) override
    {
        if (hz.value == frequency.value && fs.d == rate)
            return;
        frequency = hz;
        rate = fs.d;
        step.set (hz.value);
    }

    /** Sets the phase (radians) and clears the offset, then the frequency. */
    void set (param hz, param radians) override
    {
        phase = radians.value;
        phaseOffset = {};
        set (hz);
    }

    void set (relative turns) override { phaseOffset = turns.value * 2 * 3.14159265358979323846f; }

private:
    double rate = -1; // the sample rate the step was computed at
};

/** Rises from 0 to 1 over each turn, from the integer phase. */
struct Phasor : Generic::Configured<Sine, Phasor>
{
    void reset() override { phase = {}; }

    VEMRA_SAMPLE_PATH void process() override
    {
        out = static_cast<float> (phase + phaseOffset);
        phase += step;
    }
};

/** White noise in [-1, 1) from 15 random bits, made without a division. */
struct Noise : Oscillator
{
    void process() override
    {
        const std::uint32_t bits = ((static_cast<std::uint32_t> (std::rand()) & 0x7FFFu) << 1) | 0x43800000u;
        out = vemra::internal::floatFromBits (bits) - 257.0f;
    }
};
} // namespace Fast
} // namespace Generators
} // namespace vemra
