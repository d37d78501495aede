// Tests of the DSP library's scalar helpers: version, constants, power, mod, random, and the
// fixed-capacity Array and Text.
#include <vemra.h>

#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
TEST (Version, IsZeroSevenFifteenWithTheDebugFlagOfTheBuild)
{
    EXPECT_EQ (vemra::version.major, 0);
    EXPECT_EQ (vemra::version.minor, 7);
    EXPECT_EQ (vemra::version.build, 15);
    EXPECT_EQ (vemra::version.extra, VEMRA_DEBUG);
    static_assert (sizeof (vemra::Version) == 4);
}

// atLeast compares in order: major first, then minor, then build, and only looks at a later field
// when the earlier ones are equal. For example, against 1.2.3 the case 1.1.9 counts as at least,
// because minor 2 beats 1 before build 9 is looked at. below must always be the exact negation.
TEST (Version, AtLeastComparesMajorThenMinorThenBuild)
{
    const vemra::Version v { 1, 2, 3, 0 };
    struct Case
    {
        int m, n, b;
        bool atLeast;
    };
    const Case cases[] = {
        { 1, 2, 3, true },  { 1, 2, 2, true }, { 1, 2, 4, false }, { 1, 1, 9, true },
        { 1, 3, 0, false }, { 0, 9, 9, true }, { 2, 0, 0, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.m) + "." + std::to_string (c.n) + "." + std::to_string (c.b));
        EXPECT_EQ (v.atLeast (c.m, c.n, c.b), c.atLeast);
        EXPECT_EQ (v.below (c.m, c.n, c.b), ! c.atLeast);
    }
    // An extra of 1 marks a debug build, but a different non-zero extra such as 2 does not.
    EXPECT_TRUE ((vemra::Version { 0, 0, 0, 1 }).isDebug());
    EXPECT_FALSE ((vemra::Version { 0, 0, 0, 2 }).isDebug());
}

TEST (Version, HeaderTextHoldsTheDeclarationThePlugInsSearchFor)
{
    std::ifstream file (TestSupport::sdkIncludeFolder() / "vemra.h");
    std::stringstream text;
    text << file.rdbuf();
    const std::string header = text.str();

    // The items between the braces must match character for character, spaces included, because
    // this checks the header text rather than the compiled value.
    const auto at = header.find ("static constexpr version = {");
    ASSERT_NE (at, std::string::npos);
    const auto open = header.find ('{', at);
    const auto close = header.find ('}', open);
    ASSERT_NE (close, std::string::npos);
    // open + 1 skips the brace and the length stops before the closing one, so "{ 0, 7, 15,
    // VEMRA_DEBUG }" yields " 0, 7, 15, VEMRA_DEBUG ".
    const std::string items = header.substr (open + 1, close - open - 1);
    EXPECT_EQ (items, " 0, 7, 15, VEMRA_DEBUG ");
}

TEST (Constant, HoldsEveryWidthAndItsReciprocal)
{
    EXPECT_EQ (vemra::pi.d, 3.14159265358979323846);
    EXPECT_EQ (vemra::pi.f, 3.14159265358979323846f);
    // The int width truncates, so pi gives 3. The reciprocal of a zero constant is 0, not
    // infinity.
    EXPECT_EQ (vemra::pi.i, 3);
    EXPECT_FLOAT_EQ (vemra::pi.inv, 1.0f / 3.14159265358979323846f);
    EXPECT_EQ (vemra::constant (0).inv, 0.0f);
    EXPECT_EQ (vemra::ln2.d, 0.69314718055994530942);
    EXPECT_EQ (vemra::root2.d, 1.41421356237309504880);
    EXPECT_EQ (static_cast<float> (vemra::pi), vemra::pi.f);
}

// Only a float exponent keeps the result in float. Int and double exponents work in double, so pi
// ^ 2 must equal pi.d * pi.d exactly.
TEST (Constant, RaisedWithAFloatExponentComputesInFloatOtherwiseInDouble)
{
    static_assert (std::is_same_v<decltype (vemra::pi ^ 2.0f), float>);
    static_assert (std::is_same_v<decltype (vemra::pi ^ 2), double>);
    static_assert (std::is_same_v<decltype (vemra::pi ^ 2.0), double>);
    EXPECT_EQ (vemra::pi ^ 2, vemra::pi.d * vemra::pi.d);
    EXPECT_EQ (vemra::pi ^ 2.0f, vemra::pi.f * vemra::pi.f);
    EXPECT_DOUBLE_EQ (vemra::root2 ^ 0.5, std::pow (vemra::root2.d, 0.5));
}

