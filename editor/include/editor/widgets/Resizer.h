// The window's bottom-right corner that resizes it within limits of its own. Its mouse
// positions are multiplied by a scale before the corner's arithmetic runs, for a window whose
// limits and size are kept in units other than those its events come in; a window whose
// limits and size share one unit leaves the scale at 1.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
namespace Detail
{
// Built before the corner, which keeps a pointer to it.
struct ResizerLimits
{
    juce::ComponentBoundsConstrainer limits;
};
} // namespace Detail

class Resizer : private Detail::ResizerLimits, public juce::ResizableCornerComponent
{
public:
    explicit Resizer (juce::Component& componentToResize);

    /** The size limits the corner applies. */
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return limits; }

    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept { return scale; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::MouseEvent scaled (const juce::MouseEvent&) const;

    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Resizer)
};
} // namespace Ui
