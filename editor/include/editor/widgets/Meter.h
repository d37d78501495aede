// A level shown by a bar: the sound sets it, the user cannot, and it shows no number.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class Meter : public juce::Slider
{
public:
    using juce::Slider::Slider;

    juce::String getTextFromValue (double value) override;
};
} // namespace Ui
