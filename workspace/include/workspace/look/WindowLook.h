// How the code panel's parts tell that they are drawn by the plug-in window's own look
// (LookAndFeel_UI2, in editor/, which builds on this folder and so cannot be named here):
// that look, and only it, sets its tab-content colour under this id.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code::WindowLook
{
/** The colour id of the window look's tab content (its front-tab colour). */
inline constexpr int tabContentColourId = 0x2f58002;

/** True when the look is the window's own. */
inline bool isWindowLook (const juce::LookAndFeel& look) { return look.isColourSpecified (tabContentColourId); }
} // namespace Code::WindowLook
