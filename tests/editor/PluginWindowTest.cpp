// The plug-in window on a real processor with a real effect built by clang++-14
// (fixtures/WidgetEffect.cpp): the widgets its controls get, how they drive the processor's
// control values and follow them back, the window's layouts at the sizes that switch them,
// the start page, and records a careless sound could hand over.
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/StartArea.h"
#include "editor/widgets/Meter.h"
#include "editor/widgets/Wheel.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"

#include "../engine/EmptyUserFolders.h"
#include "DesktopThemeSettings.h"
#include "FixtureSounds.h"
#include "support/ScopedGlobalScale.h"
#include "GuiEnvironment.h"
#include "support/OwnDisplay.h"
#include "support/PeerClick.h"
#include "support/Screenshot.h"
#include "support/ToolRun.h"
#include "WindowOnProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using EditorTests::Window;

fs::path widgetEffect() { return fixtureSound ("editor/fixtures/WidgetEffect.cpp"); }

// Records what the processor tells the host about its parameters.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> changes;
};

// Control indexes of the fixture.
enum
{
    gain,
    trigger,
    invert,
    tilt,
    mode,
    level,
    bend,
    flat
};

TEST (PluginWindow, EveryControlTypeOfABuiltEffectGetsItsWidget)
{
    Window w;
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    ASSERT_TRUE (w.window().isPluginLoaded());
    auto& widgets = w.window().getControlWidgets();
    ASSERT_EQ (widgets.size(), 8);

    EXPECT_EQ (w.widget<juce::Slider> (gain).getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (w.widget<juce::Slider> (gain).getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (w.widget<juce::TextButton> (trigger).getTriggeredOnMouseDown());
    EXPECT_FALSE (w.widget<juce::TextButton> (trigger).getClickingTogglesState());
    EXPECT_TRUE (w.widget<juce::TextButton> (invert).getClickingTogglesState());
    EXPECT_EQ (w.widget<juce::TextButton> (invert).getButtonText(), "Invert");

    // A 20 x 100 bar stands upright without a text box, at its own place.
    auto& bar = w.widget<juce::Slider> (tilt);
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (bar.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (330, 40, 20, 100));

    auto& menu = w.widget<juce::ComboBox> (mode);
    EXPECT_EQ (menu.getNumItems(), 3);
    EXPECT_EQ (menu.getItemText (2), "Fold");
    EXPECT_EQ (menu.getItemId (2), 3);
    EXPECT_EQ (menu.getHeight(), 20);

    auto& meter = w.widget<juce::Slider> (level);
    EXPECT_FALSE (meter.isEnabled());
    EXPECT_EQ (meter.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE ((bool) meter.getProperties()[Ui::LookAndFeel_UI2::meterProperty]);

    EXPECT_EQ (meter.getTextFromValue (2.5), "");
    EXPECT_NE (dynamic_cast<Ui::Meter*> (&meter), nullptr);

    EXPECT_EQ (w.widget<juce::Slider> (bend).getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (w.widget<Ui::Wheel> (bend).centre, 8192.0f) << "a wheel returns to the control's initial value";
    // A range without width cannot be moved (and JUCE's slider would refuse it).
    EXPECT_FALSE (w.widget<juce::Slider> (flat).isEnabled());

    // Each widget has its caption above it; the group "Shape" frames the button and toggle.
    EXPECT_EQ (widgets.getLabel (gain)->getText(), "Gain");
    EXPECT_EQ (widgets.getLabel (gain)->getBounds(), juce::Rectangle<int> (5, 30, 90, 20));
    ASSERT_EQ (w.window().getGroupBounds().size(), 1u);
    EXPECT_EQ (w.window().getGroupBounds()[0], juce::Rectangle<float> (93.0f, 13.0f, 139.0f, 104.0f));
}

TEST (PluginWindow, WidgetsDriveTheProcessorAndTellTheHost)
{
    Window w;
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    HostListener host;
    w.processor.addListener (&host);

    w.widget<juce::Slider> (gain).setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.processor.getControlValue (gain, false), 0.5f);
    EXPECT_FLOAT_EQ (w.outputFor (0.8f), 0.4f);
    ASSERT_FALSE (host.changes.empty());
    EXPECT_EQ (host.changes.back(), std::make_pair ((int) gain, 0.25f));

    w.widget<juce::TextButton> (invert).triggerClick();
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (w.processor.getControlValue (invert, false), 1.0f);
    EXPECT_FLOAT_EQ (w.outputFor (0.8f), -0.4f);
    EXPECT_EQ (host.changes.back(), std::make_pair ((int) invert, 1.0f));

    // The mouse passing over the toggle changes its state, not its value: the host hears nothing.
    const auto heard = host.changes.size();
    w.widget<juce::TextButton> (invert).setState (juce::Button::buttonOver);
    w.widget<juce::TextButton> (invert).setState (juce::Button::buttonNormal);
    EXPECT_EQ (host.changes.size(), heard);

    w.widget<juce::ComboBox> (mode).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.processor.getControlValue (mode, false), 1.0f);
    EXPECT_FLOAT_EQ (w.outputFor (0.8f), 0.0f);
    EXPECT_EQ (host.changes.back(), std::make_pair ((int) mode, 0.5f));

    w.widget<juce::TextButton> (trigger).triggerClick();
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (w.processor.getControlValue (trigger, false), 1.0f);

    w.processor.removeListener (&host);
}

TEST (PluginWindow, WidgetsFollowValuesSetByTheHostAndByTheSound)
{
    Window w;
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));

    // The host's automation, then a block in which the sound reports its peak.
    w.processor.setParameter (gain, 0.75f);
    w.processor.setParameter (invert, 1.0f);
    w.processor.setParameter (mode, 1.0f);
    w.processor.setParameter (mode, 0.0f);
    EXPECT_FLOAT_EQ (w.outputFor (0.5f), -0.75f);
    w.window().timerCallback();

    EXPECT_DOUBLE_EQ (w.widget<juce::Slider> (gain).getValue(), 1.5);
    EXPECT_TRUE (w.widget<juce::TextButton> (invert).getToggleState());
    EXPECT_EQ (w.widget<juce::ComboBox> (mode).getSelectedId(), 1);
    EXPECT_NEAR (w.widget<juce::Slider> (level).getValue(), 0.75, 1e-6);
}

