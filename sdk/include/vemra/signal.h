// The mono signal value of the DSP library and its marked forms: relative offsets, set
// arguments (param), phase steps (increment) and phases.
//
// A signal is a bare float: same size and alignment, trivially copyable, no virtual table,
// so that buffers of floats can be walked as signals. Arithmetic between signals and
// numbers lives in operators.h; maths functions in maths.h.
#pragma once

#include "fastmod.h"
#include "inlining.h"
#include "scalar.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace vemra
{
struct relative;

/** One sample of a mono signal. */
struct signal
{
    float value = 0;

    constexpr signal() = default;

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    constexpr signal (T v) : value (static_cast<float> (v))
    {}

    constexpr signal (constant c) : value (c.f) {}

    constexpr operator float() const { return value; }
    constexpr operator float&() { return value; }

    // Numbers get exact-match overloads: through the float& conversion, the built-in float
    // operators would otherwise compete with these.
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator= (T v)
    {
        value = static_cast<float> (v);
        return *this;
    }

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator+= (T v)
    {
        value += static_cast<float> (v);
        return *this;
    }
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator-= (T v)
    {
        value -= static_cast<float> (v);
        return *this;
    }
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator*= (T v)
    {
        value *= static_cast<float> (v);
        return *this;
    }
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator/= (T v)
    {
        value /= static_cast<float> (v);
        return *this;
    }

    signal& operator+= (signal other)
    {
        value += other.value;
        return *this;
    }
    signal& operator-= (signal other)
    {
        value -= other.value;
        return *this;
    }
    signal& operator*= (signal other)
    {
        value *= other.value;
        return *this;
    }
    signal& operator/= (signal other)
    {
        value /= other.value;
        return *this;
    }

    /** Feedback form: stores the value; the source is evaluated once on the way in. */
    signal& operator<< (signal other)
    {
        value = other.value;
        return *this;
    }

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    signal& operator<< (T v)
    {
        value = static_cast<float> (v);
        return *this;
    }

    /** The value raised to a power (see power()). */
    template <class E, std::enable_if_t<std::is_arithmetic_v<E>, int> = 0>
    signal operator^ (E exponent) const
    {
        return signal (power (value, exponent));
    }
    signal operator^ (signal exponent) const { return signal (power (value, exponent.value)); }

    /** True when the exponent bits are 0 and the mantissa bits are not. */
    bool isDenormal() const
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
    }

    static constexpr int channels() { return 1; }

    /** The value marked as a relative offset (phase modulation of an oscillator). */
    constexpr vemra::relative operator+() const;
    constexpr vemra::relative relative() const;
};

static_assert (sizeof (signal) == sizeof (float) && alignof (signal) == alignof (float), "signal != float");
static_assert (std::is_trivially_copyable_v<signal>, "signal must stay trivially copyable");
static_assert (! std::is_polymorphic_v<signal>, "signal must not have a virtual table");

/** A signal marked as a relative offset rather than an absolute value. */
struct relative : signal
{
    using signal::signal;
    constexpr relative (signal s) : signal (s) {}
};

constexpr relative signal::operator+() const { return vemra::relative (*this); }
constexpr relative signal::relative() const { return vemra::relative (*this); }

/** A phase step and the length of one turn (2 pi by default): increment { step } or
    increment { step, turn }. */
struct increment
{
    float amount = 0;
    const float size = 2 * 3.14159265358979323846f;
};

/** A signal passed to set(): made from numbers, signals, controls or any object that
    converts to a signal (which is evaluated once on the way in). */
struct param : signal
{
    constexpr param() = default;

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    constexpr param (T v) : signal (v)
    {}

    constexpr param (constant c) : signal (c) {}
    constexpr param (const signal& s) : signal (s) {}

    template <
        class T,
        std::enable_if_t<
            ! std::is_arithmetic_v<std::decay_t<
                T>> && ! std::is_base_of_v<signal, std::decay_t<T>> && ! std::is_same_v<std::decay_t<T>, constant> && std::is_convertible_v<T&&, signal>,
            int> = 0>
    param (T&& source) : signal (static_cast<signal> (std::forward<T> (source)))
    {}

    using signal::operator+=;

    /** Adds the step, then takes off one turn when the result reaches the turn's size. */
    param& operator+= (const increment& step)
    {
        value += step.amount;
        if (value >= step.size)
            value -= step.size;
        return *this;
    }
};

static_assert (sizeof (param) == sizeof (float), "param != float");

/** A list of params on the heap, for objects configured with several values at once. */
struct params
{
    std::vector<param> values;

    params() = default;
    params (param value) : values { value } {}
    params (std::initializer_list<param> list) : values (list) {}

    int size() const { return (int) values.size(); }
    param& operator[] (int index) { return values[(std::size_t) index]; }
    const param& operator[] (int index) const { return values[(std::size_t) index]; }
    param* begin() { return values.data(); }
    param* end() { return values.data() + values.size(); }
    const param* begin() const { return values.data(); }
    const param* end() const { return values.data() + values.size(); }
};

/** An angle in radians that keeps itself inside one turn. */
struct Phase : param
{
    using param::param;

    /** phase wrapped into [0, cycle): the phase itself inside the range, else its remainder
        made non-negative; 0 for a non-finite phase or cycle, or a cycle <= 0. */
    static float wrap (float phase, float cycle = 2 * 3.14159265358979323846f)
    {
        // Inside the range (the common case) the phase is the answer; the rest is out of line,
        // so that the per-sample paths that wrap stay small.
        if (phase >= 0 && phase < cycle && cycle < std::numeric_limits<float>::infinity())
            return phase;
        return wrapOutside (phase, cycle);
    }

    /** value + offset wrapped into one turn. */
    float wrapped (float offset = 0) const { return wrap (value + offset); }

    /** Advances by step radians, wrapping when the sum leaves [0, 2 pi). */
    Phase& operator+= (signal step)
    {
        value += step.value;
        if (! (value >= 0 && value < 2 * 3.14159265358979323846f))
            value = wrap (value);
        return *this;
    }

    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    Phase& operator+= (T step)
    {
        return *this += signal (step);
    }

    /** Advances by the increment, wrapping at the increment's turn size. */
    Phase& operator+= (const increment& step)
    {
        value += step.amount;
        if (! (value >= 0 && value < step.size))
            value = wrap (value, step.size);
        return *this;
    }

    /** The advanced phase, wrapped at the increment's turn size; this phase is unchanged. */
    Phase operator+ (const increment& step) const
    {
        Phase sum (*this);
        sum += step;
        return sum;
    }

    /** The phase modulo y by fast_mod. */
    float operator% (float y) const { return fast_mod (value, y); }

private:
    // fmod is reached with finite operands and a positive cycle only, so it sets no errno.
    VEMRA_RARE_VALUE_PATH static float wrapOutside (float phase, float cycle)
    {
        if (! std::isfinite (phase) || ! std::isfinite (cycle) || cycle <= 0)
            return 0;

        const float r = std::fmod (phase, cycle);
        const float wrapped = r < 0 ? r + cycle : r;

        // A tiny negative remainder rounds up to the cycle itself, which is outside the range.
        return wrapped < cycle ? wrapped : 0.0f;
    }
};
} // namespace vemra
