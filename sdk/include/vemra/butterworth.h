// Butterworth filters: maximally flat pass bands. The low-pass filters are the one-pole
// bilinear form and the biquad; the others come from the prototype engine.
#pragma once

#include "biquad.h"
#include "generic.h"
#include "prototype.h"
#include "units.h"

#include <cmath>

namespace vemra
{
namespace Filters
{
namespace Butterworth
{
template <int ORDER>
struct LPF
{
    static_assert (ORDER == 1 || ORDER == 2, "Butterworth low-pass filters are of order 1 or 2");
};

/** First order: out = b0 x (in + z) - a1 x out, z being the previous input. */
template <>
struct LPF<1> : Modifier
{
    float f = 0;
    float b0 = 1;
    float a1 = 0;
    float z = 0;

    /** The cutoff in Hz, recomputed only on a change; a cutoff that is not finite or lies
        outside 0 to half the sample rate (exclusive) is ignored. */
    void set (param cutoff) override
    {
        if (cutoff.value == f || ! (std::isfinite (cutoff.value) && cutoff.value > 0 && cutoff.value < fs.nyquist))
            return;

        f = cutoff;
        const double c = 1 / std::tan (3.14159265358979323846 * static_cast<double> (f) / fs.d);
        b0 = static_cast<float> (1 / (1 + c));
        a1 = static_cast<float> ((1 - c) / (1 + c));
    }

    void process() override
    {
        out = b0 * (in + z) - a1 * out;
        z = in;
    }
};

/** Second order: the biquad low-pass, whose default quality is Butterworth's. */
template <>
struct LPF<2> : Biquad::LPF
{};

template <int ORDER>
using HPF = PrototypeFilter<0, ORDER, Response::HighPass>;

template <int ORDER>
using BPF = PrototypeFilter<0, ORDER, Response::BandPass>;

template <int ORDER>
using BRF = PrototypeFilter<0, ORDER, Response::BandReject>;
} // namespace Butterworth
} // namespace Filters
} // namespace vemra