fs::path hostedSound() { return fixtureSound ("engine/fixtures/HostedSound.cpp"); }

// A Sound keeps its values while no window is open: a window built later starts at them,
// and values that change under it are shown without being echoed to the host.
TEST (PluginWindow, InSoundModeWidgetsStartAtTheSoundsValuesAndDoNotEchoThemToTheHost)
{
    Window w (Engine::PluginAudioProcessor::modeSound);
    w.editor.reset();
    ASSERT_TRUE (w.processor.loadPlugin (hostedSound().c_str(), true));
    const int level = 0;
    ASSERT_EQ (w.processor.getParameterName (level), "Level");
    w.processor.setParameter (level, 0.5f);
    w.outputFor (0.0f);
    ASSERT_FLOAT_EQ (w.processor.getControlValue (level, false), 0.5f);

    w.editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (w.processor.createEditorIfNeeded()));
    ASSERT_TRUE (w.window().isPluginLoaded());
    EXPECT_DOUBLE_EQ (w.widget<juce::Slider> (level).getValue(), 0.5);

    HostListener host;
    w.processor.addListener (&host);
    w.processor.setParameter (level, 0.75f);
    w.outputFor (0.0f);
    w.window().timerCallback();
    EXPECT_DOUBLE_EQ (w.widget<juce::Slider> (level).getValue(), 0.75);
    EXPECT_TRUE (host.changes.empty());
    w.processor.removeListener (&host);
}

TEST (PluginWindow, TheStartPageShowsUntilAMiniPluginIsLoaded)
{
    Window w;
    w.window().timerCallback();
    EXPECT_TRUE (w.window().getStartPage().isVisible());
    EXPECT_EQ (w.window().getStartPage().getBounds(), juce::Rectangle<int> (5, 5, 390, 255));

    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    w.window().timerCallback();
    EXPECT_FALSE (w.window().getStartPage().isVisible());

    w.window().unloadPlugin();
    EXPECT_EQ (w.window().getControlWidgets().size(), 0);
    w.window().timerCallback();
    EXPECT_TRUE (w.window().getStartPage().isVisible());
}

