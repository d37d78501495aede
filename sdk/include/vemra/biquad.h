// Second-order filters (biquads) in transposed direct form II, with the classic responses:
// low-pass, high-pass, band-pass, band-reject and all-pass. Coefficients are recomputed only
// when the frequency or the quality changes, so setting them every sample is cheap.
#pragma once

#include "generic.h"
#include "inlining.h"
#include "units.h"

#include <cmath>
#include <complex>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace Filters
{
namespace Biquad
{
/** A bandwidth in Hz, for set(f, Bandwidth (bw)): the quality becomes f / bw. The same as
    marking the bandwidth with a unary plus: filter (f, +bw). */
struct Bandwidth : param
{
    using param::param;
};

namespace internal
{
template <class T>
constexpr bool isBandwidth = std::is_base_of_v<relative, std::decay_t<T>> || std::is_same_v<std::decay_t<T>, Bandwidth>;

/** A frequency or a quality: anything a param is made from, but not a bandwidth. */
template <class T>
constexpr bool isSetting = std::is_constructible_v<param, T&&> && ! isBandwidth<T>;
} // namespace internal

/** A biquad: y = b0 x in + z0; z0 = b1 x in - a1 x y + z1; z1 = b2 x in - a2 x y. */
struct Filter : Modifier
{
    float f = 0;
    float Q = 0;
    float a1 = 0;
    float a2 = 0;
    float b0 = 1;
    float b1 = 0;
    float b2 = 0;
    float a = 0; // alpha: sin0 / (2 Q), Q at least 0.5
    float cos0 = 1;
    float sin0 = 0;
    float z[2] {};

    /** f Hz with the quality of a Butterworth response (1 / sqrt 2). */
    void set (param frequency) override { set (frequency, param (butterworth)); }

    /** f Hz and the quality Q; a negative Q is a bandwidth in Hz (Q = f / -Q). A frequency
        that is not finite or lies outside 0 to half the sample rate, or a quality that is
        not finite, is ignored: it would make the filter unstable. */
    void set (param frequency, param quality) override
    {
        if (retune (frequency, quality))
            init();
    }

    /** f Hz and a bandwidth in Hz (filter (f, +bw)): the quality becomes f / bw; a
        bandwidth that is not positive is ignored. */
    void set (param frequency, relative bandwidth) override { setBandwidth (frequency, bandwidth.value); }

    /** f Hz and a bandwidth in Hz, as the form above. */
    void set (param frequency, Bandwidth bandwidth) { setBandwidth (frequency, bandwidth.value); }

    /** filter (f), filter (f, Q), filter (f, +bw) and filter (f, Bandwidth (bw)) configure as
        set does and return the filter. Forms that mean nothing to a biquad (a bandwidth
        without a frequency, a third setting) do not compile. */
    template <class F, std::enable_if_t<internal::isSetting<F>, int> = 0>
    Filter& operator() (F&& frequency)
    {
        return call<Filter> (std::forward<F> (frequency));
    }

    template <class F, class S,
              std::enable_if_t<internal::isSetting<F> && (internal::isSetting<S> || internal::isBandwidth<S>), int> = 0>
    Filter& operator() (F&& frequency, S&& second)
    {
        return call<Filter> (std::forward<F> (frequency), std::forward<S> (second));
    }

    void process() override
    {
        const float x = in;
        const float y = b0 * x + z[0];
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        out = y;
    }

    /** The phase at f Hz over the angular frequency, in seconds (negative for a lag). */
    float phase (float frequency) const
    {
        const double W = 2 * 3.14159265358979323846 * frequency / fs.d;
        const double numerator = std::atan2 (-(b1 * std::sin (W) + b2 * std::sin (2 * W)),
                                             b0 + b1 * std::cos (W) + b2 * std::cos (2 * W));
        const double denominator = std::atan2 (-(a1 * std::sin (W) + a2 * std::sin (2 * W)),
                                               1 + a1 * std::cos (W) + a2 * std::cos (2 * W));
        return static_cast<float> ((numerator - denominator) / (2 * 3.14159265358979323846 * frequency));
    }

    /** The group delay at f Hz, in samples: that of the numerator less that of the
        denominator, each Re (sum k c[k] e^-jkW / sum c[k] e^-jkW). (A single quotient
        (R I' - I R') / (R^2 + I^2) over the differences of the two polynomials' parts is not
        the group delay of their ratio and is not used.) */
    float delay (float frequency) const
    {
        const double W = 2 * 3.14159265358979323846 * frequency / fs.d;
        return static_cast<float> (groupDelay (b0, b1, b2, W) - groupDelay (1, a1, a2, W));
    }

protected:
    using Modifier::set;

    /** The call operator's forms as a class T below this one gives them (Configured). */
    template <class T, class F, std::enable_if_t<internal::isSetting<F>, int> = 0>
    VEMRA_SAMPLE_PATH T& call (F&& frequency)
    {
        const param f (std::forward<F> (frequency));
        configureAs<T> (f, param (butterworth), f);
        return static_cast<T&> (*this);
    }

    template <class T, class F, class S,
              std::enable_if_t<internal::isSetting<F> && (internal::isSetting<S> || internal::isBandwidth<S>), int> = 0>
    VEMRA_SAMPLE_PATH T& call (F&& frequency, S&& second)
    {
        const param f (std::forward<F> (frequency));

        if constexpr (std::is_same_v<std::decay_t<S>, Bandwidth>)
            set (f, Bandwidth (second));
        else if constexpr (internal::isBandwidth<S>)
            setAs<T> (f, relative (second));
        else
        {
            const param q (std::forward<S> (second));
            configureAs<T> (f, q, f, q);
        }

        return static_cast<T&> (*this);
    }

    virtual void init() = 0;

    virtual void setBandwidth (param frequency, float bandwidth)
    {
        if (bandwidth > 0)
            set (frequency, param (frequency / bandwidth));
    }

    /** Divides every coefficient by a0 = 1 + alpha, with a1 = -2 cos0 and a2 = 1 - alpha. */
    void normalise (double n0, double n1, double n2)
    {
        const double a0 = 1 + static_cast<double> (a);
        b0 = static_cast<float> (n0 / a0);
        b1 = static_cast<float> (n1 / a0);
        b2 = static_cast<float> (n2 / a0);
        a1 = static_cast<float> (-2 * static_cast<double> (cos0) / a0);
        a2 = static_cast<float> ((1 - static_cast<double> (a)) / a0);
    }

private:
    /** Takes a frequency and a quality as set (f, Q) does; true when they changed, so that
        the coefficients must follow (init). */
    VEMRA_SAMPLE_PATH bool retune (param frequency, param quality)
    {
        float q = quality;
        if (q < 0)
            q = frequency / -q;

        if (frequency.value == f && q == Q)
            return false;

        if (! (std::isfinite (frequency.value) && std::isfinite (q) && frequency.value >= 0
               && frequency.value <= fs.nyquist))
            return false;

        f = frequency;
        Q = q;
        const Angles angles = anglesOf (f, Q, fs.d);
        cos0 = angles.cos0;
        sin0 = angles.sin0;
        a = angles.alpha;
        return true;
    }

    static constexpr float butterworth = 0.70710678118654752440f;

    struct Angles
    {
        float cos0, sin0, alpha;
    };

    /** cos0, sin0 and alpha for f Hz and the quality Q at the given rate. Its caller passes
        only a finite f within 0 to half the rate, so cos and sin see a finite angle and set
        no errno: the result depends on the arguments alone, and a loop around a rare
        retuning keeps the filter's state in registers. */
    VEMRA_RARE_VALUE_PATH static Angles anglesOf (float frequency, float quality, double rate)
    {
        const double W = 2 * 3.14159265358979323846 * static_cast<double> (frequency) / rate;
        return { static_cast<float> (std::cos (W)), static_cast<float> (std::sin (W)),
                 static_cast<float> (std::sin (W) / (2 * (quality > 0.5f ? quality : 0.5f))) };
    }

    /** set (given...), which means set (f, Q), for an object configured in the flow as a T:
        when it is exactly a T whose class keeps this class's setters and declares its own
        init, the retuning and T's init are called directly (and so inlined), as the virtual
        calls would reach them; otherwise the setter for the values as given. */
    template <class T, class... Given>
    VEMRA_SAMPLE_PATH void configureAs (param frequency, param quality, Given... given)
    {
        if constexpr (designsDirectly<T>())
        {
            if (this->template isExactly<T>())
            {
                if (retune (frequency, quality))
                    static_cast<T&> (*this).T::init();
            }
            else
            {
                set (given...);
            }
        }
        else
        {
            this->template setAs<T> (given...);
        }
    }

    // The classes that declare the setters and the init() T's names find (void where there
    // is none, or it is not accessible from here).
    template <class C>
    static C* setterClass (void (C::*) (param, param));
    template <class C>
    static C* oneSetterClass (void (C::*) (param));
    template <class T>
    static auto setterProbe (int) -> decltype (setterClass (&T::set));
    template <class T>
    static void setterProbe (...);
    template <class T>
    static auto oneSetterProbe (int) -> decltype (oneSetterClass (&T::set));
    template <class T>
    static void oneSetterProbe (...);
    template <class T>
    static auto initProbe (int) -> decltype (std::declval<T&>().T::init(), vemra::internal::classOfNullary (&T::init));
    template <class T>
    static void initProbe (...);

    template <class T>
    static constexpr bool designsDirectly()
    {
        return std::is_same_v<
                   decltype (setterProbe<T> (0)),
                   Filter*> && std::is_same_v<decltype (oneSetterProbe<T> (0)), Filter*> && std::is_same_v<decltype (initProbe<T> (0)), T*> && ! std::is_abstract_v<T>;
    }

    static double groupDelay (double c0, double c1, double c2, double W)
    {
        const std::complex<double> e1 = std::polar (1.0, -W), e2 = std::polar (1.0, -2 * W);
        const std::complex<double> sum = c0 + c1 * e1 + c2 * e2;
        const std::complex<double> weighted = c1 * e1 + 2 * c2 * e2;
        return (weighted / sum).real();
    }
};

struct LPF : Generic::Configured<Filter, LPF>
{
protected:
    friend struct Filter;

    void init() override { normalise ((1 - cos0) / 2.0, 1 - cos0, (1 - cos0) / 2.0); }
};

struct HPF : Generic::Configured<Filter, HPF>
{
protected:
    friend struct Filter;

    void init() override { normalise ((1 + cos0) / 2.0, -(1.0 + cos0), (1 + cos0) / 2.0); }
};

/** A band-pass of constant peak gain (0 dB at the centre, the default) or constant skirt
    gain (peak gain Q); assign ConstantSkirtGain or ConstantPeakGain to choose. */
struct BPF : Generic::Configured<Filter, BPF>
{
    enum Mode
    {
        ConstantPeakGain,
        ConstantSkirtGain
    };

    Mode mode = ConstantPeakGain;

    BPF& operator= (Mode newMode)
    {
        mode = newMode;
        init();
        return *this;
    }

protected:
    friend struct Filter;

    void init() override
    {
        if (mode == ConstantSkirtGain)
            normalise (sin0 / 2.0, 0, -sin0 / 2.0);
        else
            normalise (a, 0, -a);
    }
};

struct BRF : Generic::Configured<Filter, BRF>
{
protected:
    friend struct Filter;

    void init() override { normalise (1, -2.0 * cos0, 1); }
};

/** An all-pass with its pole pair at radius r and angle 2 pi f / fs, configured as
    apf (f) or apf (f, r); it has no bandwidth, so apf (f, +bw) does not compile. */
struct APF : Filter
{
    template <class F, std::enable_if_t<internal::isSetting<F>, int> = 0>
    APF& operator() (F&& frequency)
    {
        set (param (std::forward<F> (frequency)));
        return *this;
    }

    template <class F, class R, std::enable_if_t<internal::isSetting<F> && internal::isSetting<R>, int> = 0>
    APF& operator() (F&& frequency, R&& radius)
    {
        const param f (std::forward<F> (frequency));
        set (f, param (std::forward<R> (radius)));
        return *this;
    }

    void set (param frequency) override { set (frequency, param (1)); }

    /** f Hz and the pole radius r (recomputed only when either changed); a frequency or
        radius that is not finite is ignored. */
    void set (param frequency, param radius) override
    {
        if (frequency.value == f && radius.value == a)
            return;

        if (! (std::isfinite (frequency.value) && std::isfinite (radius.value)))
            return;

        f = frequency;
        a = radius;
        init();
    }

protected:
    /** A bandwidth can only reach an all-pass through a base reference; it is ignored. */
    void setBandwidth (param, float) override {}

    void init() override
    {
        const double W = 2 * 3.14159265358979323846 * static_cast<double> (f) / fs.d;
        const double r = a;
        b0 = static_cast<float> (r * r);
        b1 = static_cast<float> (-2 * r * std::cos (W));
        b2 = 1;
        a1 = b1;
        a2 = b0;
    }
};

using HCF = LPF;
using HRF = LPF;
using LCF = HPF;
using LRF = HPF;
using BSF = BRF;
} // namespace Biquad
} // namespace Filters
} // namespace vemra
