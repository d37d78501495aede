// The modal resonator: a decaying sine at one frequency, excited by each input sample once.
#pragma once

#include "generic.h"
#include "units.h"

#include <cmath>

namespace vemra
{
namespace Modifiers
{
/** out = in x gain + a1 x y1 + a2 x y2, with poles at radius d and angle f x w. */
struct Modal : Modifier
{
    float a1 = 0;
    float a2 = 0;
    float y1 = 0;
    float y2 = 0;
    float gain = 0.05f;

    /** Frequency in Hz and decay time in seconds (the envelope falls by e^-pi over it);
        clears the history. */
    void set (param f, param decay) override
    {
        gain = 0.05f;
        const double d = clampTo (std::exp (-3.14159265358979323846 / (static_cast<double> (decay.value) * fs.d)),
                                  0.000001, 0.9999);
        a1 = static_cast<float> (2 * d * clampTo (std::cos (static_cast<double> (f.value) * fs.w), -0.9999, 0.9999));
        a2 = static_cast<float> (-d * d);
        y1 = y2 = 0;
        in = 0;
        out = 0;
    }

    /** As set (f, decay), then the excitation gain g (scaled by 0.05, at most 0.05 either way). */
    void set (param f, param decay, param g) override
    {
        set (f, decay);
        gain = static_cast<float> (clampTo (g.value * 0.05, -0.05, 0.05));
    }

    using Modifier::input;

    /** Scales each new input by the excitation gain. */
    void input() override { in = in * gain; }

    void process() override
    {
        out = in + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = out;
        in = 0;
    }

private:
    static double clampTo (double x, double low, double high) { return std::fmin (std::fmax (x, low), high); }
};
} // namespace Modifiers
} // namespace vemra
