// A left click delivered through a window's peer, as the display's events arrive: the button
// goes down and comes up at one point of the window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
/** Presses and releases the left button at a point of the window (its own coordinates). */
inline void clickThroughPeer (juce::Component& window, juce::Point<float> at)
{
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f,
                                            juce::Time::currentTimeMillis());
}

/** Clicks the middle of a component inside the window. */
inline void clickThroughPeer (juce::Component& window, juce::Component& target)
{
    clickThroughPeer (window, window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat());
}
} // namespace TestSupport
