// The plug-in window's layouts on a real processor: where the tabs, the transport row and
// the code go for the window's shape and the processor's mode, the instrument's keyboard, the
// full-screen switch, and the Edit button that opens and closes the code.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"

#include "GuiEnvironment.h"
#include "support/OwnDisplay.h"
#include "support/PeerClick.h"
#include "support/Screenshot.h"
#include "WindowOnProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using EditorTests::Window;

// One window shape: the size to set, and the layout mode, code visibility, tab bounds and
// workspace bounds expected afterwards.
struct LayoutCase
{
    const char* what;
    int width, height;
    Ui::PluginAudioProcessorEditor::LayoutMode mode;
    bool codeVisible;
    // Rectangles are x, y, width, height; workspace stays empty in the cases where the code is
    // hidden and is not compared there.
    juce::Rectangle<int> tabs, workspace;
};

// A plain parameterised fixture; each LayoutCase given to INSTANTIATE_TEST_SUITE_P below is one
// run of the test.
class WindowLayout : public ::testing::TestWithParam<LayoutCase>
{};

// Without controls the widgets' bottom is 230, so the transport row is at 275.
TEST_P (WindowLayout, PlacesTabsTransportAndCodeForTheWindowsShape)
{
    const auto& c = GetParam();
    Window w;
    auto& window = w.window();
    window.setSize (c.width, c.height);
    window.timerCallback(); // the first tick sizes the window; set it again afterwards
    window.setSize (c.width, c.height);
    // This second tick follows the second setSize, and the checks below read the layout it leaves.
    window.timerCallback();

    EXPECT_EQ (window.getLayoutMode(), c.mode) << c.what;
    EXPECT_EQ (window.isCodeVisible(), c.codeVisible) << c.what;
    EXPECT_EQ (window.getTabs().getBounds(), c.tabs) << c.what;
    if (c.codeVisible)
    {
        EXPECT_EQ (window.getWorkspace().getBounds(), c.workspace) << c.what;
    }
    // The transport row does not move with the window's shape: every case expects bypass at x 15,
    // the source box at 70 and record at 335, all at y 275.
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::bypassButton).getBounds(),
               juce::Rectangle<int> (15, 275, 52, 20))
        << c.what;
    EXPECT_EQ (window.getSourceBox().getBounds(), juce::Rectangle<int> (70, 275, 170, 20)) << c.what;
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::recordButton).getBounds(),
               juce::Rectangle<int> (335, 275, 52, 20))
        << c.what;
    // Edit sits 10 in from the tabs' left and 30 above their bottom; for tabs { 400, 5, 235, 255 }
    // that gives { 410, 230, 60, 20 }.
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::editButton).getBounds(),
               juce::Rectangle<int> (c.tabs.getX() + 10, c.tabs.getBottom() - 30, 60, 20))
        << c.what;
}

// In the 1000 x 400 case the code starts at 644, four past the tabs' right edge of 640 (400 +
// 240), and is 351 wide, ending 5 short of 1000. In the 640 x 800 case it runs from 310 down 485,
// ending 5 short of 800.
INSTANTIATE_TEST_SUITE_P (Shapes, WindowLayout,
                          ::testing::Values (LayoutCase { "collapsed and low: tabs beside the controls, full height",
                                                          400,
                                                          265,
                                                          Ui::PluginAudioProcessorEditor::normalLayout,
                                                          false,
                                                          { 400, 5, 235, 255 },
                                                          {} },
                                             LayoutCase { "collapsed and tall enough for the analysis: 300 high",
                                                          640,
                                                          310,
                                                          Ui::PluginAudioProcessorEditor::normalLayout,
                                                          false,
                                                          { 400, 5, 235, 300 },
                                                          {} },
                                             LayoutCase { "1000 x 400 is wide: code at 644, tabs 240 x 300",
                                                          1000,
                                                          400,
                                                          Ui::PluginAudioProcessorEditor::wideLayout,
                                                          true,
                                                          { 400, 5, 240, 300 },
                                                          { 644, 5, 351, 390 } },
                                             LayoutCase { "taller than 400: code below the transport",
                                                          640,
                                                          800,
                                                          Ui::PluginAudioProcessorEditor::normalLayout,
                                                          true,
                                                          { 400, 5, 235, 300 },
                                                          { 4, 310, 631, 485 } },
                                             LayoutCase { "wider than 640 but not wide: tabs grow",
                                                          900,
                                                          600,
                                                          Ui::PluginAudioProcessorEditor::normalLayout,
                                                          true,
                                                          { 400, 5, 495, 300 },
                                                          { 4, 310, 891, 285 } }));

