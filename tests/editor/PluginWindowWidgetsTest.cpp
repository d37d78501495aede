// The plug-in window's widgets on a real processor with a real effect built by clang++-14
// (fixtures/WidgetEffect.cpp): the widget each control type gets, how the widgets drive the
// processor's control values and follow them back, and records a careless sound could hand
// over.
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/widgets/Meter.h"
#include "editor/widgets/Wheel.h"
#include "engine/processor/PluginAudioProcessor.h"

#include "FixtureSounds.h"
#include "GuiEnvironment.h"
#include "support/Screenshot.h"
#include "WindowOnProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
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

    /** The value last told for the parameter; none when it was never told. A tick of the
        window's timer may tell others between (the meter following the sound's peak). */
    std::optional<float> lastValueOf (int index) const
    {
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            if (change->first == index)
                return change->second;
        return std::nullopt;
    }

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
    EXPECT_EQ (host.lastValueOf (gain), 0.25f);

    w.widget<juce::TextButton> (invert).triggerClick();
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (w.processor.getControlValue (invert, false), 1.0f);
    EXPECT_FLOAT_EQ (w.outputFor (0.8f), -0.4f);
    EXPECT_EQ (host.lastValueOf (invert), 1.0f);

    // The mouse passing over the toggle changes its state, not its value: the host hears nothing.
    const auto heard = host.changes.size();
    w.widget<juce::TextButton> (invert).setState (juce::Button::buttonOver);
    w.widget<juce::TextButton> (invert).setState (juce::Button::buttonNormal);
    EXPECT_EQ (host.changes.size(), heard);

    w.widget<juce::ComboBox> (mode).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.processor.getControlValue (mode, false), 1.0f);
    EXPECT_FLOAT_EQ (w.outputFor (0.8f), 0.0f);
    EXPECT_EQ (host.lastValueOf (mode), 0.5f);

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
} // namespace
