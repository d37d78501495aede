// Fast modulo helpers: the remainder of x / y from the fraction bits of a fixed-point turn
// instead of a division and a floor. The fraction is taken from the low bits of the
// truncated turn count, so values beyond one turn, and negative values, wrap around.
//
// Every input has a defined result: x / y beyond the 64-bit integer range keeps the low bits
// of the exact truncated value (they are all zero once the float's spacing reaches a whole
// turn count), a NaN or infinite x, or y = 0, gives 0, and an infinite or NaN y gives NaN.
// The result has the sign of y and lies in [0, y) for positive y.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vemra
{
namespace internal
{
inline float floatFromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
inline double doubleFromBits (std::uint64_t bits)
{
    double d;
    std::memcpy (&d, &bits, sizeof (d));
    return d;
}
inline std::uint64_t bitsOf (double d)
{
    std::uint64_t bits;
    std::memcpy (&bits, &d, sizeof (d));
    return bits;
}

/** The low 32 bits of the truncated value in two's complement; 0 for NaN and infinities.
        Floats at or beyond 2^63 are multiples of 2^40, so their low 32 bits are 0 as well. */
inline std::uint32_t low32OfTruncated (float v)
{
    const float inRange = std::fabs (v) < 0x1p63f ? v : 0.0f;
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (inRange));
}

/** The low 64 bits of the truncated value in two's complement, taken from the bits of the
        double so that no conversion can overflow; 0 for NaN and infinities. */
inline std::uint64_t low64OfTruncated (double v)
{
    const std::uint64_t bits = bitsOf (v);
    const int exponent = static_cast<int> ((bits >> 52) & 0x7FF);

    if (exponent == 0x7FF)
        return 0;

    // The value is mantissa x 2^shift.
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (exponent != 0 ? 0x10000000000000ull : 0);
    const int shift = (exponent != 0 ? exponent : 1) - 1075;

    const std::uint64_t magnitude = shift >= 64 ? 0
        : shift >= 0                            ? mantissa << shift
        : shift > -64                           ? mantissa >> -shift
                                                : 0;
    return (bits >> 63) != 0 ? 0 - magnitude : magnitude;
}

/** The fraction [0, 1) held in the top 23 bits of a 32-bit turn. */
inline float fractionOfTurn (std::uint32_t turn) { return floatFromBits ((turn >> 9) | 0x3F800000u) - 1.0f; }

/** The fraction [0, 1) held in the top 52 bits of a 64-bit turn. */
inline double fractionOfTurn (std::uint64_t turn)
{
    return doubleFromBits ((turn >> 12) | 0x3FF0000000000000ull) - 1.0;
}
} // namespace internal

/** x modulo y through a 32-bit turn: (x x 2^32 / y) keeps its low 32 bits, whose top 23 bits
    become the fraction of y returned. */
inline float fast_mod (float x, float y)
{
    return internal::fractionOfTurn (internal::low32OfTruncated (x * 4294967296.0f / y)) * y;
}

/** x modulo y through a 64-bit turn, 52 bits of which become the fraction of y returned. */
inline double fast_mod (double x, double y)
{
    return internal::fractionOfTurn (internal::low64OfTruncated (x * 18446744073709551616.0 / y)) * y;
}

inline float fast_mod1 (float x) { return fast_mod (x, 1.0f); }
inline double fast_mod1 (double x) { return fast_mod (x, 1.0); }

inline float fast_mod2pi (float x) { return fast_mod (x, 6.28318530717958647692f); }
inline double fast_mod2pi (double x) { return fast_mod (x, 6.28318530717958647692); }

/** The angle in [0, 2 pi) of a ready 32-bit phase, in which a full turn is 2^32. */
inline float fast_modp (std::uint32_t phase) { return internal::fractionOfTurn (phase) * 6.28318530717958647692f; }

/** x modulo SIZE (a table length, say). */
template <int SIZE>
inline float fast_modi (float x)
{
    return fast_mod (x, static_cast<float> (SIZE));
}

template <int SIZE>
inline double fast_modi (double x)
{
    return fast_mod (x, static_cast<double> (SIZE));
}
} // namespace vemra
