// The generators' conversion must give exactly what static_cast gives, rounding included:
// the oscillators' outputs are compared bit for bit with references made by plain casts.
#include <vemra/conversions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, 4);
    return b;
}

TEST (Conversions, RoundIntegersToFloatAsStaticCastDoes)
{
    // Exact values, halfway cases that round to even (up and down), the top of the 32-bit
    // phase, the 33-bit distance to the end of a turn, negatives and the int64 extremes.
    const std::int64_t cases[] = { 0,
                                   1,
                                   -1,
                                   16777216,
                                   16777217,
                                   16777219,
                                   (1ll << 31) - 1,
                                   1ll << 31,
                                   4294967295ll,
                                   4294967296ll,
                                   4294967297ll,
                                   (1ll << 33) - 1,
                                   -4294967295ll,
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min() };
    for (const auto v : cases)
        EXPECT_EQ (bitsOf (vemra::internal::toFloat (v)), bitsOf (static_cast<float> (v))) << v;

    std::mt19937 random (7);
    for (int i = 0; i < 100000; ++i)
    {
        const std::uint32_t v = random();
        EXPECT_EQ (bitsOf (vemra::internal::toFloat (v)), bitsOf (static_cast<float> (v))) << v;
    }
}
} // namespace