TEST (Power, MatchesTheStandardPowerForEveryKindOfExponent)
{
    struct Case
    {
        double base, exponent;
    };
    const Case cases[] = {
        { 2, 0 },  { 2, 1 },    { 3, 2 },     { 1.5, 3 }, { 2, 4 },    { 2, -1 }, { 2, -4 }, { 3, 7 },
        { 2, -9 }, { 10, 0.5 }, { 10, -2.5 }, { 2, 0.5 }, { 9, -0.5 }, { -2, 3 }, { 0, -1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.base) + " ^ " + std::to_string (c.exponent));
        const double expected = std::pow (c.base, c.exponent);
        // Infinite results such as 0 ^ -1 are compared for equality, because EXPECT_NEAR would
        // subtract infinity from infinity and fail on the NaN.
        if (std::isinf (expected))
            EXPECT_EQ (vemra::power (c.base, c.exponent), expected);
        else
            EXPECT_NEAR (vemra::power (c.base, c.exponent), expected, std::fabs (expected) * 1e-14)
                << "base 10 goes through exp";
        // Whole exponents, including 0 and negatives like -9, also go through the int overload,
        // which must agree with std::pow to within a few units in the last place.
        if (c.exponent == std::trunc (c.exponent))
        {
            EXPECT_DOUBLE_EQ (vemra::power (c.base, (int) c.exponent), std::pow (c.base, c.exponent));
        }
    }
}

// An int base with an int exponent yields float. INT_MIN has no positive int counterpart, yet base
// 1 must still give 1 and base 2 must underflow to 0.
TEST (Power, MakesAnIntegerBaseFloatAndHandlesTheMostNegativeExponent)
{
    static_assert (std::is_same_v<decltype (vemra::power (2, 3)), float>);
    static_assert (std::is_same_v<decltype (vemra::power (2, 0.5)), double>);
    EXPECT_EQ (vemra::power (2, 10), 1024.0f);
    EXPECT_EQ (vemra::power (1.0, INT_MIN), 1.0);
    EXPECT_EQ (vemra::power (2.0, INT_MIN), 0.0);
}

TEST (Mod, IsTheIntegerRemainderForIntegersAndFmodOtherwise)
{
    EXPECT_EQ (vemra::mod (7, 3), 1);
    // The integer remainder keeps the dividend's sign like %, so -7 mod 3 is -1. The same holds
    // for the fmod cases: -7.5 mod 2 is -1.5.
    EXPECT_EQ (vemra::mod (-7, 3), -1);
    static_assert (std::is_same_v<decltype (vemra::mod (7, 3)), int>);
    static_assert (std::is_same_v<decltype (vemra::mod (7.0f, 3)), float>);
    static_assert (std::is_same_v<decltype (vemra::mod (7.0f, 3.0)), double>);
    EXPECT_EQ (vemra::mod (7.5f, 2), 1.5f);
    EXPECT_EQ (vemra::mod (-7.5, 2.0), -1.5);
}

// Zero divisors and INT_MIN by -1 would trap with %, so mod must return 0 for them instead.
TEST (Mod, OfIntegersGivesZeroWhereTheRemainderWouldTrap)
{
    EXPECT_EQ (vemra::mod (7, 0), 0);
    EXPECT_EQ (vemra::mod (INT_MIN, -1), 0);
    EXPECT_EQ (vemra::mod (7u, 0u), 0u);
}

// Seeding with an unsigned value restarts the sequence, so the first draw after the second seed
// must equal the one saved here. Both ends of each range are inclusive.
TEST (Random, StaysInsideTheRangeAndRepeatsForTheSameSeed)
{
    vemra::random (1234u);
    const float first = vemra::random (-1.0f, 1.0f);
    bool sawAboveMiddle = false;
    for (int i = 0; i < 1000; ++i)
    {
        const float f = vemra::random (-1.0f, 1.0f);
        const int n = vemra::random (0, 10);
        ASSERT_GE (f, -1.0f);
        ASSERT_LE (f, 1.0f);
        ASSERT_GE (n, 0);
        ASSERT_LE (n, 10);
        sawAboveMiddle = sawAboveMiddle || n > 5;
    }
    EXPECT_TRUE (sawAboveMiddle) << "integer ranges must not collapse to their minimum";
    vemra::random (1234u);
    EXPECT_EQ (vemra::random (-1.0f, 1.0f), first);
}

