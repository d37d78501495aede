// The prototype-transform engine behind the Butterworth and Chebyshev filters: an analogue
// prototype pole pair (and, for Chebyshev type 2, its zeros) is moved to the wanted edges by
// the low-pass to low-, high-, band-pass or band-reject transform after pre-warping, mapped
// by the bilinear transform, and split into second-order sections that compute in double.
// A setting that is out of range, or that would give an unstable section, is ignored and
// the filter keeps what it had.
#pragma once

#include "generic.h"
#include "units.h"

#include <cfloat>
#include <cmath>
#include <complex>

namespace vemra
{
namespace Filters
{
enum class Response
{
    LowPass,
    HighPass,
    BandPass,
    BandReject
};

/** FAMILY 0 Butterworth, 1 Chebyshev type 1, 2 Chebyshev type 2; prototype ORDER 1 or 2. */
template <int FAMILY, int ORDER, Response RESPONSE>
struct PrototypeFilter : Modifier
{
    static_assert (FAMILY >= 0 && FAMILY <= 2,
                   "the prototype families are Butterworth (0) and Chebyshev types 1 and 2");
    static_assert (ORDER == 1 || ORDER == 2, "prototype filters are of order 1 or 2");
    static_assert (FAMILY == 0 || ORDER == 2, "Chebyshev prototypes are of order 2");

    static constexpr bool band = RESPONSE == Response::BandPass || RESPONSE == Response::BandReject;
    static constexpr int sectionCount = band ? ORDER : 1;

    /** Pass-band ripple in dB (type 1) or stop-band attenuation in dB (type 2). */
    static constexpr double defaultRipple = FAMILY == 1 ? 1.0 : (FAMILY == 2 ? 40.0 : 0.0);

    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
    };

    Section sections[sectionCount];

    // The settings the coefficients were made for.
    double lower = 0, upper = 0, ripple = 0, rate = 0;

    /** The edge in Hz (low- and high-pass). */
    void set (param edge) override
    {
        if constexpr (! band)
            configure (edge, 0, defaultRipple);
    }

    /** Band responses: the lower and upper edges in Hz; the others: the edge and the ripple. */
    void set (param first, param second) override
    {
        if constexpr (band)
            configure (first, second, defaultRipple);
        else
            configure (first, 0, second);
    }

    /** Band responses: the edges in Hz and the ripple in dB. */
    void set (param first, param second, param dB) override
    {
        if constexpr (band)
            configure (first, second, dB);
    }

    /** Clears the state of every section, the input and the output. */
    void reset() override
    {
        for (auto& section : sections)
            section.z1 = section.z2 = 0;

        in = 0;
        out = 0;
    }

    void process() override
    {
        double s = in;

        for (auto& section : sections)
        {
            const double next = section.b0 * s + section.z1;
            section.z1 = section.b1 * s - section.a1 * next + section.z2;
            section.z2 = section.b2 * s - section.a2 * next;
            s = next;
        }

        out = static_cast<float> (s);
    }

private:
    using Complex = std::complex<double>;

    static Complex bilinear (Complex v) { return (1.0 + v) / (1.0 - v); }

    struct Roots
    {
        Complex first, second;
    };

    /** The band transform of a prototype root v: the roots of s^2 - v w s + c^2. */
    static Roots bandRoots (Complex v, double centre, double width)
    {
        const Complex half = v * width / 2.0;
        const Complex root = std::sqrt (half * half - centre * centre);
        return { half + root, half - root };
    }

