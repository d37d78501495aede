/*
 * Builds the editor's widgets for a sound's controls, keeps them in step with the processor, and
 * passes the user's edits back to the processor and the host. rebuild makes a label and a widget
 * for each control; widgets, labels and kinds all share the control's index, with a null widget
 * where a control has no kind. place lays them out through ControlLayout, and showValues copies
 * the processor's values into them. The listener callbacks find the control by its widget, store
 * the new value in the processor, tell the host a value normalised to 0..1, and then run
 * onUserEdit. The controls passed to rebuild are kept by pointer and must outlive the widgets.
 */
#include "editor/ControlWidgets.h"

#include "editor/LookAndFeel_UI2.h"
#include "editor/widgets/Meter.h"
#include "editor/widgets/Wheel.h"
#include "records/MiniPluginText.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/look/ButtonFocus.h"

#include <cmath>

namespace Ui
{
using ControlLayout::Widget;

namespace
{
juce::Slider* newSlider (const MiniPlugin::Parameter& control, Widget kind)
{
    if (kind == Widget::meter)
        return new Meter();
    if (kind != Widget::wheel)
        return new juce::Slider();

    auto* wheel = new Wheel();
    // A wheel springs back to the control's initial value; a non-finite initial gives 0, which the
    // Wheel treats as staying where it was released.
    wheel->centre = std::isfinite (control.initial) ? control.initial : 0.0f;
    return wheel;
}

juce::Slider* makeSlider (const MiniPlugin::Parameter& control, Widget kind)
{
    auto* slider = newSlider (control, kind);
    const bool bar = kind == Widget::slider || kind == Widget::meter;
    // Sliders and meters draw as bars, vertical when at least as high as wide; rotaries and wheels
    // turn by vertical drags.
    slider->setSliderStyle (
        ! bar ? juce::Slider::RotaryVerticalDrag
              : (ControlLayout::isVertical (control) ? juce::Slider::LinearBarVertical : juce::Slider::LinearBar));

    if (kind == Widget::meter || kind == Widget::wheel || ! ControlLayout::hasTextBox (control))
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    else
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 17);

    if (ControlLayout::hasUsableRange (control))
    {
        slider->setRange (control.min, control.max, 0.0);
        // A double click returns the slider to the control's initial value.
        slider->setDoubleClickReturnValue (true, control.initial);
    }
    else
    {
        // A range the sound got wrong cannot be shown or moved.
        slider->setRange (0.0, 1.0, 0.0);
        // The 0..1 range is only there so the disabled slider has something valid to show.
        slider->setEnabled (false);
    }

    if (kind == Widget::meter)
    {
        slider->setEnabled (false);
        // Meters stay disabled because only the sound sets them; the property lets the look and
        // feel draw them as meters.
        slider->getProperties().set (LookAndFeel_UI2::meterProperty, true);
    }

    return slider;
}
} // namespace

ControlWidgets::ControlWidgets (juce::Component& parentToUse, juce::LookAndFeel& lookToUse)
    : parent (parentToUse), look (lookToUse)
{}

ControlWidgets::~ControlWidgets()
{
    widgets.clear();
    labels.clear();
}

juce::Component* ControlWidgets::makeWidget (const MiniPlugin::Parameter& control, bool showCurrentValue)
{
    const auto kind = ControlLayout::widgetFor (control);
    // The length bound keeps the read inside the name array even when the text has no terminator.
    const auto name = MiniPlugin::MiniPluginText::toString (control.name.string, sizeof (control.name.string));
    const float value = control.value;

    switch (kind)
    {
        case Widget::rotary:
        case Widget::slider:
        case Widget::meter:
        case Widget::wheel:
        {
            auto* slider = makeSlider (control, kind);
            // A disabled slider keeps its default value, so a bad range is never given a value
            // from outside it.
            if (showCurrentValue && std::isfinite (value) && slider->isEnabled())
                slider->setValue (value, juce::dontSendNotification);
            slider->addListener (this);
            return slider;
        }
        case Widget::button:
        case Widget::toggle:
        {
            auto* button = new juce::TextButton (name);
            button->setClickingTogglesState (kind == Widget::toggle);
            // A trigger fires on press, not release, so buttonClicked runs as soon as it goes
            // down.
            if (kind == Widget::button)
                button->setTriggeredOnMouseDown (true);
            if (showCurrentValue && kind == Widget::toggle)
                button->setToggleState (value != 0.0f, juce::dontSendNotification);
            button->addListener (this);
            Code::ButtonFocus::leaveKeyboardFocus (*button);
            return button;
        }
        case Widget::menu:
        {
            auto* box = new juce::ComboBox (name);
            const int options = ControlLayout::optionCount (control);
            for (int i = 0; i < options; ++i)
            {
                const auto& option = control.options.items[i];
                // Ids start at 1 because a combo box uses id 0 for no selection: option i is id i
                // + 1.
                box->addItem (MiniPlugin::MiniPluginText::toString (option.string, sizeof (option.string)), i + 1);
            }
            box->setColour (juce::ComboBox::buttonColourId, juce::Colour (192, 192, 192));
            // A menu with no options is disabled, so it can never report a choice.
            box->setEnabled (options > 0);
            if (showCurrentValue && std::isfinite (value))
                box->setSelectedId ((int) value + 1, juce::dontSendNotification);
            box->addListener (this);
            return box;
        }
        case Widget::none: break;
    }

    return nullptr;
}

