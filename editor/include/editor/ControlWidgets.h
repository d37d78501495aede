// The widgets of a mini-plugin's controls in the plug-in window: one caption label and one
// widget (or none) per control, built from the records, placed by ControlLayout, and kept
// in step with the processor's control values both ways.
#pragma once

#include "editor/ControlLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Engine
{
class PluginAudioProcessor;
}

namespace Ui
{
class ControlWidgets : private juce::Slider::Listener, private juce::Button::Listener, private juce::ComboBox::Listener
{
public:
    /** The widgets become children of parent and draw with look. */
    ControlWidgets (juce::Component& parent, juce::LookAndFeel& look);
    ~ControlWidgets() override;

    /** Called after every user edit a widget passes on (the window refocuses its keyboard). */
    std::function<void()> onUserEdit;

    /** Deletes every label and widget and builds them anew for the records (read, never
        written). With showCurrentValues the widgets start at the controls' current values
        (Sound mode); otherwise at what the widget starts with. */
    void rebuild (const MiniPlugin::Parameters& controls, Engine::PluginAudioProcessor* processor,
                  bool showCurrentValues);

    /** Places labels and widgets; returns the placements used (one per control). */
    const std::vector<ControlLayout::Placement>& place();

    /** Shows the processor's control values. notify passes a value that changed as if the
        user had set it (so the host hears of values the mini-plugin set). */
    void showValues (bool notify);

    /** Whether the label of each control shows no text. */
    std::vector<bool> labelsEmpty() const;

    int size() const noexcept { return widgets.size(); }
    juce::Component* getWidget (int index) const { return widgets[index]; }
    juce::Label* getLabel (int index) const { return labels[index]; }
    const MiniPlugin::Parameters* getControls() const noexcept { return controls; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void buttonStateChanged (juce::Button*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::Component* makeWidget (const MiniPlugin::Parameter& control, bool showCurrentValue);
    int indexOf (const juce::Component* widget) const;
    void tellHost (int index, float value);

    juce::Component& parent;
    juce::LookAndFeel& look;
    Engine::PluginAudioProcessor* processor = nullptr;
    const MiniPlugin::Parameters* controls = nullptr;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Component> widgets; // null where a control has no widget
    std::vector<ControlLayout::Widget> kinds;
    std::vector<ControlLayout::Placement> placements;

    JUCE_DECLARE_NON_COPYABLE (ControlWidgets)
};
} // namespace Ui
