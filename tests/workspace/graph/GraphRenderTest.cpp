// What a graph view renders into its picture, probed pixel by pixel without a window: the
// background and frame, the four series' colours, the axes where the origin maps, and
// graphs a sound may hand over that no plot can show (infinities, NaNs, ranges that are not
// finite), which must render without fault and without reaching JUCE with such values.
#include "GraphTestData.h"
#include "support/ScopedGlobalScale.h"

#include "workspace/graph/GraphSeriesList.h"
#include "workspace/graph/PlotRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace WorkspaceTest
{
namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

juce::uint32 pixel (const juce::Image& picture, int x, int y) { return picture.getPixelAt (x, y).getARGB(); }

bool isDark (juce::Colour c) { return c.getBrightness() < 0.75f; }

bool isBackground (const juce::Image& picture, int x, int y)
{
    return pixel (picture, x, y) == Code::PlotRender::backgroundColour;
}

/** A view of the tests' size, holding what the graph filled in as its last update. */
struct RenderedView
{
    explicit RenderedView (const std::function<void (vemra::Graph&)>& fill)
    {
        view.setSize (viewWidth, viewHeight);
        fill (view.getGraph());
        view.handleAsyncUpdate();
    }

    Code::Graph view;
};
} // namespace

TEST (GraphRender, PaintsTheBackgroundTheSeriesColoursAndTheAxesWhereTheOriginMaps)
{
    RenderedView rendered (drawFourLevels);
    const auto& picture = rendered.view.getPicture();
    ASSERT_EQ (picture.getWidth(), viewWidth);
    ASSERT_EQ (picture.getHeight(), viewHeight);
    EXPECT_EQ (rendered.view.getRenderCount(), 1);
    EXPECT_TRUE (rendered.view.isEnabled());

    // The rounded background, its corners left clear, inside a black frame 8 pixels wide.
    EXPECT_TRUE (isBackground (picture, 80, 30));
    EXPECT_TRUE (isBackground (picture, 180, 110));
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (pixel (picture, 3, 70), 0xff000000u);
    EXPECT_EQ (pixel (picture, 130, 136), 0xff000000u);
    EXPECT_TRUE (isBackground (picture, 12, 70)) << "inside the frame";

    // Each series in its colour, on whole rows 39, 59, 79 and 99.
    const juce::uint32 colours[] = { 0xffff0000, 0xff008000, 0xff0000ff, 0xffffa500 };
    const int rows[] = { 39, 59, 79, 99 };
    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (slot);
        for (const int x : { 60, 100, 170, 220 })
            EXPECT_EQ (pixel (picture, x, rows[slot]), colours[slot]) << x;
        EXPECT_TRUE (isBackground (picture, 100, rows[slot] - 2));
        EXPECT_TRUE (isBackground (picture, 100, rows[slot] + 2));
    }

    // The axes cross at (130, 70), where the values 0 and 0 map.
    EXPECT_FLOAT_EQ (rendered.view.getLayout().originX, 130.0f);
    EXPECT_FLOAT_EQ (rendered.view.getLayout().originY, 70.0f);
    for (const int x : { 40, 100, 160, 225 })
    {
        EXPECT_TRUE (isDark (picture.getPixelAt (x, 69)) && isDark (picture.getPixelAt (x, 70))) << x;
        EXPECT_TRUE (isBackground (picture, x, 66)) << x;
    }
    for (const int y : { 25, 50, 90, 115 })
    {
        EXPECT_TRUE (isDark (picture.getPixelAt (129, y)) && isDark (picture.getPixelAt (130, y))) << y;
        EXPECT_TRUE (isBackground (picture, 134, y)) << y;
    }
}

TEST (GraphRender, DrawsInfinitiesToTheEdgeAndBreaksTheLineAtNaNs)
{
    RenderedView rendered ([] (vemra::Graph& graph) {
        graph (-100, 100, -50, 50);
        addLine (graph[0], -100, 100, 1, [] (double x) {
            if (x == -40)
                return inf;
            if (x == 40)
                return -inf;
            return (x > 0 && x < 20) ? nan : 0.5;
        });
        graph[0] += { { nan, 1.0 }, { inf, 1.0 }, { -inf, 1.0 }, { 500.0, 1.0 } };
    });
    const auto& view = rendered.view;
    const auto& picture = view.getPicture();
    ASSERT_EQ (view.getRenderCount(), 1);

    // A near-vertical stroke from the line up to the plot's top at x = -40, down to its
    // bottom at x = 40.
    const auto reddish = [&picture] (int x0, int x1, int y) {
        for (int x = x0; x <= x1; ++x)
            if (auto c = picture.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() < 150)
                return true;
        return false;
    };
    EXPECT_TRUE (reddish (88, 91, 30));
    EXPECT_TRUE (reddish (168, 171, 110));
    EXPECT_FALSE (reddish (110, 113, 30));

    // The line is broken where y is NaN (0 < x < 20), with no point to read there.
    EXPECT_TRUE (reddish (125, 127, 69));
    EXPECT_FALSE (reddish (135, 145, 69));
    const auto& points = view.getHoverPoints();
    ASSERT_EQ (points.size(), 205u);
    EXPECT_FALSE (points[110].isDrawn());
    EXPECT_TRUE (points[100].isDrawn());
    EXPECT_EQ (points[60].y, 2147483647.0) << "an infinite y is read as drawn";
    EXPECT_EQ (points[60].screenY, 20.0f - (float) Code::PlotLayout::pixelMargin);
    for (std::size_t i = 201; i < 205; ++i)
        EXPECT_FALSE (points[i].isDrawn()) << "an x that is NaN, infinite or outside the range";
}

TEST (GraphRender, LeavesThePlotUndrawnForRangesThatAreNotFinite)
{
    const struct
    {
        const char* name;
        double xMin, xMax, yMin, yMax;
    } cases[] = {
        { "an infinite x range", -inf, inf, -1, 1 },
        { "a NaN y end", 0, 1, nan, 1 },
        { "an infinite y end", 0, 1, 0, inf },
        { "a range too narrow for the pixels", 0, 1e-300, -1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderedView rendered ([&c] (vemra::Graph& graph) {
            graph (c.xMin, c.xMax, c.yMin, c.yMax);
            graph[0] += { { 0.0, 0.0 }, { 1e-300, 1.0 }, { 1.0, inf } };
        });
        const auto& view = rendered.view;
        EXPECT_EQ (view.getRenderCount(), 0);
        EXPECT_TRUE (view.getHoverPoints().empty());
        EXPECT_EQ (view.getPicture().getPixelAt (130, 70).getAlpha(), 0) << "nothing drawn";
        EXPECT_TRUE (view.hasData());
    }
}

TEST (GraphRender, ScalesThePictureByTheDesktopScaleFactor)
{
    {
        const TestSupport::ScopedGlobalScale scale (2.0f);
        RenderedView rendered (drawFourLevels);
        const auto& picture = rendered.view.getPicture();
        EXPECT_EQ (picture.getWidth(), 2 * viewWidth);
        EXPECT_EQ (picture.getHeight(), 2 * viewHeight);
        EXPECT_EQ (pixel (picture, 2 * 100, 2 * 39), 0xffff0000u) << "series 0 on rows 78 and 79";
        EXPECT_EQ (pixel (picture, 2 * 100, 2 * 39 + 1), 0xffff0000u);
        EXPECT_TRUE (isBackground (picture, 2 * 100, 2 * 39 + 3));
    }
}
} // namespace WorkspaceTest
