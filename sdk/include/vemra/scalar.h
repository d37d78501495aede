// Scalar helpers of the DSP library: compile-time constants, powers, remainders and random
// numbers, shared by every signal type.
#pragma once

#include <climits>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace vemra
{
namespace internal
{
template <class T>
using Floating = std::conditional_t<std::is_integral_v<T>, float, T>;

/** base^n for a non-negative n: small counts by plain multiplication, others by squaring. */
template <class T>
constexpr T raise (T base, unsigned long long n)
{
    switch (n)
    {
        case 0: return T (1);
        case 1: return base;
        case 2: return base * base;
        case 3: return base * base * base;
        case 4:
        {
            const T square = base * base;
            return square * square;
        }
        default: break;
    }

    T result = T (1);
    for (; n != 0; n >>= 1, base *= base)
        if ((n & 1) != 0)
            result *= base;
    return result;
}
} // namespace internal

/** base raised to exponent. An integer base is computed as float; integer exponents are
    exact multiplications (negative ones give the reciprocal), base 10 uses exp, and other
    floating exponents outside -4..4 use std::pow. The result is the wider floating type. */
template <class B, class E, std::enable_if_t<std::is_arithmetic_v<B> && std::is_arithmetic_v<E>, int> = 0>
constexpr auto power (B base, E exponent)
{
    using Base = internal::Floating<B>;
    const Base b = static_cast<Base> (base);

    if constexpr (std::is_integral_v<E>)
    {
        // The magnitude is taken in unsigned arithmetic so that the most negative exponent works.
        const bool negative = exponent < 0;
        const auto magnitude = negative ? 0ull - static_cast<unsigned long long> (exponent)
                                        : static_cast<unsigned long long> (exponent);
        const Base raised = internal::raise (b, magnitude);
        return negative ? Base (1) / raised : raised;
    }
    else
    {
        using Result = std::common_type_t<Base, E>;
        const Result r = static_cast<Result> (b);
        const Result e = static_cast<Result> (exponent);

        if (r == Result (10))
            return static_cast<Result> (std::exp (e * Result (2.30258509299404568401799145468436421)));

        for (int n = -4; n <= 4; ++n)
            if (e == Result (n))
                return n < 0 ? Result (1) / internal::raise (r, (unsigned long long) -n)
                             : internal::raise (r, (unsigned long long) n);

        return static_cast<Result> (std::pow (r, e));
    }
}

/** A number known at compile time, held in every width the library computes in. */
struct constant
{
    double d;
    float f;
    int i;
    float inv; // 1 / value, or 0 for 0

    constexpr constant (double value)
        : d (value), f (static_cast<float> (value)), i (static_cast<int> (value)),
          inv (value == 0 ? 0.0f : static_cast<float> (1.0 / value))
    {}

    constexpr operator float() const { return f; }

    /** Raised to a power: a float exponent computes in float, integer and double ones in double. */
    template <class E, std::enable_if_t<std::is_arithmetic_v<E>, int> = 0>
    constexpr auto operator^ (E exponent) const
    {
        if constexpr (std::is_same_v<E, float>)
            return power (f, exponent);
        else
            return power (d, exponent);
    }
};

static constexpr constant pi = 3.1415926535897932384626433832795;
static constexpr constant ln2 = 0.6931471805599453094172321214581;
static constexpr constant root2 = 1.4142135623730950488016887242097;

/** The smallest normal float; filters add it to keep their state out of the denormal range. */
static constexpr float DENORMALISE = 1.175494e-38f;

/** How a level is measured over many values. */
enum Mode
{
    Peak,
    RMS,
    Mean
};

/** A pseudo-random value in [min, max] from the C generator. The scaling is computed in
    double for integer types, where the quotient (max - min) / RAND_MAX would be 0. */
template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
inline T random (T min, T max)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T> (std::rand()) * ((max - min) / static_cast<T> (RAND_MAX)) + min;
    else
        return static_cast<T> (static_cast<double> (std::rand())
                                   * ((static_cast<double> (max) - static_cast<double> (min)) / RAND_MAX)
                               + static_cast<double> (min));
}

/** Seeds the C generator that random(min, max) draws from. */
inline void random (unsigned int seed) { std::srand (seed); }

/** The remainder of a / b: integer remainder for two integers (0 when b is 0 or the quotient
    overflows, where % would trap), else std::fmod in the wider floating type. */
template <class A, class B, std::enable_if_t<std::is_arithmetic_v<A> && std::is_arithmetic_v<B>, int> = 0>
constexpr auto mod (A a, B b)
{
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>)
    {
        using Result = std::common_type_t<A, B>;
        const Result x = static_cast<Result> (a);
        const Result y = static_cast<Result> (b);

        if (y == 0)
            return Result (0);

        if constexpr (std::is_signed_v<Result>)
            if (y == Result (-1))
                return Result (0);

        return static_cast<Result> (x % y);
    }
    else
    {
        using Result = std::common_type_t<internal::Floating<A>, internal::Floating<B>>;
        return static_cast<Result> (std::fmod (static_cast<Result> (a), static_cast<Result> (b)));
    }
}
} // namespace vemra
