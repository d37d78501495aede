// The ticks and end labels a graph view draws along its axes, over a 200 x 100 plot at
// (30, 20): quarter-pi ticks with pi labels, decimal ticks on whole multiples of a power of
// ten, and where each label stands.
#include "support/DecimalCommaLocale.h"

#include "workspace/graph/AxisMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WorkspaceTest
{
namespace
{
// The cases build their ranges from this value, and they expect ends such as -pi and 3pi/4 to be
// labelled as multiples of pi rather than as decimals.
constexpr double pi = 3.14159265358979323846;
// The plot spans x 30 to 230 and y 20 to 120. A range of -1 to 1 on y therefore puts the x axis at
// y 70, and -pi to pi on x puts the y axis at x 130.
const juce::Rectangle<float> plot { 30.0f, 20.0f, 200.0f, 100.0f };

// A failed arrange is reported as a test failure, but the layout is still returned, so the checks
// that follow it still run.
Code::PlotLayout layoutOver (vemra::Axes ranges)
{
    Code::PlotLayout layout;
    EXPECT_TRUE (layout.arrange (plot, ranges));
    return layout;
}

// Turning the labels into std::string lets EXPECT_EQ print both vectors readably when they differ.
std::vector<std::string> textsOf (const std::vector<Code::AxisMarks::Label>& labels)
{
    std::vector<std::string> texts;
    for (const auto& label : labels)
        texts.push_back (label.text.toStdString());
    return texts;
}

using Texts = std::vector<std::string>;
} // namespace

TEST (GraphAxisMarks, PlaceTicksAndLabelsByTheRulesOfEachRange)
{
    const struct
    {
        const char* name;
        vemra::Axes ranges;
        // -pi to pi is 2pi long, which is eight quarter-pi steps and so 9 ticks. -1 to 1 ticks at
        // -1, 0 and 1, which is 3 ticks. 0 to 44100 ticks every 10000, which gives 0, 10000,
        // 20000, 30000 and 40000, so 5 ticks.
        int xTicks, yTicks;
        // Only the first and last tick are labelled, so 0 to 44100 ends its x labels at 40000
        // rather than at 44100. A single tick gives a single label.
        Texts xLabels, yLabels;
    } cases[] = {
        { "a function over -pi to pi: a tick every quarter of pi",
          { { -pi, pi }, { -1, 1 } },
          9,
          3,
          { "-\xcf\x80", "\xcf\x80" },
          { "-1", "1" } },
        { "a quarter-pi range on y",
          { { 0, 1 }, { -pi / 2, 3 * pi / 4 } },
          2,
          6,
          { "0", "1" },
          { "-\xcf\x80/2", "3\xcf\x80/4" } },
        { "0 to 44100: a tick every 10,000", { { 0, 44100 }, { -1, 1 } }, 5, 3, { "0", "40000" }, { "-1", "1" } },
        { "one tick gives one x label", { { -0.5, 0.5 }, { -1, 1 } }, 1, 3, { "0" }, { "-1", "1" } },
        { "no tick: the ends are labelled, with their decimals",
          { { 0.2, 0.75 }, { 0.25, 0.5 } },
          0,
          0,
          { "0.2", "0.75" },
          { "0.25", "0.5" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case arranges a fresh layout over the same plot.
        const auto marks = Code::AxisMarks::of (layoutOver (c.ranges));
        EXPECT_EQ ((int) marks.xTicks.size(), c.xTicks);
        EXPECT_EQ ((int) marks.yTicks.size(), c.yTicks);
        EXPECT_EQ (textsOf (marks.xLabels), c.xLabels);
        EXPECT_EQ (textsOf (marks.yLabels), c.yLabels);
    }
}

TEST (GraphAxisMarks, StandUnderTheirTicksAndBesideTheYAxis)
{
    // -pi to pi: the y axis in the middle; ticks every 25 pixels from the left edge.
    const auto overPi = Code::AxisMarks::of (layoutOver ({ { -pi, pi }, { -1, 1 } }));
    // The 200 pixels divided into eight quarter-pi steps gives one tick every 25 pixels, from x 30
    // to x 230.
    for (std::size_t i = 0; i < overPi.xTicks.size(); ++i)
        EXPECT_NEAR (overPi.xTicks[i], 30.0f + 25.0f * (float) i, 1e-3) << i;
    ASSERT_EQ (overPi.xLabels.size(), 2u);
    EXPECT_NEAR (overPi.xLabels[0].x, 30.0f, 1e-3);
    EXPECT_EQ (overPi.xLabels[0].justification, juce::Justification::horizontallyCentred);
    // The baseline is at 82: the x axis at y 70, plus 12.
    EXPECT_EQ (overPi.xLabels[0].baseline, 70.0f + 12.0f) << "12 below the x axis";
    EXPECT_NEAR (overPi.xLabels[1].x, 230.0f, 1e-3);

    ASSERT_EQ (overPi.yLabels.size(), 2u);
    for (const auto& label : overPi.yLabels)
    {
        // Every y label is right-aligned 6 pixels left of the y axis, at x 124.
        EXPECT_EQ (label.x, 130.0f - 6.0f);
        EXPECT_EQ (label.justification, juce::Justification::right);
    }
    // -1 maps to the plot's bottom at 120 and 1 to its top at 20. Each baseline sits 3 pixels
    // below its end.
    EXPECT_EQ (overPi.yLabels[0].baseline, 120.0f + 3.0f);
    EXPECT_EQ (overPi.yLabels[1].baseline, 20.0f + 3.0f);

    // 0 to 44100: the y axis on the plot's left edge, so the lowest label starts beside it.
    const auto overSamples = Code::AxisMarks::of (layoutOver ({ { 0, 44100 }, { -1, 1 } }));
    ASSERT_EQ (overSamples.xLabels.size(), 2u);
    // With the y axis on the plot's left edge, the 0 label is left-justified 4 pixels right of it
    // rather than centred on it.
    EXPECT_EQ (overSamples.xLabels[0].x, 30.0f + 4.0f);
    EXPECT_EQ (overSamples.xLabels[0].justification, juce::Justification::left);
    // 40000/44100 of 200 pixels is about 181.4, so this label is centred near x 211.4.
    EXPECT_NEAR (overSamples.xLabels[1].x, 30.0f + 200.0f * 40000.0f / 44100.0f, 1e-3);
    EXPECT_EQ (overSamples.xLabels[1].justification, juce::Justification::horizontallyCentred);
}

TEST (GraphAxisMarks, KeepTheirDecimalPointUnderAHostsDecimalCommaLocale)
{
    // The labels below must still use a decimal point while this locale uses a comma.
    TestSupport::DecimalCommaLocale locale;
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();

    const auto marks = Code::AxisMarks::of (layoutOver ({ { 0.2, 0.75 }, { 0.25, 0.5 } }));
    EXPECT_EQ (textsOf (marks.xLabels), (Texts { "0.2", "0.75" }));
    EXPECT_EQ (textsOf (marks.yLabels), (Texts { "0.25", "0.5" }));
}
} // namespace WorkspaceTest