/** A left click on a component, as the mouse delivers it. */
void clickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                  &component, now, { 10.0f, 10.0f }, now, 1, false);
    component.mouseDown (event);
}

TEST (PluginWindow, TheStartPageDrawsItsPictureStretchedOverItsArea)
{
    Window w;
    auto& page = dynamic_cast<Ui::StartArea&> (w.window().getStartPage());
    ASSERT_TRUE (page.getPicture().isValid());
    EXPECT_EQ (page.getPicture().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1256));

    // Probes in the page's own units: the light ground, the accent card, the dark button.
    const auto drawn = page.createComponentSnapshot (page.getLocalBounds());
    TestSupport::keepScreenshot (drawn, "editor", "start-page");
    const struct
    {
        int x, y;
        juce::uint32 colour;
    } probes[] = {
        { 16, 16, 0xffeef3f6 }, { 195, 115, 0xff80b8d0 }, { 40, 150, 0xff80b8d0 }, { 300, 235, 0xff555555 }
    };
    for (const auto& probe : probes)
    {
        const auto pixel = drawn.getPixelAt (probe.x, probe.y);
        const juce::Colour expected (probe.colour);
        EXPECT_LE (std::abs (pixel.getRed() - expected.getRed()) + std::abs (pixel.getGreen() - expected.getGreen())
                       + std::abs (pixel.getBlue() - expected.getBlue()),
                   6)
            << probe.x << ", " << probe.y << ": " << pixel.toDisplayString (false);
    }

    Window synth (Engine::PluginAudioProcessor::modeInstrument);
    EXPECT_EQ (synth.window().getStartPage().getBounds(), juce::Rectangle<int> (5, 5, 390, 240));
}

TEST (PluginWindow, AClickOnTheStartPageAtScaleTwoAsksForSixHundredAndFortyLogicalUnitsAndOpensTheCode)
{
    {
        const TestSupport::ScopedGlobalScale scale (2.0f);
        Window w;
        auto& window = w.window();
        window.timerCallback();
        ASSERT_FALSE (window.isCodeVisible());
        clickOn (window.getStartPage());
        EXPECT_TRUE (window.isCodeVisible());
        EXPECT_EQ (window.getWidth(), 640) << "logical, drawn 1280 wide at scale 2";
        EXPECT_EQ (window.getHeight(), 640) << "480 asked, then the code's least height";
        EXPECT_EQ (window.getTransform().mat00, 2.0f);
    }

    // Without its picture the page is empty and a click still opens the code.
    Window w;
    Ui::StartArea empty (w.window(), juce::Image());
    empty.setBounds (5, 5, 390, 255);
    w.window().addAndMakeVisible (empty);
    EXPECT_EQ (empty.createComponentSnapshot (empty.getLocalBounds()).getPixelAt (195, 115).getAlpha(), 0);
    clickOn (empty);
    EXPECT_TRUE (w.window().isCodeVisible());
    EXPECT_EQ (w.window().getWidth(), 640);
    w.window().removeChildComponent (&empty);
}

juce::AlertWindow* findAlert()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            return alert;
    return nullptr;
}

TEST (PluginWindow, ALoadThatFailsShowsWhatTheHostKeptAndReportsFalse)
{
    Window w;
    EXPECT_FALSE (w.window().loadPlugin ((w.folders.home() / "Missing.so").string(), true));
    EXPECT_FALSE (w.window().isPluginLoaded());
    EXPECT_EQ (w.window().getControlWidgets().size(), 0);
    dispatchPendingMessages();
    EXPECT_EQ (findAlert(), nullptr) << "a quiet load warns no one";

    // Not quiet: the host's warning comes up as a dialog that does not wait for the user.
    EXPECT_FALSE (w.window().loadPlugin ((w.folders.home() / "Missing.so").string(), false));
    dispatchPendingMessages();
    auto* alert = findAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isShowing());
    alert->exitModalState (0);
    dispatchPendingMessages();
}

