/*
 * A corner resizer that multiplies each mouse event's positions by a scale before the JUCE corner
 * component handles it. The drag therefore moves the component by the scaled distance, within the
 * limits passed to the base at construction.
 */
#include "editor/widgets/Resizer.h"

namespace Ui
{
Resizer::Resizer (juce::Component& componentToResize) : juce::ResizableCornerComponent (&componentToResize, &limits) {}

// Copies the event field by field, scaling only the current and mouse-down positions: with scale
// 2, (10, 5) becomes (20, 10).
juce::MouseEvent Resizer::scaled (const juce::MouseEvent& e) const
{
    return juce::MouseEvent (e.source, e.position * scale, e.mods, e.pressure, e.orientation, e.rotation, e.tiltX,
                             e.tiltY, e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition * scale,
                             e.mouseDownTime, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
}

void Resizer::mouseDown (const juce::MouseEvent& e) { juce::ResizableCornerComponent::mouseDown (scaled (e)); }
void Resizer::mouseDrag (const juce::MouseEvent& e) { juce::ResizableCornerComponent::mouseDrag (scaled (e)); }
void Resizer::mouseUp (const juce::MouseEvent& e) { juce::ResizableCornerComponent::mouseUp (scaled (e)); }
} // namespace Ui
