// One-pole low- and high-pass filters, tuned by their cutoff in Hz.
#pragma once

#include "config.h"
#include "generic.h"
#include "inlining.h"
#include "scalar.h"
#include "units.h"

#include <cerrno>
#include <cmath>
#include <type_traits>
#include <utility>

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
        if (retune (cutoff))
            init();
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
    using Modifier::call;

    /** The call operator's one-setting form, filter (f), as a class T below this one gives it
        (Configured): for an object that is exactly a T whose class keeps this class's setter
        and declares its own init, the retuning and T's init are called directly (and so
        inlined), as the virtual calls would reach them; otherwise set (f) as always. */
    template <class T, class F,
              std::enable_if_t<std::is_constructible_v<param, F&&> && ! Generic::internal::isRelative<F>, int> = 0>
    VEMRA_SAMPLE_PATH T& call (F&& cutoff)
    {
        const param c (std::forward<F> (cutoff));

        if constexpr (retunesDirectly<T>())
        {
            if (this->template isExactly<T>())
            {
                if (retune (c))
                    static_cast<T&> (*this).T::init();

                return static_cast<T&> (*this);
            }
        }

        this->template setAs<T> (c);
        return static_cast<T&> (*this);
    }

    virtual void init() = 0;

    /** e^(-f w), the pole for the cutoff f: a function of its argument alone, so that a
        loop around a rare retuning can keep the filter's state in registers. A huge cutoff
        makes exp underflow, which may set errno; errno is given back its value, so the
        call leaves nothing else changed. A sound built without math errno (-ffast-math)
        would let the compiler drop that restore, as exp is then taken to leave errno
        alone: the empty barrier keeps it. */
    VEMRA_RARE_VALUE_PATH static float poleOf (float exponent)
    {
        const int error = errno;
        const float pole = std::exp (exponent);
        asm volatile("" ::: "memory");
        errno = error;
        return pole;
    }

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

private:
    /** Takes a cutoff as set (f) does; true when it changed, so that the coefficients must
        follow (init). */
    VEMRA_SAMPLE_PATH bool retune (param cutoff)
    {
        if (cutoff.value == f || ! std::isfinite (cutoff.value) || ! (cutoff.value >= 0))
            return false;

        f = cutoff;
        return true;
    }

    // The classes that declare the setter and the init() T's names find (void where there
    // is none, or it is not accessible from here).
    template <class C>
    static C* setterClass (void (C::*) (param));
    template <class T>
    static auto setterProbe (int) -> decltype (setterClass (&T::set));
    template <class T>
    static void setterProbe (...);
    template <class T>
    static auto initProbe (int) -> decltype (std::declval<T&>().T::init(), vemra::internal::classOfNullary (&T::init));
    template <class T>
    static void initProbe (...);

    template <class T>
    static constexpr bool retunesDirectly()
    {
        return std::is_same_v<decltype (setterProbe<T> (0)),
                              Filter*> && std::is_same_v<decltype (initProbe<T> (0)), T*> && ! std::is_abstract_v<T>;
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
    friend struct Filter;

    void init() override
    {
        const float e = poleOf (-f * fs.w);
        b0 = 1 - e;
        a1 = e;
    }
};

struct HPF : Generic::Configured<Filter, HPF>
{
protected:
    friend struct Filter;

    void init() override
    {
        const float e = poleOf (-f * fs.w);
        b0 = 0.5f * (1 + e);
        b1 = -b0;
        a1 = e;
    }
};
} // namespace OnePole
} // namespace Filters
} // namespace vemra
