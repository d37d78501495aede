// Every control kind LookAndFeel_UI2 draws, laid out at fixed places on one component
// under a look of its own, so tests can probe pixels at known points and keep a picture.
#pragma once

#include "editor/LookAndFeel_UI2.h"

#include <memory>

class ContactSheet : public juce::Component
{
public:
    static constexpr int width = 640;
    static constexpr int height = 420;

    explicit ContactSheet (const Ui::LookAndFeel_UI2::Palette& palette);
    ~ContactSheet() override;

    void paint (juce::Graphics& g) override;

    /** The sheet as drawn, at one pixel per unit. */
    juce::Image snapshot();

    Ui::LookAndFeel_UI2 look;
    juce::Component content; // the front tab's content

    juce::TextButton offButton { "Off" }, onButton { "On" }, disabledButton { "Disabled" },
        observedButton { "Observed" }, toolButton { "Tool" };
    juce::ComboBox fieldBox, transportBox, joinedBox, disabledBox;
    juce::TextEditor textEditor, emptyEditor;
    juce::Label label { {}, "Label" };
    juce::Slider bigKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider smallKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider horizontalSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider verticalSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider disabledSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider horizontalMeter { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider verticalMeter { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

    // Where the sheet paints the look's own drawings and a popup menu.
    static inline const juce::Rectangle<int> menuArea { 440, 10, 190, 90 };
    static inline const juce::Rectangle<int> menuHighlightedItem { 440, 34, 190, 22 };
    static inline const juce::Rectangle<int> titledPanelArea { 440, 110, 190, 90 };
    static inline const juce::Rectangle<int> gradientPanelArea { 440, 210, 190, 60 };
    static inline const juce::Rectangle<int> logoArea { 440, 290, 190, 22 };
};
