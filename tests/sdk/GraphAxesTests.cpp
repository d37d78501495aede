// The axes of a graph view: the ranges Graph::getAxes completes from the data, and the ticks
// and labels GraphTicks gives for a range, as tables of cases. Huge and degenerate ranges
// give a bounded number of ticks.
#include "support/DecimalCommaLocale.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vemra::Axes;
using vemra::GraphTicks;
using vemra::Point;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A double literal of its own, used both for tick positions and as the value for pi labels.
constexpr double pi = 3.14159265358979323846;

// The index of each inner vector is the series that receives its points; user holds the ranges
// passed in, and expected holds them after completion.
struct RangeCase
{
    const char* name;
    std::vector<std::vector<Point>> series;
    Axes user;
    Axes expected;
};

TEST (GraphAxes, UnsetRangesAreCompletedFromTheData)
{
    // An unset range is 0 to 0; points all at x 3 widen it to 0 to 3, and a lone negative y of -2
    // reaches up to 0.
    const RangeCase cases[] = {
        { "points all at x 3 reach from 0", { { { 3, 1 }, { 3, 2 } } }, {}, { { 0, 3 }, { 1, 2 } } },
        { "a single negative value reaches up to 0", { { { -3, -2 }, { -3, -2 } } }, {}, { { -3, 0 }, { -2, 0 } } },
        { "y values of 1e12 give 0 to 0", { { { 0, 1e12 }, { 1, 1e12 } } }, {}, { { 0, 1 }, { 0, 0 } } },
        { "y values up to 5e-11 give 0 to 0", { { { 0, 0 }, { 1, 5e-11 } } }, {}, { { 0, 1 }, { 0, 0 } } },
        { "a huge end alone becomes 0", { { { 0, -5 }, { 1, 2e9 } } }, {}, { { 0, 1 }, { -5, 0 } } },
        { "reversed ends after the limits become 0 to 0", { { { 0, 5 }, { 1, 2e9 } } }, {}, { { 0, 1 }, { 0, 0 } } },
        { "a tiny end becomes 0", { { { 1e-11, 0.5 }, { 3, 1 } } }, {}, { { 0, 3 }, { 0.5, 1 } } },
        { "the last series with points decides",
          { { { 0, 0 }, { 10, 1 } }, { { 5, 2 }, { 6, 3 } }, {} },
          {},
          { { 5, 6 }, { 2, 3 } } },
        { "NaN y makes a point invalid", { { { -50, nan }, { 1, 1 }, { 2, 2 } } }, {}, { { 1, 2 }, { 1, 2 } } },
        { "infinite y counts for x, not for y", { { { -4, inf }, { 1, 1 }, { 2, 2 } } }, {}, { { -4, 2 }, { 1, 2 } } },
        { "infinite x makes a point invalid", { { { inf, 9 }, { 1, 1 }, { 2, 2 } } }, {}, { { 1, 2 }, { 1, 2 } } },
        { "a series without finite values changes nothing",
          { { { 1, 1 }, { 2, 2 } }, { { 1, nan } } },
          {},
          { { 1, 2 }, { 1, 2 } } },
        { "user ranges stay", { { { 0, 0 }, { 100, 50 } } }, { { 2, 5 }, { -1, 1 } }, { { 2, 5 }, { -1, 1 } } },
        { "a user range with equal ends is replaced",
          { { { 0, 0 }, { 4, 8 } } },
          { { 7, 7 }, { -1, 1 } },
          { { 0, 4 }, { -1, 1 } } },
        { "no data leaves both unset", {}, {}, { { 0, 0 }, { 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto graph = std::make_unique<vemra::Graph>();
        for (std::size_t s = 0; s < c.series.size(); ++s)
            for (const auto& p : c.series[s])
                (*graph)[(int) s] += p;

        // Starts from the user ranges, so the case with x 7 to 7 checks that equal ends count as
        // unset.
        Axes axes = c.user;
        graph->getAxes (axes);
        EXPECT_EQ (axes.x.min, c.expected.x.min);
        EXPECT_EQ (axes.x.max, c.expected.x.max);
        EXPECT_EQ (axes.y.min, c.expected.y.min);
        EXPECT_EQ (axes.y.max, c.expected.y.max);
    }
}

struct TickCase
{
    const char* name;
    // spread is passed as the third argument of GraphTicks::over; the pairs of cases on x and on y
    // differ only in it.
    double min, max, spread;
    bool pi;
    int count;
    double first, step;
    std::string low, high;
};

TEST (GraphAxes, TicksAndLabelsOfARange)
{
    const TickCase cases[] = {
        { "minus pi to pi", -pi, pi, 3, true, 9, -pi, pi / 4, "-π", "π" },
        { "0 to 2 pi", 0, 2 * pi, 4, true, 9, 0, pi / 4, "0", "2π" },
        { "quarter pi to three quarters", pi / 4, 3 * pi / 4, 3, true, 3, pi / 4, pi / 4, "π/4", "3π/4" },
        { "0 to 44100 on x: every 10000", 0, 44100, 3, false, 5, 0, 10000, "0", "40000" },
        { "0 to 44100 on y: every 10000", 0, 44100, 4, false, 5, 0, 10000, "0", "40000" },
        { "0 to 1: every whole number", 0, 1, 3, false, 2, 0, 1, "0", "1" },
        { "-1 to 1 on y", -1, 1, 4, false, 3, -1, 1, "-1", "1" },
        { "no whole number inside: the ends", 0.2, 0.7, 3, false, 0, 0, 0, "0.2", "0.7" },
        { "a negative end short of a whole number", -2.5, -0.5, 3, false, 2, -2, 1, "-2", "-1" },
        { "0 to 250: every 10", 0, 250, 3, false, 26, 0, 10, "0", "250" },
        { "-0.004 to 0.5", -0.004, 0.5, 3, false, 1, 0, 1, "0", "0" },
        { "0 to 100 pi: quarter-pi ticks", 0, 100 * pi, 3, true, 401, 0, pi / 4, "0", "100π" },
        { "0 to 200 pi: decimal ticks", 0, 200 * pi, 3, false, 7, 0, 100, "0", "600" },
        { "0 to 1e20", 0, 1e20, 3, false, 11, 0, 1e19, "0", "100000000000000000000" },
        { "both ends huge", -1e300, 1e300, 3, false, 21, -1e300, 1e299, "", "" },
        { "too wide to measure", -1e308, 1e308, 3, false, 0, 0, 0, "", "" },
        { "empty", 2, 2, 3, false, 0, 0, 0, "2", "2" },
        { "reversed", 3, 1, 3, false, 0, 0, 0, "3", "1" },
        { "not a number", nan, 1, 3, false, 0, 0, 0, "nan", "1" },
        { "infinite", -inf, inf, 3, false, 0, 0, 0, "-inf", "inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ticks = GraphTicks::over (c.min, c.max, c.spread);
        EXPECT_EQ (ticks.pi, c.pi);
        EXPECT_EQ (ticks.count, c.count);
        EXPECT_LE (ticks.count, GraphTicks::maxTicks);
        if (c.count > 0)
        {
            // The tolerance is relative to the expected value, so when the expected first tick is
            // 0 the match must be exact.
            EXPECT_NEAR (ticks.first, c.first, std::fabs (c.first) * 1e-12);
            EXPECT_NEAR (ticks.step, c.step, std::fabs (c.step) * 1e-12);
            // Every tick must lie inside the range, allowing 1e-9 of slack for rounding.
            EXPECT_GE (ticks.at (0), c.min - 1e-9);
            EXPECT_LE (ticks.at (ticks.count - 1), c.max + 1e-9);
        }
        // An empty low label skips the label checks; only the two huge cases use this.
        if (! c.low.empty())
        {
            EXPECT_EQ (std::string (GraphTicks::label (ticks.low, ticks.pi)), c.low);
            EXPECT_EQ (std::string (GraphTicks::label (ticks.high, ticks.pi)), c.high);
        }
    }
}

TEST (GraphAxes, TheLargestTicksStayWhole)
{
    const auto ticks = GraphTicks::over (-1e300, 1e300, 3);
    for (int i = 0; i < ticks.count; ++i)
        EXPECT_EQ (ticks.at (i), std::round (ticks.at (i)));
    // The label of 1e300 is all integer digits, 301 characters, and the largest negative double
    // gives a sign plus 309 digits.
    EXPECT_EQ (std::string (GraphTicks::label (1e300, false)).size(), 301u) << "all digits, no decimals";
    EXPECT_EQ (std::string (GraphTicks::label (-std::numeric_limits<double>::max(), false)).size(), 310u);
}

TEST (GraphAxes, LabelsDropTrailingZerosAndWritePiAsASimplestFraction)
{
    const struct
    {
        double value;
        bool pi;
        const char* text;
    } cases[] = {
        { 0.5, false, "0.5" },
        { 3, false, "3" },
        { 100, false, "100" },
        { 1.256, false, "1.26" },
        { -2.5, false, "-2.5" },
        { -0.001, false, "0" },
        { 0.004, false, "0" },
        { 0.1, false, "0.1" },
        { 1e-300, false, "0" },
        { -0.0, false, "0" },
        { 0, true, "0" },
        { pi, true, "π" },
        { -pi, true, "-π" },
        { 2 * pi, true, "2π" },
        { -3 * pi, true, "-3π" },
        { pi / 4, true, "π/4" },
        { -pi / 4, true, "-π/4" },
        { pi / 2, true, "π/2" },
        { 3 * pi / 4, true, "3π/4" },
        { -5 * pi / 4, true, "-5π/4" },
        { 3 * pi / 2, true, "3π/2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (std::string (GraphTicks::label (c.value, c.pi)), c.text);
    }
}

TEST (GraphAxes, FixedDecimalsAreTrimmedAndHugeValuesStillFit)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        { 0.125, 2, "0.12" }, { 0.5, 5, "0.5" }, { 12.5, 0, "12" }, { 1e-7, 9, "0.0000001" },
        { -1e-7, 3, "0" },    { 2.0, -3, "2" },  { nan, 2, "nan" }, { -inf, 2, "-inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (std::string (GraphTicks::fixed (c.value, c.decimals)), c.text);
    }

    const std::string huge (GraphTicks::fixed (1e300, GraphTicks::maxDecimals));
    EXPECT_EQ (huge.substr (0, 2), "10");
    // At the largest count of decimals every decimal of 1e300 is zero, so trimming removes the
    // point as well.
    EXPECT_EQ (huge.find ('.'), std::string::npos) << "as many decimals as fit, all zeros, trimmed";
}

// A host may set a locale with a decimal comma for the whole process; labels still use a
// point, so "0.50" is trimmed to "0.5" rather than shown as "0,50".
TEST (GraphAxes, LabelsKeepTheirDecimalPointUnderADecimalCommaLocale)
{
    TestSupport::DecimalCommaLocale locale;
    // Stops the test if the comma locale could not be set, and reports why.
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();

    EXPECT_EQ (std::string (GraphTicks::label (0.5, false)), "0.5");
    EXPECT_EQ (std::string (GraphTicks::label (-2.25, false)), "-2.25");
    EXPECT_EQ (std::string (GraphTicks::label (40000, false)), "40000");
    EXPECT_EQ (std::string (GraphTicks::fixed (0.0625, 3)), "0.062");
    EXPECT_EQ (std::string (GraphTicks::label (-3.14159265358979323846 * 3 / 4, true)), "-3π/4");
}

TEST (GraphAxes, OnlyEndsCloseToWholeQuartersOfPiCount)
{
    EXPECT_TRUE (GraphTicks::isQuarterPiMultiple (0));
    EXPECT_TRUE (GraphTicks::isQuarterPiMultiple (-7 * pi / 4));
    // The slack lies between 1e-7 and 1e-5: π + 1e-7 counts as a quarter-pi multiple and π + 1e-5
    // does not.
    EXPECT_TRUE (GraphTicks::isQuarterPiMultiple (pi + 1e-7));
    EXPECT_FALSE (GraphTicks::isQuarterPiMultiple (pi + 1e-5));
    EXPECT_FALSE (GraphTicks::isQuarterPiMultiple (1));
    EXPECT_FALSE (GraphTicks::isQuarterPiMultiple (1e20)) << "every double this large is a whole number of quarters";
    EXPECT_FALSE (GraphTicks::isQuarterPiMultiple (nan));
}
} // namespace
