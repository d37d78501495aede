// The Basic oscillators: the textbook formulas evaluated at a phase in radians. They alias
// freely above a few kHz, which makes them the plain reference the other families improve on.
//
// Per-sample contract: process() never allocates, locks or throws.
#pragma once

#include "oscillator.h"

#include <cmath>
#include <cstdlib>

namespace vemra
{
namespace Generators
{
namespace Basic
{
namespace internal
{
constexpr float pi = 3.14159265358979323846f;

/** An oscillator whose output is a function of the wrapped phase w, read before the
        phase advances. */
template <class Shape>
struct Periodic : Generic::Configured<Oscillator, Shape>
{
    VEMRA_SAMPLE_PATH void process() override
    {
        // Inside the turn already (the common case) the phase needs no wrapping.
        const float w = this->position.value + this->offset.value;
        this->out = static_cast<Shape&> (*this).at (w >= 0 && w < 2 * pi ? w : Phase::wrap (w));
        this->position += this->increment;
    }
};
} // namespace internal

/** sin(w). */
struct Sine : internal::Periodic<Sine>
{
    float at (float w) const { return std::sin (w); }
};

/** Rises from -1 at phase 0 to 1 at the end of the turn. */
struct Saw : internal::Periodic<Saw>
{
    float at (float w) const { return w / internal::pi - 1; }
};

/** Rises from 0 to 1 over each turn. */
struct Phasor : internal::Periodic<Phasor>
{
    float at (float w) const { return (w / internal::pi - 1) * 0.5f + 0.5f; }
};

/** 1 at phase 0, -1 at half a turn, straight lines between. */
struct Triangle : internal::Periodic<Triangle>
{
    float at (float w) const { return std::fabs (2 * w / internal::pi - 2) - 1; }
};

/** -1 for the first half of each turn, 1 for the second. */
struct Square : internal::Periodic<Square>
{
    float at (float w) const { return w > internal::pi ? 1.0f : -1.0f; }
};

/** -1 for the first duty share of each turn, 1 after it. */
struct Pulse : internal::Periodic<Pulse>
{
    param duty = 0.5f;

    float at (float w) const { return w > duty.value * 2 * internal::pi ? 1.0f : -1.0f; }

protected:
    using Oscillator::set;

    void set (param hz, param phase, param newDuty) override
    {
        duty = newDuty;
        Oscillator::set (hz, phase);
    }
};

/** White noise in [-1, 1] from the C generator (no phase). */
struct Noise : Oscillator
{
    void process() override
    {
        // In floating point: rand() x 2 in int would overflow for a RAND_MAX of 2^31 - 1.
        out = static_cast<float> (std::rand()) * (2.0f / static_cast<float> (RAND_MAX)) - 1.0f;
    }
};
} // namespace Basic
} // namespace Generators
} // namespace vemra