void ControlWidgets::rebuild (const MiniPlugin::Parameters& newControls, Engine::PluginAudioProcessor* newProcessor,
                              bool showCurrentValues)
{
    widgets.clear();
    labels.clear();
    kinds.clear();
    placements.clear();
    // Only a pointer is kept; the caller's controls must stay alive until the next rebuild.
    controls = &newControls;
    processor = newProcessor;

    const int n = ControlLayout::controlCount (newControls);

    for (int i = 0; i < n; ++i)
    {
        const auto& control = newControls.items[i];
        const auto kind = ControlLayout::widgetFor (control);
        // A kind is recorded for every control, none included, so kinds stays indexed like labels
        // and widgets.
        kinds.push_back (kind);

        auto* label = labels.add (new juce::Label (
            {}, MiniPlugin::MiniPluginText::toString (control.name.string, sizeof (control.name.string))));
        label->setJustificationType (juce::Justification::centred);
        label->setFont (LookAndFeel_UI2::pinnedFont (13.0f, kind == Widget::wheel ? juce::Font::bold : 0));
        if (kind == Widget::wheel)
            label->setColour (juce::Label::textColourId, juce::Colour (128, 128, 128));
        label->setLookAndFeel (&look);
        parent.addAndMakeVisible (label);

        // A null widget is still added, to keep the index aligned with the label's.
        auto* widget = widgets.add (makeWidget (control, showCurrentValues));
        if (widget != nullptr)
        {
            widget->setLookAndFeel (&look);
            parent.addAndMakeVisible (widget);
            // Attached with false, the label sits above the widget and follows it when the widget
            // moves.
            label->attachToComponent (widget, false);
        }
    }
}

const std::vector<ControlLayout::Placement>& ControlWidgets::place()
{
    // Without controls the placements are empty and nothing is moved.
    placements = controls != nullptr ? ControlLayout::placeWidgets (*controls)
                                     : std::vector<ControlLayout::Placement>();

    for (int i = 0; i < widgets.size() && i < (int) placements.size(); ++i)
    {
        const auto& placement = placements[(size_t) i];
        if (auto* widget = widgets[i]; widget != nullptr && placement.placed)
            widget->setBounds (placement.widget);
        // JUCE moves an attached label with its widget; a label without one is placed here.
        if (widgets[i] == nullptr)
            labels[i]->setBounds (placement.label.withHeight (0));
        else
            labels[i]->setBounds (placement.label);
    }

    return placements;
}

std::vector<bool> ControlWidgets::labelsEmpty() const
{
    std::vector<bool> empty;
    for (auto* label : labels)
        empty.push_back (label->getText().isEmpty());
    return empty;
}

