// Tests of the fast modulo helpers against reference values from reference.py, which models
// the fixed-point turn with exact integers. Inputs beyond the 64-bit integer range, NaN and
// infinities are included: every input has a defined result.
#include <vemra.h>

#include "ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Two NaNs count as a match, since a NaN never compares equal to itself; any other result must
// match exactly, so even one ulp of difference fails.
template <class T>
void expectSame (T actual, T expected)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << actual;
    else
        EXPECT_EQ (actual, expected);
}

TEST (FastMod, FloatFormMatchesTheReferenceForEveryInput)
{
    for (auto& c : ReferenceData::floatModulo)
    {
        // std::to_string prints six decimals, so very small inputs show as 0.000000 in the trace
        // even when they differ.
        SCOPED_TRACE ("fast_mod (" + std::to_string (c.x) + ", " + std::to_string (c.y) + ")");
        expectSame (vemra::fast_mod (c.x, c.y), c.expected);
    }
}

TEST (FastMod, DoubleFormMatchesTheReferenceForEveryInput)
{
    for (auto& c : ReferenceData::doubleModulo)
    {
        SCOPED_TRACE ("fast_mod (" + std::to_string (c.x) + ", " + std::to_string (c.y) + ")");
        expectSame (vemra::fast_mod (c.x, c.y), c.expected);
    }
}

// 7.5 - 3 × 2 = 1.5 is exact in both float and double, so exact equality is a fair demand.
TEST (FastMod, OfSevenAndAHalfByTwoIsOneAndAHalfInBothForms)
{
    EXPECT_EQ (vemra::fast_mod (7.5f, 2.0f), 1.5f);
    EXPECT_EQ (vemra::fast_mod (7.5, 2.0), 1.5);
}

TEST (FastMod, NamedDivisorsAreFastModByOneTwoPiAndTheTableSize)
{
    const float xs[] = { -7.25f, -0.1f, 0.0f, 0.3f, 3.5f, 1000.75f };
    for (float x : xs)
    {
        SCOPED_TRACE (x);
        // Each named form must equal the general form bit for bit, not just closely; 2π is formed
        // in the same precision as the input.
        EXPECT_EQ (vemra::fast_mod1 (x), vemra::fast_mod (x, 1.0f));
        EXPECT_EQ (vemra::fast_mod1 ((double) x), vemra::fast_mod ((double) x, 1.0));
        EXPECT_EQ (vemra::fast_mod2pi (x), vemra::fast_mod (x, 2 * vemra::pi.f));
        EXPECT_EQ (vemra::fast_mod2pi ((double) x), vemra::fast_mod ((double) x, 2 * vemra::pi.d));
        EXPECT_EQ (vemra::fast_modi<2048> (x), vemra::fast_mod (x, 2048.0f));
        EXPECT_EQ (vemra::fast_modi<2048> ((double) x), vemra::fast_mod ((double) x, 2048.0));
    }
}

TEST (FastMod, ResultsOfFiniteInputsLieInsideOneTurn)
{
    for (float x = -1000.0f; x < 1000.0f; x += 0.37f)
    {
        const float r = vemra::fast_mod2pi (x);
        ASSERT_GE (r, 0.0f) << x;
        ASSERT_LT (r, 2 * vemra::pi.f) << x;
        // The double fmod folds negatives into one turn: for x = -1, fmod gives -1, adding 2π
        // gives about 5.283, and the second fmod leaves that value unchanged.
        ASSERT_NEAR (r, std::fmod (std::fmod (x, 2 * vemra::pi.f) + 2 * vemra::pi.f, 2 * vemra::pi.f), 2e-3f) << x;
    }
}

TEST (FastModp, TurnsAThirtyTwoBitPhaseIntoAnAngle)
{
    struct Case
    {
        std::uint32_t phase;
        float angle;
    };
    // A phase of 2^32 would be one full turn, so 0x40000000 is a quarter turn; the largest phase
    // must land just below 2π rather than wrap to zero.
    const Case cases[] = {
        { 0u, 0.0f },
        { 0x40000000u, vemra::pi.f / 2 },
        { 0x80000000u, vemra::pi.f },
        { 0xC0000000u, 1.5f * vemra::pi.f },
        { 0xFFFFFFFFu, 2 * vemra::pi.f * (1 - 0x1p-23f) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        EXPECT_FLOAT_EQ (vemra::fast_modp (c.phase), c.angle);
    }
}
} // namespace
