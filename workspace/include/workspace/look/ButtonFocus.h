// The plug-in's buttons never keep the keyboard focus. A button that took it on a click kept
// it while the window lost and regained the X input focus around a menu or a dialog, and
// JUCE handed it back on the regain: keys typed into the code went to the button, and Return
// pressed it again. A click on one now leaves the focus where it was (the code, a text
// field), and a dialog's own buttons leave it to the dialog's text field.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code::ButtonFocus
{
/** Makes a click on the button leave the keyboard focus where it is, and the button never
    be given it. */
inline void leaveKeyboardFocus (juce::Button& button)
{
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}

/** The same for every button inside a component, such as a dialog JUCE has built. */
inline void leaveKeyboardFocusInButtonsOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            leaveKeyboardFocus (*button);
        leaveKeyboardFocusInButtonsOf (*child);
    }
}
} // namespace Code::ButtonFocus
