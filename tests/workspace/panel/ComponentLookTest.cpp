// The code panel's looks: the toolbar and status bar following the tabs and the window's look,
// the help beside the code, the graph over the first editor.
#include "PanelFixture.h"
#include "WindowLikeLook.h"

#include "workspace/console/ConsoleOutput.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/look/WindowLook.h"

namespace WorkspaceTest
{
TEST_F (PanelFixture, TheToolbarAndStatusBarFollowTheTabsAndTheLook)
{
    struct Case
    {
        bool windowLook;
        int statusX, statusWidthExtra, buttonHeight;
    };
    WindowLikeLook windowLook;
    for (const auto& c : { Case { false, 4, 2, 20 }, Case { true, 3, 3, 21 } })
    {
        SCOPED_TRACE (c.windowLook ? "window look" : "own look");
        // A project without files has no tabs.
        project = std::make_unique<Code::ProjectRecord> (0, "Nothing");
        panel = std::make_unique<Code::Component> (0, project.get(), &host);
        if (c.windowLook)
            panel->setLookAndFeel (&windowLook);
        panel->setBounds (0, 0, 900, 300);
        ASSERT_EQ (panel->getTabs().getNumTabs(), 0);

        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ (button (n).getBounds(), juce::Rectangle<int> (900 - 277 + 46 * n, 0, 47, c.buttonHeight)) << n;
        EXPECT_EQ (button (0).getBounds(), juce::Rectangle<int> (900 - 277 - 10, 0, 57, c.buttonHeight));
        const int debugX = 900 - 277 + 46;
        EXPECT_EQ (panel->getStatusBar().getBounds(),
                   juce::Rectangle<int> (c.statusX, 0, debugX - 5 + c.statusWidthExtra, c.buttonHeight));

        // Tabs reaching past width - 277 push the toolbar along.
        project = std::make_unique<Code::ProjectRecord> (0);
        panel = std::make_unique<Code::Component> (0, project.get(), &host);
        if (c.windowLook)
            panel->setLookAndFeel (&windowLook);
        panel->setBounds (0, 0, 320, 300);
        auto& tabBar = panel->getTabs().getTabbedButtonBar();
        auto* last = tabBar.getTabButton (panel->getTabs().getNumTabs() - 1);
        const int cEdge = panel->getTabs().getX() + last->getX() + last->getWidth() + 5;
        ASSERT_GT (cEdge, 320 - 277);
        EXPECT_EQ (button (1).getX(), cEdge + 46);
        EXPECT_EQ (button (5).getX(), cEdge + 230);

        // A panel 40 pixels high or less lays out only its toolbar.
        const auto tabsBefore = panel->getTabs().getBounds();
        panel->setSize (600, 40);
        EXPECT_EQ (panel->getTabs().getBounds(), tabsBefore);
        EXPECT_EQ (button (5).getX(), juce::jmax (600 - 277, cEdge) + 230);
        panel->setLookAndFeel (nullptr);
        panel.reset();
    }
}

TEST_F (PanelFixture, HelpSplitsThePanelAndCtrlWheelResizesTheCodeFontEverywhere)
{
    openPanel (900, 500);
    tick();
    EXPECT_FALSE (panel->getHelpView().isVisible());

    click (button (Code::Component::helpButton));
    EXPECT_TRUE (panel->getHelpView().isVisible());
    tick();
    EXPECT_TRUE (button (Code::Component::helpButton).getToggleState());
    const auto help = panel->getHelpView().getBounds();
    const auto tabs = panel->getTabs().getBounds();
    EXPECT_EQ (tabs.getY(), 0);
    EXPECT_EQ (tabs.getHeight(), 500);
    EXPECT_EQ (help.getY(), Code::Component::tabDepth - 1);
    EXPECT_EQ (help.getHeight(), 500 - Code::Component::tabDepth);
    EXPECT_EQ (help.getX(), tabs.getRight() + 4) << "the bar, 4 pixels, between them";
    EXPECT_NEAR (tabs.getWidth(), (900 - 4) / 2, 1);

    click (button (Code::Component::helpButton));
    EXPECT_FALSE (panel->getHelpView().isVisible());
    EXPECT_EQ (panel->getTabs().getBounds(), panel->getLocalBounds());

    // Ctrl with the wheel over the editor: one point larger in the editors and the console.
    const float before = panel->getCodeFont().getHeight();
    auto& editor = panel->getEditor (0);
    const auto over = panel->getLocalPoint (&editor, editor.getLocalBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    panel->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, over, clock += 30, wheel);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FLOAT_EQ (panel->getCodeFont().getHeight(), before + 1.0f);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), before + 1.0f);
    EXPECT_FLOAT_EQ (panel->getConsole().getDiagnostics().getFont().getHeight(), before + 1.0f);
}

