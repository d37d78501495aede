// A wheel as a keyboard has them: a pitch wheel springs back to its centre when let go, a
// modulation wheel (centre 0) stays where it was left.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class Wheel : public juce::Slider
{
public:
    using juce::Slider::Slider;

    /** The value the wheel returns to on release; 0 keeps it where it was released. */
    float centre = 0.0f;

    void stoppedDragging() override;
};
} // namespace Ui