// One processor mode with its expected collapsed window height, start page height and transport
// row bounds; an empty bypass means that button must be hidden.
struct ModeCase
{
    const char* what;
    int mode;
    int collapsedHeight, startHeight;
    juce::Rectangle<int> sourceBox, start, stop, bypass, record;
};

class TransportRow : public ::testing::TestWithParam<ModeCase>
{};

// Without controls the transport row lies at 275 in every mode.
TEST_P (TransportRow, IsLaidOutForTheProcessorsMode)
{
    const auto& c = GetParam();
    // The window is built for the mode and given one tick with no setSize, so its height is
    // whatever that mode collapses to.
    Window w (c.mode);
    auto& window = w.window();
    window.timerCallback();
    using B = Ui::PluginAudioProcessorEditor;

    // Instrument collapses to 250, 15 lower than the 265 of the other modes, and its start page
    // shrinks by the same 15, from 255 to 240.
    EXPECT_EQ (window.getHeight(), c.collapsedHeight) << c.what;
    EXPECT_EQ (window.getStartPage().getHeight(), c.startHeight) << c.what;
    EXPECT_EQ (window.getSourceBox().getBounds(), c.sourceBox) << c.what;
    EXPECT_EQ (window.getTransportButton (B::startButton).getBounds(), c.start) << c.what;
    EXPECT_EQ (window.getTransportButton (B::stopButton).getBounds(), c.stop) << c.what;
    EXPECT_EQ (window.getTransportButton (B::recordButton).getBounds(), c.record) << c.what;
    // Visibility is checked in every case, bounds only where the bypass shows.
    EXPECT_EQ (window.getTransportButton (B::bypassButton).isVisible(), ! c.bypass.isEmpty()) << c.what;
    if (! c.bypass.isEmpty())
    {
        EXPECT_EQ (window.getTransportButton (B::bypassButton).getBounds(), c.bypass) << c.what;
    }
}

// Effect and Sound share start and stop; Sound hides bypass and widens the chooser from 170 to 181
// starting at 55. In instrument mode the chooser moves to the left edge at 15, and the bypass
// button shows between stop at 233 and record at 333.
INSTANTIATE_TEST_SUITE_P (Modes, TransportRow,
                          ::testing::Values (ModeCase { "effect: bypass first",
                                                        Engine::PluginAudioProcessor::modeEffect,
                                                        265,
                                                        255,
                                                        { 70, 275, 170, 20 },
                                                        { 239, 275, 47, 20 },
                                                        { 285, 275, 47, 20 },
                                                        { 15, 275, 52, 20 },
                                                        { 335, 275, 52, 20 } },
                                             ModeCase { "Sound: no bypass, a wider chooser",
                                                        Engine::PluginAudioProcessor::modeSound,
                                                        265,
                                                        255,
                                                        { 55, 275, 181, 20 },
                                                        { 239, 275, 47, 20 },
                                                        { 285, 275, 47, 20 },
                                                        {},
                                                        { 335, 275, 52, 20 } },
                                             ModeCase { "instrument: chooser first, then play, stop, cycle, record",
                                                        Engine::PluginAudioProcessor::modeInstrument,
                                                        250,
                                                        240,
                                                        { 15, 275, 168, 20 },
                                                        { 182, 275, 52, 20 },
                                                        { 233, 275, 52, 20 },
                                                        { 284, 275, 52, 20 },
                                                        { 333, 275, 52, 20 } }));