struct LayoutCase
{
    const char* what;
    int width, height;
    Ui::PluginAudioProcessorEditor::LayoutMode mode;
    bool codeVisible;
    juce::Rectangle<int> tabs, workspace;
};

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
    window.timerCallback();

    EXPECT_EQ (window.getLayoutMode(), c.mode) << c.what;
    EXPECT_EQ (window.isCodeVisible(), c.codeVisible) << c.what;
    EXPECT_EQ (window.getTabs().getBounds(), c.tabs) << c.what;
    if (c.codeVisible)
    {
        EXPECT_EQ (window.getWorkspace().getBounds(), c.workspace) << c.what;
    }
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::bypassButton).getBounds(),
               juce::Rectangle<int> (15, 275, 52, 20))
        << c.what;
    EXPECT_EQ (window.getSourceBox().getBounds(), juce::Rectangle<int> (70, 275, 170, 20)) << c.what;
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::recordButton).getBounds(),
               juce::Rectangle<int> (335, 275, 52, 20))
        << c.what;
    EXPECT_EQ (window.getTransportButton (Ui::PluginAudioProcessorEditor::editButton).getBounds(),
               juce::Rectangle<int> (c.tabs.getX() + 10, c.tabs.getBottom() - 30, 60, 20))
        << c.what;
}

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
    Window w (c.mode);
    auto& window = w.window();
    window.timerCallback();
    using B = Ui::PluginAudioProcessorEditor;

    EXPECT_EQ (window.getHeight(), c.collapsedHeight) << c.what;
    EXPECT_EQ (window.getStartPage().getHeight(), c.startHeight) << c.what;
    EXPECT_EQ (window.getSourceBox().getBounds(), c.sourceBox) << c.what;
    EXPECT_EQ (window.getTransportButton (B::startButton).getBounds(), c.start) << c.what;
    EXPECT_EQ (window.getTransportButton (B::stopButton).getBounds(), c.stop) << c.what;
    EXPECT_EQ (window.getTransportButton (B::recordButton).getBounds(), c.record) << c.what;
    EXPECT_EQ (window.getTransportButton (B::bypassButton).isVisible(), ! c.bypass.isEmpty()) << c.what;
    if (! c.bypass.isEmpty())
    {
        EXPECT_EQ (window.getTransportButton (B::bypassButton).getBounds(), c.bypass) << c.what;
    }
}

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

TEST (PluginWindow, TheInstrumentsKeyboardPlaysIntoTheProcessorsKeyboardState)
{
    Window w (Engine::PluginAudioProcessor::modeInstrument);
    auto& window = w.window();
    window.addToDesktop (0);
    window.setVisible (true);
    window.timerCallback();
    window.setSize (400, 360); // the collapsed window at its tallest shows the keyboard

    // 400 wide: keys 36 to 84, the first white key (C2, note 36) at the left edge.
    const auto press = [&] (juce::ModifierKeys mods) {
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 350.0f }, mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f,
                                            juce::Time::currentTimeMillis());
    };
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (w.processor.getKeyboardState().isNoteOn (1, 36));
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
    window.setBounds (area);
    window.timerCallback();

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
    ASSERT_FALSE (window.isCodeVisible());

    // A click enters through the window's peer, as the display's events do; the button
    // acts when it goes down.
    auto& edit = window.getTransportButton (Ui::PluginAudioProcessorEditor::editButton);
    const auto click = [&] {
        TestSupport::clickThroughPeer (window, edit.getBounds().getCentre().toFloat());
        dispatchPendingMessages();
        window.timerCallback();
    };

    click();
    EXPECT_TRUE (window.isCodeVisible());
    EXPECT_EQ (window.getHeight(), 640);
    EXPECT_TRUE (edit.getToggleState());
    EXPECT_TRUE ((bool) window.getProperties()["VemraBelmorCodeVisible"]);
    EXPECT_EQ (window.getWorkspace().getBounds(), juce::Rectangle<int> (4, 310, 631, 325));

    // The code panel fills that area, its toolbar showing.
    auto& build = window.getWorkspace().getButton (Code::Component::buildButton);
    EXPECT_TRUE (build.isShowing());
    EXPECT_EQ (build.getButtonText(), "Build");
    TestSupport::keepScreenshot (window.createComponentSnapshot (window.getLocalBounds()), "editor",
                                 "plugin-window-code");

    click();
    EXPECT_FALSE (window.isCodeVisible());
    EXPECT_FALSE (build.isShowing());
    EXPECT_EQ (window.getHeight(), 310);
    EXPECT_FALSE (edit.getToggleState());
}

