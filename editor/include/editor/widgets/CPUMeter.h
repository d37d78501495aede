// The processing load as a bar, read as a percentage with one decimal place.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class CPUMeter : public juce::Slider
{
public:
    using juce::Slider::Slider;

    juce::String getTextFromValue (double value) override;
};
} // namespace Ui
