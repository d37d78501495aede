// How a graph view takes the graph the window filled: only a changed graph is rendered
// again (renders counted), a graph without points disables the view, and a reset (what a
// load does) empties and hides it.
#include "GuiEnvironment.h"
#include "GraphTestData.h"

#include <gtest/gtest.h>

#include <limits>

namespace WorkspaceTest
{
TEST (GraphUpdate, RendersAgainOnlyWhenTheGraphChanged)
{
    Code::Graph view;
    view.setSize (viewWidth, viewHeight);
    drawFourLevels (view.getGraph());

    // The window's way: fill the graph, trigger the update, which the message loop runs.
    view.triggerAsyncUpdate();
    dispatchPendingMessages();
    EXPECT_EQ (view.getRenderCount(), 1);
    EXPECT_TRUE (view.hasData());

    for (int i = 0; i < 3; ++i)
        view.handleAsyncUpdate();
    drawFourLevels (view.getGraph()); // drawn again, the same
    view.handleAsyncUpdate();
    EXPECT_EQ (view.getRenderCount(), 1) << "identical graphs render once";

    view.getGraph()[3].items[7].y = -29.0;
    view.handleAsyncUpdate();
    EXPECT_EQ (view.getRenderCount(), 2) << "one changed point";

    view.getGraph() (-100, 100, -60, 60);
    view.handleAsyncUpdate();
    EXPECT_EQ (view.getRenderCount(), 3) << "ranges the sound changed";

    // A NaN never compares equal: the same graph renders on every update.
    view.getGraph()[1].items[0].y = std::numeric_limits<double>::quiet_NaN();
    view.handleAsyncUpdate();
    view.handleAsyncUpdate();
    EXPECT_EQ (view.getRenderCount(), 5);

    // A resize renders at the new size.
    view.setSize (viewWidth + 40, viewHeight);
    EXPECT_EQ (view.getRenderCount(), 6);
    EXPECT_EQ (view.getPicture().getWidth(), viewWidth + 40);
}

TEST (GraphUpdate, AGraphWithoutPointsDisablesTheViewAndOneWithPointsEnablesIt)
{
    Code::Graph view;
    view.setSize (viewWidth, viewHeight);
    view.handleAsyncUpdate();
    EXPECT_FALSE (view.isEnabled()) << "nothing to show";
    EXPECT_FALSE (view.hasData());

    view.getGraph()[0] += { { 0.0, 1.0 }, { 1.0, 2.0 } };
    view.handleAsyncUpdate();
    EXPECT_TRUE (view.isEnabled());
    EXPECT_TRUE (view.hasData());
    // Ranges completed from the data: x 0 to 1, y 1 to 2 (not wider than 1: kept).
    EXPECT_EQ (view.getLayout().xMax, 1.0);
    EXPECT_EQ (view.getLayout().yMin, 1.0);
    EXPECT_EQ (view.getLayout().yMax, 2.0);

    view.getGraph().clear();
    view.handleAsyncUpdate();
    EXPECT_FALSE (view.isEnabled());
    EXPECT_FALSE (view.hasData());
}

TEST (GraphUpdate, AResetEmptiesTheGraphTheCopiesAndTheCountAndHidesTheView)
{
    Code::Graph view;
    view.setSize (viewWidth, viewHeight);
    view.setVisible (true);
    drawFourLevels (view.getGraph());
    view.handleAsyncUpdate();
    ASSERT_EQ (view.getRenderCount(), 1);
    ASSERT_FALSE (view.getHoverPoints().empty());

    view.reset();
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (view.hasData());
    EXPECT_FALSE (view.getGraph().isActive());
    EXPECT_TRUE (view.getHoverPoints().empty());
    EXPECT_EQ (view.getRenderCount(), 0);

    // The same graph as before the reset is a changed graph again.
    drawFourLevels (view.getGraph());
    view.handleAsyncUpdate();
    EXPECT_EQ (view.getRenderCount(), 1);
    EXPECT_TRUE (view.isEnabled());
}
} // namespace WorkspaceTest