void ControlWidgets::showValues (bool notify)
{
    // Before rebuild has been given a processor, nothing is shown.
    if (processor == nullptr)
        return;

    const auto notification = notify ? juce::sendNotificationSync : juce::dontSendNotification;

    for (int i = 0; i < widgets.size(); ++i)
    {
        auto* widget = widgets[i];
        if (widget == nullptr)
            continue;

        // A live session's observed inputs are not known yet: nothing is observed.
        const bool observed = false;
        const auto kind = kinds[(size_t) i];
        widget->getProperties().set (LookAndFeel_UI2::observedProperty, observed);

        const bool usable = ! ControlLayout::isSliderWidget (kind)
            || ControlLayout::hasUsableRange (controls->items[i]);
        const bool menuUsable = kind != Widget::menu || ControlLayout::optionCount (controls->items[i]) > 0;
        // Meters, sliders with unusable ranges and menus without options stay disabled whatever
        // the processor says.
        widget->setEnabled (! observed && kind != Widget::meter && usable && menuUsable);

        // A non-finite value leaves the widget showing what it had.
        const float value = processor->getControlValue (i, false);
        if (! std::isfinite (value))
            continue;

        if (auto* button = dynamic_cast<juce::TextButton*> (widget))
        {
            if (kind == Widget::button)
                button->setToggleState (observed ? value != 0.0f : button->isDown(), juce::dontSendNotification);
            else
                button->setToggleState (value != 0.0f, notification);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
        {
            // The same mapping as the menu's ids: value 2 selects id 3, the third option.
            box->setSelectedId ((int) value + 1, notification);
        }
        else if (auto* slider = dynamic_cast<juce::Slider*> (widget); slider != nullptr && usable)
        {
            slider->setValue (value, notification);
        }
    }
}

int ControlWidgets::indexOf (const juce::Component* widget) const
{
    // A linear search; -1 means the component is not one of these widgets, and callers ignore it.
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i] == widget)
            return i;
    return -1;
}

void ControlWidgets::tellHost (int index, float value)
{
    const auto& control = controls->items[index];
    const float span = control.max - control.min;
    // Example: min -1, max 1, value 0 gives 0.5; a zero span clamps the value itself into 0..1,
    // and a non-finite result (say from a NaN bound) is never sent.
    const float normalised = span != 0.0f ? (value - control.min) / span : juce::jlimit (0.0f, 1.0f, value);

    if (std::isfinite (normalised))
        processor->notifyHostOfControl (index, normalised);
}

void ControlWidgets::sliderValueChanged (juce::Slider* slider)
{
    const int i = indexOf (slider);
    if (i < 0 || processor == nullptr)
        return;

    const float value = (float) slider->getValue();

    // In instrument mode a wheel also plays MIDI: an initial of 8192 marks a pitch wheel, any
    // other wheel sends controller 1, the modulation wheel.
    if (kinds[(size_t) i] == Widget::wheel && processor->isInstrumentMode())
    {
        if (controls->items[i].initial == 8192.0f)
            processor->sendPitchWheel ((int) value);
        else
            processor->sendController (1, (int) value);
    }

    // The value is stored in the processor before the host is told.
    processor->setControlValue (i, value, false);
    tellHost (i, value);

    if (onUserEdit)
        onUserEdit();
}

void ControlWidgets::buttonStateChanged (juce::Button* button)
{
    const int i = indexOf (button);
    if (i < 0 || processor == nullptr || ! button->isEnabled())
        return;

    if (kinds[(size_t) i] == Widget::button)
    {
        // A trigger lights while it is held.
        button->setToggleState (button->isDown(), juce::dontSendNotification);
    }
    else if (kinds[(size_t) i] == Widget::toggle)
    {
        // The state also changes when the mouse only passes over; the host hears of a change
        // only, so its automation records no strokes the user never made.
        const float value = button->getToggleState() ? 1.0f : 0.0f;
        // Comparing with the stored value first means a toggle that did not really change is
        // neither stored nor sent.
        if (processor->getControlValue (i, false) != value)
        {
            tellHost (i, value);
            processor->setControlValue (i, value, false);
        }
    }

    if (onUserEdit)
        onUserEdit();
}

void ControlWidgets::buttonClicked (juce::Button* button)
{
    const int i = indexOf (button);
    if (i < 0 || processor == nullptr || ! button->isEnabled())
        return;

    if (kinds[(size_t) i] == Widget::button)
        processor->setControlValue (i, 1.0f, false);

    if (onUserEdit)
        onUserEdit();
}

void ControlWidgets::comboBoxChanged (juce::ComboBox* box)
{
    const int i = indexOf (box);
    // Id 0 means the selection was cleared; that is not a choice and changes nothing.
    if (i < 0 || processor == nullptr || kinds[(size_t) i] != Widget::menu || box->getSelectedId() == 0)
        return;

    const float value = (float) (box->getSelectedId() - 1);
    processor->setControlValue (i, value, false);
    tellHost (i, value);

    if (onUserEdit)
        onUserEdit();
}
} // namespace Ui
