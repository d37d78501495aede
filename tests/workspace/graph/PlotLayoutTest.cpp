// The ranges a graph view plots and how they map onto its pixels, as tables: the ranges a
// sound set, completed from the data, clamped against outliers, rounded and made symmetric;
// then the axes' crossing, the scales and the shifts over a 200 x 100 plot at (30, 20).
#include "GraphTestData.h"

#include "workspace/graph/PlotLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace WorkspaceTest
{
namespace
{
// Used for the "quarters of pi" range and for the layout case that spreads -pi to pi over the 200
// pixels of the plot.
constexpr double pi = 3.14159265358979323846;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A default-constructed axis, which the tables below use for a range that is not set.
const vemra::Axis unset {};

// Spans x 30 to 230 and y 20 to 120, so a range 200 wide on x or 100 high on y gives one unit per
// pixel.
const juce::Rectangle<float> plot { 30.0f, 20.0f, 200.0f, 100.0f };

// Compares exactly, so a chosen range has to come out bit for bit: -0.16, for example, must be
// exactly the double the literal gives.
void expectRange (const vemra::Axis& actual, double min, double max)
{
    EXPECT_EQ (actual.min, min);
    EXPECT_EQ (actual.max, max);
}
} // namespace

TEST (GraphPlotRanges, AreTheSoundsCompletedFromTheDataAndAdjustedAgainstOutliers)
{
    // Centred on 0 with ends at -0.08 and 0.08; twice that spread from the middle is the ±0.16
    // that the outlier cases expect.
    const Code::SeriesStatistics small { 0.0, -0.08, 0.08 }; // a small signal around 0
    const Code::SeriesStatistics spread { 0.0, -150.0, 2.0 };
    // Each case gives the ranges the sound set, the same ranges completed from the data, and
    // optionally the statistics of the first copied series, followed by the x and y ranges
    // expected.
    const struct
    {
        const char* name;
        vemra::Axes set, completed;
        std::optional<Code::SeriesStatistics> first;
        vemra::Axis x, y;
    } cases[] = {
        { "ranges the sound set on both axes stand as they are",
          { { 0, 10 }, { -0.3, 0.8 } },
          { { 0, 10 }, { -0.3, 0.8 } },
          small,
          { 0, 10 },
          { -0.3, 0.8 } },
        { "ranges the sound left empty come from the data",
          { unset, unset },
          { { 0, 100 }, { 0.25, 0.5 } },
          small,
          { 0, 100 },
          { 0.25, 0.5 } },
        { "ranges still empty become -1 to 1", { unset, unset }, { unset, unset }, std::nullopt, { -1, 1 }, { -1, 1 } },
        { "a range with both signs becomes symmetric",
          { { 0, 1 }, unset },
          { { 0, 1 }, { -0.3, 0.8 } },
          small,
          { 0, 1 },
          { -0.8, 0.8 } },
        { "a range within -1 and 1 keeps its ends",
          { unset, unset },
          { { 0, 1 }, { -0.6, 0.55 } },
          small,
          { 0, 1 },
          { -0.6, 0.6 } },
        { "a wide range rounds outwards to whole numbers",
          { unset, unset },
          { { 0, 1 }, { 0.4, 7.3 } },
          small,
          { 0, 1 },
          { 0, 8 } },
        { "rounded outwards, then symmetric",
          { unset, unset },
          { { 0, 1 }, { -2.5, 3.2 } },
          small,
          { 0, 1 },
          { -4, 4 } },
        { "quarters of pi are kept",
          { unset, unset },
          { { 0, 1 }, { 0.5, 3 * pi / 2 } },
          small,
          { 0, 1 },
          { 0, 3 * pi / 2 } },
        { "a y range the sound set is adjusted when it left x empty",
          { unset, { -2.5, 3.2 } },
          { { 0, 10 }, { -2.5, 3.2 } },
          small,
          { 0, 10 },
          { -4, 4 } },
        { "huge outliers are clamped to twice the spread from the median",
          { unset, unset },
          { { 0, 199 }, { -1e6, 5e6 } },
          small,
          { 0, 199 },
          { -0.16, 0.16 } },
        { "ends within 100 are never clamped",
          { unset, unset },
          { { 0, 1 }, { -50, 80 } },
          small,
          { 0, 1 },
          { -80, 80 } },
        { "an end within twice the spread stays",
          { unset, unset },
          { { 0, 1 }, { -200, 3 } },
          spread,
          { 0, 1 },
          { -200, 200 } },
        { "without a copied series nothing is adjusted",
          { unset, unset },
          { { 0, 1 }, { -0.3, 0.8 } },
          std::nullopt,
          { 0, 1 },
          { -0.3, 0.8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Statistics are passed by pointer, and null means no copied series; in that case outliers
        // are not clamped, as the last case shows.
        const auto ranges = Code::PlotLayout::chooseRanges (c.set, c.completed, c.first ? &*c.first : nullptr);
        expectRange (ranges.x, c.x.min, c.x.max);
        expectRange (ranges.y, c.y.min, c.y.max);
    }
}

TEST (GraphPlotRanges, OfAGraphWithHugeOutliersAroundASmallSignalShowTheSignal)
{
    // 200 points of a small signal with three outliers up to 5e6: the graph's own range,
    // -1e6 to 5e6, would flatten the signal into one line.
    auto graph = std::make_unique<vemra::Graph>();
    auto& series = (*graph)[0];
    for (int i = 0; i < 200; ++i)
        series.add (vemra::Point { (double) i, (double) ((i % 17) - 8) / 100.0 });
    series.items[50].y = -1e6;
    series.items[100].y = 1e6;
    series.items[150].y = 5e6;

    std::vector<double> scratch;
    // The statistics are taken over all 200 items, including the three outliers written above.
    const auto statistics = Code::SeriesStatistics::of (series.items, (int) series.count, scratch);
    vemra::Axes completed;
    // Fills the ranges from the data, so y spans the outliers and not the signal.
    graph->getAxes (completed);
    expectRange (completed.y, -1e6, 5e6);

    // The graph is new and no ranges were set on it, so the choice rests on the completed ranges
    // and the statistics alone.
    const auto ranges = Code::PlotLayout::chooseRanges (graph->getAxes(), completed, &statistics);
    expectRange (ranges.x, 0, 199);
    expectRange (ranges.y, -0.16, 0.16);
}

TEST (GraphPlotLayout, MapsValuesOntoThePlotWithTheAxesCrossingAtTheOriginOrAnEdge)
{
    const struct
    {
        const char* name;
        // zoomX scales the x spacing and origin is where the axes cross, both in view pixels.
        vemra::Axes ranges;
        float zoomX;
        juce::Point<float> origin;
        double x, y;
        juce::Point<float> pixel;
    } cases[] = {
        { "both signs: the axes cross at the zeros",
          { { -100, 100 }, { -50, 50 } },
          1,
          { 130, 70 },
          50,
          25,
          { 180, 45 } },
        { "wholly positive: at the bottom left, the minimum there",
          { { 10, 50 }, { 10, 60 } },
          1,
          { 30, 120 },
          10,
          10,
          { 30, 120 } },
        { "wholly positive, the maximum", { { 10, 50 }, { 10, 60 } }, 1, { 30, 120 }, 50, 60, { 230, 20 } },
        { "wholly negative: at the top right, the maximum there",
          { { -50, -10 }, { -60, -10 } },
          1,
          { 230, 20 },
          -10,
          -10,
          { 230, 20 } },
        { "wholly negative, the minimum", { { -50, -10 }, { -60, -10 } }, 1, { 230, 20 }, -50, -60, { 30, 120 } },
        { "zoomed in 1.5 times along x", { { 0, 200 }, { -50, 50 } }, 1.5f, { 30, 70 }, 100, 0, { 180, 70 } },
        { "pi over 200 pixels", { { -pi, pi }, { -1, 1 } }, 1, { 130, 70 }, pi / 2, 0.5, { 180, 45 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Code::PlotLayout layout;
        layout.zoomX = c.zoomX;
        // arrange fails only on ranges that cannot be drawn, so every case in this table must pass
        // it.
        ASSERT_TRUE (layout.arrange (plot, c.ranges));
        EXPECT_FLOAT_EQ (layout.originX, c.origin.x);
        EXPECT_FLOAT_EQ (layout.originY, c.origin.y);
        // First case worked through: 200 pixels over -100 to 100 is one pixel per unit, so x = 50
        // lands at 130 + 50 = 180, and y = 25 lands 25 rows above 70, at 45.
        const auto pixel = layout.pixelOf (c.x, c.y);
        // A tolerance rather than exact equality because the scales are floats, and in the pi case
        // 200 / (2 pi) is not exact.
        EXPECT_NEAR (pixel.x, c.pixel.x, 1e-4);
        EXPECT_NEAR (pixel.y, c.pixel.y, 1e-4);
    }
}

TEST (GraphPlotLayout, KeepsPixelsWithinAMarginAroundThePlot)
{
    Code::PlotLayout layout;
    ASSERT_TRUE (layout.arrange (plot, { { -100, 100 }, { -50, 50 } }));
    // Every clamped pixel should lie exactly this far outside the plot's edge.
    const float margin = (float) Code::PlotLayout::pixelMargin;

    // How an infinite value is drawn: far beyond what JUCE's edge tables hold.
    EXPECT_EQ (layout.pixelY (2147483647.0), 20.0f - margin);
    // A value far below the range clamps to the bottom edge, 120, plus the margin.
    EXPECT_EQ (layout.pixelY (-2147483647.0), 120.0f + margin);
    // On x the edges are 30 and 230, and even 1e300 clamps to 230 plus the margin.
    EXPECT_EQ (layout.pixelX (1e300), 230.0f + margin);
    EXPECT_EQ (layout.pixelX (-inf), 30.0f - margin);
    // A NaN still has to give a finite pixel, even though no particular position is expected.
    EXPECT_TRUE (std::isfinite (layout.pixelX (nan)));
}

TEST (GraphPlotLayout, RefusesRangesThatCannotBeDrawn)
{
    const struct
    {
        const char* name;
        vemra::Axes ranges;
    } cases[] = {
        { "an empty x range", { { 1, 1 }, { -1, 1 } } },
        { "a reversed y range", { { 0, 1 }, { 1, -1 } } },
        { "an infinite end", { { 0, inf }, { -1, 1 } } },
        { "a negative infinite end", { { 0, 1 }, { -inf, 1 } } },
        { "a NaN end", { { nan, 1 }, { -1, 1 } } },
        { "a range too narrow for float scales", { { 0, 1e-300 }, { -1, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Code::PlotLayout layout;
        // Every case in the table, whether empty, reversed, infinite, NaN or too narrow, has to
        // make arrange return false.
        EXPECT_FALSE (layout.arrange (plot, c.ranges));
    }
}
} // namespace WorkspaceTest