TEST (PluginWindow, RecordsACarelessSoundHandsOverGiveDisabledWidgetsAndNoBoxes)
{
    Window w;
    auto controls = std::make_unique<MiniPlugin::Parameters>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    controls->add ("Backwards", MiniPlugin::Parameter::ROTARY, 1.0f, 0.0f, 0.5f);
    controls->add ("Not a number", MiniPlugin::Parameter::SLIDER, nan, 1.0f, 0.5f);
    controls->add ("Endless", MiniPlugin::Parameter::WHEEL, 0.0f, std::numeric_limits<float>::infinity(), 0.0f);
    controls->add ("No options", MiniPlugin::Parameter::MENU, {});
    auto* tooMany = controls->add();
    *tooMany = MiniPlugin::Menu ("Many", "A");
    for (auto& option : tooMany->options.items)
        option = "Option";
    tooMany->options.count = 100000;
    controls->groups.count = 1000;
    std::memset (controls->groups.items[0].name.string, 'x',
                 sizeof (controls->groups.items[0].name.string)); // no terminator
    controls->groups.items[0].start = 0;
    controls->groups.items[0].length = 2;
    controls->groups.items[0].size = { 10, 10, 20, -1 }; // narrower than one column
    const auto before = std::make_unique<MiniPlugin::Parameters> (*controls);

    w.window().timerCallback(); // past the first tick, which shows the processor's own sound
    w.window().setControls (controls.get());
    w.window().timerCallback();

    auto& widgets = w.window().getControlWidgets();
    ASSERT_EQ (widgets.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (widgets.getWidget (i)->isEnabled()) << i;
    EXPECT_EQ (w.widget<juce::ComboBox> (4).getNumItems(), 128);
    EXPECT_EQ (w.window().getGroupBounds().size(), 10u);
    const auto picture = w.window().createComponentSnapshot (w.window().getLocalBounds());
    EXPECT_TRUE (picture.isValid());
    EXPECT_EQ (std::memcmp (before.get(), controls.get(), sizeof (MiniPlugin::Parameters)), 0)
        << "the window wrote into the sound's record";

    w.window().setControls (nullptr);
}

// The desktop publishes its theme as an X settings manager does; JUCE hears of the change
// on its event loop and tells the window's listener. Run in a child copy of this program on
// a display of its own, so no other test's windows see the theme change.
TEST (PluginWindowThemeHelper, TheThemeFollowsTheDesktopsDarkModeThroughItsListener)
{
    if (DesktopThemeSettings::instance == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    Window w;
    auto& window = w.window();
    window.setSize (640, 310);
    const juce::Point<int> empty (2, 120); // the margin beside the start page: only the theme's colour

    const auto becomes = [&] (bool dark) {
        for (int i = 0; i < 200 && juce::Desktop::getInstance().isDarkModeActive() != dark; ++i)
        {
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return juce::Desktop::getInstance().isDarkModeActive() == dark;
    };

    ASSERT_TRUE (becomes (false));
    auto picture = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::lightPalette()[0]);

    DesktopThemeSettings::instance->setThemeName ("Adwaita-dark");
    ASSERT_TRUE (becomes (true));
    picture = window.createComponentSnapshot (window.getLocalBounds());
    TestSupport::keepScreenshot (picture, "editor", "plugin-window-dark");
    EXPECT_EQ (window.getThemeLook().getPalette(), Ui::LookAndFeel_UI2::darkPalette());
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::darkPalette()[0]);
    EXPECT_EQ (window.getTabs().getTabBackgroundColour (0), Ui::LookAndFeel_UI2::darkPalette()[19]);

    DesktopThemeSettings::instance->setThemeName ("Adwaita");
    ASSERT_TRUE (becomes (false));
    picture = window.createComponentSnapshot (window.getLocalBounds());
    TestSupport::keepScreenshot (picture, "editor", "plugin-window-light");
    EXPECT_EQ (picture.getPixelAt (empty.x, empty.y), Ui::LookAndFeel_UI2::lightPalette()[0]);
}

TEST (PluginWindow, TheThemeFollowsTheDesktopsDarkModeThroughItsListener)
{
    const auto run = TestSupport::runSelfOnOwnDisplay (
        "PluginWindowThemeHelper.*", { std::string (DesktopThemeSettings::enableVariable) + "=1" }, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

/** The panel's questions, held until the test answers them. */
class HeldQuestions : public Code::ProjectDialogs
{
public:
    void ask (const juce::String& title, const juce::String&, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        asked.add (title + ": " + buttons.joinIntoString (", "));
        answers.push_back (std::move (onAnswer));
    }
    void tell (const juce::String&, const juce::String&, bool, std::function<void()>) override {}
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)>) override
    {}
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)>) override
    {}

    void answer (int button)
    {
        if (answers.empty())
            return ADD_FAILURE() << "no question is open";
        auto onAnswer = std::move (answers.back());
        answers.pop_back();
        onAnswer (button);
    }

    juce::StringArray asked;
    std::vector<std::function<void (int)>> answers;
};

