// The simplest recursive filters of the DSP library: the DC blocker and the generic
// all-pole filter of a fixed order (with its first-order form, a one-pole smoother).
#pragma once

#include "generic.h"
#include "units.h"

#include <cmath>

namespace vemra
{
namespace Filters
{
/** Removes the constant part of a signal: out = in - previous in + r x out. */
struct DCF : Modifier
{
    float r = 0.995f;
    float z = 0; // the previous input

    /** The pole radius: closer to 1 keeps more of the low end. */
    void set (param radius) override { r = radius; }

    void process() override
    {
        out = in - z + r * out;
        z = in;
    }
};

/** An all-pole filter of ORDER feedback coefficients: out = in - sum a[i] x y[i], where y
    holds the previous outputs, newest first. */
template <int ORDER>
struct IIR : Modifier
{
    static_assert (ORDER >= 1, "an IIR filter needs at least one coefficient");

    float a[ORDER] {};
    float y[ORDER] {};

    /** Takes exactly ORDER coefficients, a1 to aN. */
    template <class... C>
    void set (C... coefficients)
    {
        static_assert (sizeof...(C) == ORDER, "IIR<ORDER>::set takes exactly ORDER coefficients");
        const float list[] = { static_cast<float> (coefficients)... };
        for (int i = 0; i < ORDER; ++i)
            a[i] = list[i];
    }

    template <class... C>
    IIR& operator() (C... coefficients)
    {
        set (coefficients...);
        return *this;
    }

    void process() override
    {
        float sum = in;
        for (int i = 0; i < ORDER; ++i)
            sum -= a[i] * y[i];

        for (int i = ORDER - 1; i > 0; --i)
            y[i] = y[i - 1];

        y[0] = sum;
        out = sum;
    }
};

/** The one-pole smoother: out = in x a + out x b, with b = 1 - a. */
template <>
struct IIR<1> : Modifier
{
    float a = 1;
    float b = 0;

    /** The share of each new input: 1 passes the input, smaller values smooth more. */
    void set (param c) override
    {
        a = c;
        b = 1 - a;
    }

    void process() override { out = in * a + out * b; }

    /** The phase delay at f Hz, in seconds (positive for a lag). */
    float phase (float f) const
    {
        const double W = 2 * 3.14159265358979323846 * f / fs.d;
        return static_cast<float> (std::atan2 (b * std::sin (W), 1 - b * std::cos (W))
                                   / (2 * 3.14159265358979323846 * f));
    }

    /** The group delay at f Hz, in samples: that of the pole at b,
        (b cos W - b^2) / (1 - 2 b cos W + b^2) with W = 2 pi f / fs. (The expression
        (1 - a^2) / (1 - 2 a cos W + a^2), in the input share a, is not this filter's group
        delay: it disagrees with the response evaluated numerically.) */
    float delay (float f) const
    {
        const double W = 2 * 3.14159265358979323846 * f / fs.d;
        const double p = b;
        return static_cast<float> ((p * std::cos (W) - p * p) / (1 - 2 * p * std::cos (W) + p * p));
    }
};
} // namespace Filters
} // namespace vemra
