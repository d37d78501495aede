// One-pole low- and high-pass filters, tuned by their cutoff in Hz.
#pragma once

#include "config.h"
#include "generic.h"
#include "inlining.h"
#include "scalar.h"
#include "units.h"

#include <cmath>

namespace vemra
{
namespace Filters
{
namespace OnePole
{
/** A first-order section: out = b0 x in + b1 x z + a1 x out, z being the previous input.
    The coefficients are recomputed only when the cutoff changes. */
struct Filter : Modifier
{
    float f = 0;
    float a1 = 0;
    float b0 = 1;
    float b1 = 0;
    float z = 0;

    /** The cutoff in Hz. A cutoff that is not finite, or is negative, is ignored: it would
        make the filter unstable. */
    void set (param cutoff) override
    {
        if (cutoff.value != f && std::isfinite (cutoff.value) && cutoff.value >= 0)
        {
            f = cutoff;
            init();
        }
    }

    /** Back to a pass-through with no cutoff and empty state. */
    void reset() override
    {
        f = 0;
        a1 = 0;
        b0 = 1;
        b1 = 0;
        z = 0;
        out = 0;
    }

    void process() override
    {
        out = keptNormal (b0 * in + b1 * z + a1 * out);
        z = in;
    }

protected:
    virtual void init() = 0;

    /** A new output kept out of the denormal range. Where the processing threads flush
        denormals to zero (an adapter's block switches the thread's unit on) nothing needs
        adding, and an add inside the recurrence would lengthen each sample's chain of
        dependent operations by its latency; elsewhere the output gets DENORMALISE. */
    VEMRA_SAMPLE_PATH static float keptNormal (float output)
    {
#if VEMRA_HAS_DENORMAL_SWITCH
        return output;
#else
        return output + DENORMALISE;
#endif
    }
};

struct LPF : Generic::Configured<Filter, LPF>
{
    void process() override { out = keptNormal (b0 * in + a1 * out); }

    /** The phase at f Hz over the angular frequency, in seconds (negative for a lag):
        atan2 (-a1 sin W, 1 - a1 cos W) / (2 pi f), the angle of 1 / (1 - a1 e^-jW), since the
        gain b0 is real. (With b0 in place of the 1 the angle would not be this filter's.) */
    float phase (float frequency) const
    {
        const double W = 2 * 3.14159265358979323846 * frequency / fs.d;
        return static_cast<float> (std::atan2 (-a1 * std::sin (W), 1 - a1 * std::cos (W))
                                   / (2 * 3.14159265358979323846 * frequency));
    }

protected:
    void init() override
    {
        const float e = std::exp (-f * fs.w);
        b0 = 1 - e;
        a1 = e;
    }
};

struct HPF : Generic::Configured<Filter, HPF>
{
protected:
    void init() override
    {
        const float e = std::exp (-f * fs.w);
        b0 = 0.5f * (1 + e);
        b1 = -b0;
        a1 = e;
    }
};
} // namespace OnePole
} // namespace Filters
} // namespace vemra