TEST (PluginWindow, ALoadKeepsTextTypedSinceTheLastSaveWithItsUndo)
{
    Window w;
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("Typed.cpp");
    ASSERT_TRUE (source.getParentDirectory().createDirectory());
    ASSERT_TRUE (source.replaceWithText ("// saved\n", false, false, "\n"));
    ASSERT_TRUE (w.window().getProject().setName ("Typed").wasOk());
    auto& document = w.window().getProject().getSource (0).getDocument();
    document.insertText (document.getNumCharacters(), "float typedWhileBuilding;\n");

    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    EXPECT_EQ (document.getAllContent(), "// saved\nfloat typedWhileBuilding;\n");
    EXPECT_TRUE (document.hasChangedSinceSavePoint());
    EXPECT_TRUE (document.getUndoManager().canUndo());

    // Changed on disk as well: the edits stay, and the status bar says why nothing was read.
    ASSERT_TRUE (source.replaceWithText ("// edited elsewhere\n", false, false, "\n"));
    ASSERT_TRUE (w.window().loadPlugin (widgetEffect().string(), true));
    EXPECT_EQ (document.getAllContent(), "// saved\nfloat typedWhileBuilding;\n");
    EXPECT_EQ (w.window().getWorkspace().getStatusBar().getText(),
               source.getFullPathName() + " changed on disk. Save refused; unsaved editor contents retained.");
}

TEST (PluginWindow, TheHostsCloseRequestAsksAboutUnsavedEditsAndFollowsTheAnswer)
{
    Window w;
    auto held = std::make_unique<HeldQuestions>();
    auto& questions = *held;
    w.window().getWorkspace().setDialogs (std::move (held));
    const auto requestClose = [&w] (const char* token) {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (
            *juce::parseXML (juce::String ("<VEMRABELMORDOCUMENT action=\"requestClose\" token=\"") + token + "\"/>"),
            blob);
        w.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return w.processor.isDocumentCloseAllowed();
    };

    EXPECT_TRUE (requestClose ("clean")) << "nothing unsaved: nothing to ask";
    EXPECT_TRUE (questions.asked.isEmpty());

    auto& document = w.window().getProject().getSource (0).getDocument();
    document.insertText (0, "// unsaved\n");
    EXPECT_FALSE (requestClose ("first"));
    EXPECT_EQ (questions.asked, juce::StringArray ("Unsaved changes: Save, Discard, Cancel"));
    EXPECT_FALSE (requestClose ("again")) << "one question at a time";
    EXPECT_EQ (questions.asked.size(), 1);

    questions.answer (2); // Cancel
    EXPECT_FALSE (requestClose ("after cancel"));
    ASSERT_EQ (questions.asked.size(), 2);

    questions.answer (1); // Discard
    EXPECT_TRUE (requestClose ("after discard"));
    EXPECT_FALSE (requestClose ("later")) << "one discard allows one close";
}

TEST (PluginWindow, AMessageForAWindowThatHasClosedIsDropped)
{
    auto w = std::make_unique<Window>();
    auto& listener = static_cast<Toolchain::Update::Listener&> (w->window());
    listener.postStatus ("Welcome", 2000, false);
    w.reset();
    dispatchPendingMessages(); // would write into the deleted window
    SUCCEED();
}
} // namespace