// A press and release on the on-screen keyboard must turn note 36 on and then off in the
// processor's keyboard state.
TEST (PluginWindow, TheInstrumentsKeyboardPlaysIntoTheProcessorsKeyboardState)
{
    Window w (Engine::PluginAudioProcessor::modeInstrument);
    auto& window = w.window();
    // handleMouseEvent goes through the window's peer, which exists only once the window is on the
    // desktop.
    window.addToDesktop (0);
    window.setVisible (true);
    window.timerCallback();
    window.setSize (400, 360); // the collapsed window at its tallest shows the keyboard

    // 400 wide: keys 36 to 84, the first white key (C2, note 36) at the left edge.
    const auto press = [&] (juce::ModifierKeys mods) {
        // The point (5, 350) lies 5 in from the left edge and 10 above the bottom of the 360-high
        // window, inside the first white key.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 350.0f }, mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f,
                                            juce::Time::currentTimeMillis());
    };
    // Holding the left button at that point presses the key, so note 36 turns on, on MIDI channel
    // 1.
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (w.processor.getKeyboardState().isNoteOn (1, 36));
    // The same point with no buttons held is a release, which turns the note off again.
    press (juce::ModifierKeys());
    EXPECT_FALSE (w.processor.getKeyboardState().isNoteOn (1, 36));
}

TEST (PluginWindow, AWindowThatNearlyFillsItsDisplaySwitchesToTheFullScreenLayout)
{
    Window w;
    auto& window = w.window();
    window.addToDesktop (0);
    window.setVisible (true);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.timerCallback(); // the first tick sizes the window; then the user fills the display
    // Bounds equal to the primary display's whole user area are enough to count as nearly filling
    // it.
    window.setBounds (area);
    window.timerCallback();

    // In full screen the Edit button hides. The tabs sit under the controls at y 315, and the code
    // fills the right side from x 400, inset 5 at the edges. On a 1920 x 1040 user area the tabs
    // are { 5, 315, 391, 720 } and the code is { 400, 5, 1515, 1030 }.
    EXPECT_EQ (window.getLayoutMode(), Ui::PluginAudioProcessorEditor::fullScreenLayout);
    EXPECT_FALSE (window.getTransportButton (Ui::PluginAudioProcessorEditor::editButton).isVisible());
    EXPECT_EQ (window.getTabs().getBounds(), juce::Rectangle<int> (5, 315, 391, area.getHeight() - 320));
    EXPECT_EQ (window.getWorkspace().getBounds(),
               juce::Rectangle<int> (400, 5, area.getWidth() - 405, area.getHeight() - 10));
}

TEST (PluginWindow, PressingEditCppOpensTheCodeAndPressingItAgainClosesIt)
{
    Window w;
    auto& window = w.window();
    window.addToDesktop (0);
    window.setVisible (true);
    window.timerCallback();
    window.setSize (640, 310); // wide enough to show the tabs and the button below them
    // The code must start hidden, so the first click below is the one that opens it.
    ASSERT_FALSE (window.isCodeVisible());

    // A click enters through the window's peer, as the display's events do; the button
    // acts when it goes down.
    auto& edit = window.getTransportButton (Ui::PluginAudioProcessorEditor::editButton);
    // Each click is followed by the queued messages and a tick, so the layout matches the toggle
    // before anything is checked.
    const auto click = [&] {
        TestSupport::clickThroughPeer (window, edit.getBounds().getCentre().toFloat());
        dispatchPendingMessages();
        window.timerCallback();
    };

    click();
    EXPECT_TRUE (window.isCodeVisible());
    // Opening the code grows the window from 310 to 640 and puts the workspace below the
    // transport: 310 + 325 = 635, 5 short of the bottom.
    EXPECT_EQ (window.getHeight(), 640);
    EXPECT_TRUE (edit.getToggleState());
    // The open state is also stored in the window's properties, not only in the button's toggle.
    EXPECT_TRUE ((bool) window.getProperties()["VemraBelmorCodeVisible"]);
    EXPECT_EQ (window.getWorkspace().getBounds(), juce::Rectangle<int> (4, 310, 631, 325));

    // The code panel fills that area, its toolbar showing.
    auto& build = window.getWorkspace().getButton (Code::Component::buildButton);
    // The Build button showing means the panel is laid out inside the visible window, not merely
    // created.
    EXPECT_TRUE (build.isShowing());
    EXPECT_EQ (build.getButtonText(), "Build");
    TestSupport::keepScreenshot (window.createComponentSnapshot (window.getLocalBounds()), "editor",
                                 "plugin-window-code");

    // A second click on the same button closes the code and returns the window to the 310 height
    // it had before.
    click();
    EXPECT_FALSE (window.isCodeVisible());
    // The Build button stops showing once the panel is hidden.
    EXPECT_FALSE (build.isShowing());
    EXPECT_EQ (window.getHeight(), 310);
    EXPECT_FALSE (edit.getToggleState());
}

} // namespace
