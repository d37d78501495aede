// The values a graph view shows beside the point nearest the mouse: as many decimals as the
// axis' range calls for, trailing zeros and a trailing point removed, whatever the locale.
#include "support/DecimalCommaLocale.h"

#include "workspace/graph/HoverReadout.h"

#include <gtest/gtest.h>

#include <limits>

namespace WorkspaceTest
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr float notDrawn = std::numeric_limits<float>::quiet_NaN();

const struct
{
    double value, range;
    const char* text;
} readouts[] = {
    { 0.35, 1, "0.35" },          // 0 to 1: two decimals
    { 0.5, 1, "0.5" },            // trailing zeros removed
    { 3.0, 1, "3" },              // and then the point
    { 0.123456, 1, "0.12" },      //
    { -0.001, 1, "0" },           // "-0.00" is "0"
    { 0.001234, 0.01, "0.0012" }, // a range of 0.01: four decimals
    { 2.468, 10, "2.5" },         // 10: one
    { 7.25, 50, "7" },            // 50: none
    { 12345.678, 44100, "12345.68" },
    { 0.5, 0, "0.5" },     // a range that is not positive: two
    { 0.25, inf, "0.25" }, // nor finite: two
};
} // namespace

TEST (GraphHoverReadout, TakesItsDecimalsFromTheRangeOfTheAxis)
{
    const struct
    {
        double range;
        int decimals;
    } cases[] = { { 1, 2 },   { 0.5, 2 },   { 0.05, 3 }, { 0.01, 4 }, { 10, 1 },  { 50, 0 }, { 99, 0 },
                  { 100, 2 }, { 44100, 2 }, { 0, 2 },    { -1, 2 },   { inf, 2 }, { nan, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (Code::HoverReadout::decimalsFor (c.range), c.decimals) << c.range;
}

TEST (GraphHoverReadout, WritesValuesTrimmedEvenUnderAHostsDecimalCommaLocale)
{
    for (const auto& r : readouts)
        EXPECT_EQ (Code::HoverReadout::format (r.value, r.range), r.text) << r.value << " over " << r.range;

    TestSupport::DecimalCommaLocale locale;
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();
    for (const auto& r : readouts)
        EXPECT_EQ (Code::HoverReadout::format (r.value, r.range), r.text) << r.value << " over " << r.range;
}

TEST (GraphHoverReadout, NamesTheNearestDrawnPointTheFirstOfEqualDistances)
{
    const std::vector<Code::HoverPoint> points = {
        { notDrawn, notDrawn, 0, 0 }, // skipped: where a series breaks
        { 10, 10, 0.25, 1 },
        { 20, 10, 0.5, 2 },
        { 30, 10, 0.75, 3 },
    };
    EXPECT_EQ (Code::HoverReadout::nearest (points, { 0, 0 }), 1) << "never the point that was not drawn";
    EXPECT_EQ (Code::HoverReadout::nearest (points, { 24, 30 }), 2);
    EXPECT_EQ (Code::HoverReadout::nearest (points, { 25, 10 }), 2) << "the first of two at equal distance";
    EXPECT_EQ (Code::HoverReadout::nearest ({}, { 25, 10 }), -1);
    EXPECT_EQ (Code::HoverReadout::nearest ({ points[0] }, { 25, 10 }), -1);

    const auto readout = Code::HoverReadout::at (points, { 31, 12 }, 1, 10);
    EXPECT_EQ (readout.index, 3);
    EXPECT_EQ (readout.xText, "0.75");
    EXPECT_EQ (readout.yText, "3");
}
} // namespace WorkspaceTest