    void configure (double newLower, double newUpper, double newRipple)
    {
        const double R = fs.d;

        if (newLower == lower && newUpper == upper && newRipple == ripple && R == rate)
            return;

        if (! (std::isfinite (newLower) && std::isfinite (newUpper) && std::isfinite (newRipple) && std::isfinite (R)))
            return;

        if (newLower <= 0 || newLower >= R / 2)
            return;

        if (band && (newUpper <= newLower || newUpper >= R / 2))
            return;

        if (FAMILY != 0 && (newRipple <= 0 || newRipple > 120))
            return;

        // The analogue prototype.
        const double d = 0.70710678118654752440;
        Complex pole = ORDER == 1 ? Complex (-1, 0) : Complex (-d, d);
        const Complex zero0 (0, 1.41421356237309504880);
        double passGain = 1;

        if constexpr (FAMILY != 0)
        {
            const double epsilon = std::sqrt (std::expm1 (newRipple * 2.30258509299404568401799145468436421 / 10));
            const double t = (FAMILY == 1 ? std::asinh (1 / epsilon) : std::asinh (epsilon)) / 2;
            pole = Complex (-std::sinh (t), std::cosh (t)) * d;

            if constexpr (FAMILY == 1)
                passGain = std::pow (10.0, -newRipple / 20);
            else
                pole = 1.0 / pole;
        }

        const double e = std::tan (3.14159265358979323846 * newLower / R);
        Section made[sectionCount];
        Complex reference = 1;

        if constexpr (! band)
        {
            const bool high = RESPONSE == Response::HighPass;
            const Complex p = bilinear (high ? e / pole : e * pole);
            Complex z = high ? 1.0 : -1.0;

            if constexpr (FAMILY == 2)
                z = bilinear (high ? e / zero0 : e * zero0);

            if constexpr (ORDER == 1)
                made[0] = section (p, 0.0, z, 0.0);
            else
                made[0] = section (p, std::conj (p), z, std::conj (z));

            reference = high ? -1.0 : 1.0;
        }
        else
        {
            const bool reject = RESPONSE == Response::BandReject;
            const double h = std::tan (3.14159265358979323846 * newUpper / R);
            const double centre = std::sqrt (e * h);
            const double width = h - e;

            const Roots poles = bandRoots (reject ? 1.0 / pole : pole, centre, width);
            const Roots zeros = bandRoots (reject ? 1.0 / zero0 : zero0, centre, width);
            const Complex notch = bilinear (Complex (0, centre));

            for (int i = 0; i < sectionCount; ++i)
            {
                const Complex p = bilinear (i == 0 ? poles.first : poles.second);
                const Complex partner = ORDER == 1 ? bilinear (poles.second) : std::conj (p);
                Complex z = 1, y = -1;

                if (reject)
                {
                    z = notch;
                    y = std::conj (notch);
                }

                if constexpr (FAMILY == 2)
                {
                    z = bilinear (i == 0 ? zeros.first : zeros.second);
                    y = std::conj (z);
                }

                made[i] = section (p, partner, z, y);
            }

            reference = reject ? Complex (1.0) : notch;
        }

        const Complex u = 1.0 / reference;

        for (auto& s : made)
        {
            if (std::abs (s.a2) >= 1 || 1 + s.a1 + s.a2 <= 0 || 1 - s.a1 + s.a2 <= 0)
                return;

            const double gain = std::abs (1.0 + s.a1 * u + s.a2 * u * u) / std::abs (s.b0 + s.b1 * u + s.b2 * u * u);

            if (! (gain > 0 && gain <= DBL_MAX))
                return;

            s.b0 *= gain;
            s.b1 *= gain;
            s.b2 *= gain;
        }

        made[0].b0 *= passGain;
        made[0].b1 *= passGain;
        made[0].b2 *= passGain;

        for (int i = 0; i < sectionCount; ++i)
        {
            sections[i].b0 = made[i].b0;
            sections[i].b1 = made[i].b1;
            sections[i].b2 = made[i].b2;
            sections[i].a1 = made[i].a1;
            sections[i].a2 = made[i].a2;
        }

        lower = newLower;
        upper = newUpper;
        ripple = newRipple;
        rate = R;
    }

    static Section section (Complex p, Complex q, Complex z, Complex y)
    {
        Section s;
        s.b0 = 1;
        s.b1 = -(z + y).real();
        s.b2 = (z * y).real();
        s.a1 = -(p + q).real();
        s.a2 = (p * q).real();
        return s;
    }
};
} // namespace Filters
} // namespace vemra