TEST_F (PanelFixture, UnderTheWindowsLookTheButtonsTakeItsColoursAndTheGraphLiesOverTheFirstEditor)
{
    openPanel (800, 400);
    EXPECT_EQ (button (Code::Component::buildButton).findColour (juce::TextButton::buttonOnColourId),
               Code::Colours::accent);
    EXPECT_NE (&panel->getTabs().getLookAndFeel(), &panel->getLookAndFeel()) << "the tabs' own look";

    WindowLikeLook windowLook;
    windowLook.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d4d6));
    panel->setLookAndFeel (&windowLook);
    EXPECT_EQ (&panel->getTabs().getLookAndFeel(), &panel->getLookAndFeel()) << "the tabs take the window's look";
    for (int i = 0; i < Code::Component::numButtons; ++i)
    {
        EXPECT_FALSE (button (i).isColourSpecified (juce::TextButton::buttonColourId)) << i;
        EXPECT_FALSE (button (i).isColourSpecified (juce::TextButton::buttonOnColourId)) << i;
    }
    tick();
    EXPECT_EQ (button (Code::Component::debugButton).findColour (juce::TextButton::buttonColourId),
               juce::Colour (0xffd3d4d6))
        << "outside debug mode the Debug button takes the look's colour";

    // The overlay takes the right half of the first editor, inside its scroll bar.
    panel->resized();
    auto& editor = panel->getEditor (0);
    const auto area = panel->getLocalArea (&editor, editor.getLocalBounds());
    const auto overlay = panel->getGraph().getBounds();
    EXPECT_EQ (overlay.getX(), 400);
    EXPECT_EQ (overlay.getY(), area.getY() + 4);
    EXPECT_EQ (overlay.getBottom(), area.getBottom() - 4);
    EXPECT_EQ (overlay.getRight(), area.getRight() - editor.getScrollbarThickness());
    panel->setLookAndFeel (nullptr);
}

TEST_F (PanelFixture, TheUpdateShowsAnEnabledGraphHoldingDataAndHidesItOnceItIsClosed)
{
    openPanel (800, 400);
    auto& graph = panel->getGraph();
    tick();
    EXPECT_FALSE (graph.isVisible()) << "nothing to show yet";
    EXPECT_EQ (panel->getImpulsePlot().getParentComponent(), nullptr) << "owned, not shown";

    // The window's way: the graph filled, the update triggered; the next tick shows it.
    graph.getGraph()[0] += { { 0.0, 0.0 }, { 1.0, 1.0 } };
    graph.triggerAsyncUpdate();
    dispatchPendingMessages();
    ASSERT_TRUE (graph.isEnabled());
    tick();
    EXPECT_TRUE (graph.isVisible());

    // A click near its top-right corner closes it: hidden on the next tick and after.
    const auto corner = panel->getLocalPoint (&graph, juce::Point<int> (graph.getWidth() - 10, 10));
    mouse (corner, false);
    mouse (corner, true);
    mouse (corner, false);
    EXPECT_FALSE (graph.isEnabled());
    tick();
    EXPECT_FALSE (graph.isVisible());
    graph.handleAsyncUpdate(); // the same graph once more
    tick();
    EXPECT_FALSE (graph.isVisible());

    // A changed graph shows it again, unless the help covers its place.
    graph.getGraph()[0].items[1].y = 2.0;
    graph.handleAsyncUpdate();
    tick();
    EXPECT_TRUE (graph.isVisible());
    click (button (Code::Component::helpButton));
    tick();
    EXPECT_FALSE (graph.isVisible());
    click (button (Code::Component::helpButton));
    tick();
    EXPECT_TRUE (graph.isVisible());

    // A graph emptied disables the view, which the next tick hides.
    graph.getGraph().clear();
    graph.handleAsyncUpdate();
    tick();
    EXPECT_FALSE (graph.isVisible());
}
} // namespace WorkspaceTest