// Items past the capacity are dropped silently, both at construction and in add. add() with no
// argument returns the new slot, or nullptr when the array is full.
TEST (Array, KeepsAtMostItsCapacity)
{
    vemra::Array<int, 3> a { 1, 2, 3, 4 };
    EXPECT_EQ (a.size(), 3);
    EXPECT_EQ (a.capacity(), 3);
    a.add (5);
    EXPECT_EQ (a.size(), 3);
    EXPECT_EQ (a[2], 3);
    EXPECT_EQ (a.add(), nullptr);
    a.clear();
    EXPECT_EQ (a.size(), 0);
    int* slot = a.add();
    ASSERT_NE (slot, nullptr);
    *slot = 9;
    EXPECT_EQ (a.size(), 1);
    EXPECT_EQ (a[0], 9);
    // The items start 4 bytes into the array.
    static_assert (offsetof (decltype (a), items) == 4);
}

TEST (Array, MeasuresAndNormalisesItsLevel)
{
    struct Case
    {
        std::initializer_list<float> items;
        vemra::Mode mode;
        float target;
        std::vector<float> expected;
    };
    // normalise scales every item so the chosen measure hits the target. Mean averages magnitudes:
    // for { 1, -3 } that is 2, so target 1 halves both. RMS of { 3, 4, 0, 0 } is 2.5, so target 5
    // doubles them. All-zero and empty arrays stay unchanged.
    const Case cases[] = {
        { { 0.5f, -1.0f }, vemra::Peak, 1, { 0.5f, -1.0f } },
        { { 0.25f, -0.5f }, vemra::Peak, 1, { 0.5f, -1.0f } },
        { { 0.0f, 0.0f }, vemra::Peak, 1, { 0.0f, 0.0f } },
        { { 1.0f, -3.0f }, vemra::Mean, 1, { 0.5f, -1.5f } },
        { { 3.0f, 4.0f, 0.0f, 0.0f }, vemra::RMS, 5, { 6.0f, 8.0f, 0.0f, 0.0f } },
        { {}, vemra::Peak, 1, {} },
    };
    for (auto& c : cases)
    {
        vemra::Array<float, 8> a (c.items);
        a.normalise (c.target, c.mode);
        ASSERT_EQ (a.size(), c.expected.size());
        for (std::uint32_t i = 0; i < a.size(); ++i)
            EXPECT_FLOAT_EQ (a[i], c.expected[i]);
    }

    // max and mean work on magnitudes, so for { 3, -4 } they give 4 and 3.5. rms is sqrt ((9 + 16)
    // / 2). An empty array's max is 0.
    vemra::Array<float, 8> a { 3.0f, -4.0f };
    EXPECT_EQ (a.max(), 4.0f);
    EXPECT_EQ (a.mean(), 3.5f);
    EXPECT_FLOAT_EQ (a.rms(), std::sqrt (12.5f));
    EXPECT_EQ ((vemra::Array<float, 2>()).max(), 0.0f);
}

TEST (Array, IsTheMiniPluginRecordsArraySoRecordsArePublishedByCopying)
{
    static_assert (std::is_same_v<vemra::Caption, MiniPlugin::Caption>);
    static_assert (std::is_same_v<vemra::Text<7>, MiniPlugin::Text<7>>);
    // vemra::Array derives from the mini-plugin's Array and adds no size. A base reference
    // therefore reads and writes the very same items, and values.max() sees the 0.5 added through
    // it.
    static_assert (std::is_base_of_v<MiniPlugin::Array<float, 128>, vemra::Array<float, 128>>);
    static_assert (sizeof (vemra::Array<float, 128>) == sizeof (MiniPlugin::Values));

    vemra::Array<float, 128> values { 0.25f, -1.0f };
    MiniPlugin::Values& published = values; // the host's view of the same bytes
    EXPECT_EQ (published.size(), 2u);
    EXPECT_EQ (published[1], -1.0f);
    published.add (0.5f);
    EXPECT_EQ (values.max(), 1.0f);
    EXPECT_EQ (values.size(), 3u);
}

TEST (Text, CopiesAtMostItsSizeAndAlwaysTerminates)
{
    vemra::Caption caption;
    // Assignment copies at most 32 characters and writes the terminator into the 33rd byte. A
    // nullptr source leaves an empty caption.
    caption = "0123456789012345678901234567890123456789";
    EXPECT_EQ (std::string (caption), "01234567890123456789012345678901");
    EXPECT_EQ (caption.string[32], 0);
    caption = nullptr;
    EXPECT_STREQ (caption.c_str(), "");
    caption = "Gain";
    EXPECT_TRUE (caption == "Gain");
    EXPECT_FALSE (caption == nullptr);
    // Comparison is over the whole text, so a prefix such as "Gai" is unequal.
    EXPECT_TRUE (caption != "Gai");
    EXPECT_EQ (sizeof (vemra::Caption), 33u);
    EXPECT_EQ (vemra::Caption::capacity(), 32u);
}
} // namespace
