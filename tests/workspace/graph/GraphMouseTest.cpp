// A graph view under the mouse, driven through its window's peer as the display's events
// arrive: the readout of the nearest point while the mouse moves over it, the close click
// near the top-right corner (also on the impulse plot, which draws no close mark), and the
// wheel's zoom along x.
#include "GuiEnvironment.h"
#include "GraphTestData.h"

#include "workspace/graph/ImpulsePlot.h"
#include "workspace/graph/PlotRender.h"

#include <gtest/gtest.h>

namespace WorkspaceTest
{
namespace
{
/** The mouse over a window of its own, moved, pressed and turned through its peer. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& w) : window (w) {}

    void move (juce::Point<int> at) { send (at, {}); }

    void click (juce::Point<int> at)
    {
        move (at);
        send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send (at, {});
    }

    void wheel (juce::Point<int> at, float deltaY)
    {
        move (at);
        const juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), clock += 20,
                                            details);
    }

private:
    void send (juce::Point<int> at, juce::ModifierKeys buttons)
    {
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), buttons,
                                            juce::MouseInputSource::defaultPressure, 0.0f, clock += 20);
    }

    juce::Component& window;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

/** Shows the view as a window of its own, 260 x 140. Windows that overlap on the screen
    would take each other's events: the display knows which one is on top. */
void showOnDesktop (Code::Graph& view, int left = 100)
{
    view.setBounds (left, 100, viewWidth, viewHeight);
    view.addToDesktop (0);
    view.setVisible (true);
}

/** x from 0 to 1 in steps of 0.05, y = 0.5 at x = 0.35 rising by 0.1 a step, over x 0 to 1
    and y -1 to 1: 200 and 50 pixels a unit, the point (0.35, 0.5) at pixel (100, 45). */
void drawRamp (vemra::Graph& graph)
{
    graph (0, 1, -1, 1);
    for (int i = 0; i <= 20; ++i)
        graph[0] += vemra::Point { i / 20.0, (i - 7) * 0.1 + 0.5 };
}

/** Counts the pixels of the area that are mostly red. */
int redPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() < 140 && c.getBlue() < 140)
                ++count;
    return count;
}

juce::Image snapshotOf (Code::Graph& view) { return view.createComponentSnapshot (view.getLocalBounds(), false); }
} // namespace

TEST (GraphMouse, ShowsTheNearestPointsValuesWhileTheMouseMovesOverTheView)
{
    Code::Graph view;
    showOnDesktop (view);
    drawRamp (view.getGraph());
    view.handleAsyncUpdate();
    ASSERT_NE (view.getPeer(), nullptr);
    const auto yTextArea = juce::Rectangle<int> (9, 36, 16, 14);  // right-aligned at (24, 48)
    const auto xTextArea = juce::Rectangle<int> (85, 72, 30, 12); // centred at (100, 82)
    const auto before = snapshotOf (view);
    EXPECT_EQ (redPixels (before, yTextArea), 0);
    EXPECT_EQ (redPixels (before, xTextArea), 0);

    PeerMouse mouse (view);
    mouse.move ({ 102, 44 });
    const auto readout = view.getReadout();
    EXPECT_EQ (readout.index, 7);
    EXPECT_EQ (readout.xText, "0.35") << "0 to 1: two decimals";
    EXPECT_EQ (readout.yText, "0.5") << "-1 to 1: one decimal";

    const auto hovered = snapshotOf (view);
    EXPECT_GT (redPixels (hovered, yTextArea), 3) << "the y value left of the y axis";
    EXPECT_GT (redPixels (hovered, xTextArea), 3) << "the x value under the x axis";
    EXPECT_NE (hovered.getPixelAt (60, 44), before.getPixelAt (60, 44)) << "the faint guide to the y axis";

    mouse.move ({ 200, 4 });
    EXPECT_EQ (view.getReadout().index, 17) << "(0.85, 1.5) maps above the plot, still the nearest";

    // Out of the window: the readout goes.
    mouse.move ({ 400, 400 });
    EXPECT_EQ (view.getReadout().index, -1);
    EXPECT_EQ (redPixels (snapshotOf (view), xTextArea), 0);
}

TEST (GraphMouse, AClickWithin30PixelsOfTheTopRightCornerClosesTheViewAndTheImpulsePlot)
{
    Code::Graph graph;
    Code::ImpulsePlot impulse;
    juce::AudioBuffer<float> response (1, 4800);
    response.clear();
    response.setSample (0, 0, 1.0f);
    impulse.setImpulse (response, 48000);
    drawRamp (graph.getGraph());
    graph.handleAsyncUpdate();

    // The close mark: a small black cross centred 17.5 pixels from the corner, on the graph only.
    const auto markPixel = juce::Point<int> (viewWidth - 18, 17);
    showOnDesktop (graph, 100);
    showOnDesktop (impulse, 500);
    ASSERT_TRUE (graph.isEnabled());
    ASSERT_TRUE (impulse.isEnabled());
    EXPECT_LT (snapshotOf (graph).getPixelAt (markPixel.x, markPixel.y).getBrightness(), 0.6f);
    EXPECT_EQ (snapshotOf (impulse).getPixelAt (markPixel.x, markPixel.y).getARGB(),
               Code::PlotRender::backgroundColour);

    for (auto* view : { &graph, static_cast<Code::Graph*> (&impulse) })
    {
        PeerMouse mouse (*view);
        mouse.click ({ viewWidth - 22, 22 }); // 31.1 pixels away
        EXPECT_TRUE (view->isEnabled());
        mouse.click ({ viewWidth - 60, 100 });
        EXPECT_TRUE (view->isEnabled());
        mouse.click ({ viewWidth - 22, 21 }); // 30.4 pixels, 30 when truncated
        EXPECT_FALSE (view->isEnabled());
    }

    // Closed until the graph changes: a resize renders without showing it again.
    graph.setSize (viewWidth + 10, viewHeight);
    EXPECT_FALSE (graph.isEnabled());
    graph.getGraph()[0].items[0].y = 0.25;
    graph.handleAsyncUpdate();
    EXPECT_TRUE (graph.isEnabled());
}

TEST (GraphMouse, TheWheelZoomsAlongX)
{
    Code::Graph view;
    showOnDesktop (view);
    drawRamp (view.getGraph());
    view.handleAsyncUpdate();
    PeerMouse mouse (view);

    mouse.wheel ({ 130, 70 }, 0.5f);
    EXPECT_FLOAT_EQ (view.getLayout().zoomX, 1.5f);
    EXPECT_EQ (view.getRenderCount(), 2);
    EXPECT_NEAR (view.getLayout().pixelX (0.5), 30.0f + 1.5f * 100.0f, 1e-3) << "x stretched 1.5 times";
    EXPECT_FLOAT_EQ (view.getLayout().zoomY, 1.0f);

    mouse.wheel ({ 130, 70 }, -0.5f);
    mouse.wheel ({ 130, 70 }, -0.5f);
    EXPECT_NEAR (view.getLayout().zoomX, 1.0f / 1.5f, 1e-6);
    EXPECT_EQ (view.getRenderCount(), 4);
    EXPECT_NEAR (view.getHoverPoints()[20].screenX, 30.0f + 200.0f / 1.5f, 1e-3);
}
} // namespace WorkspaceTest
