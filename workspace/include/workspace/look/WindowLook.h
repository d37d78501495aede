// What the code panel's parts ask of the plug-in window's own look (LookAndFeel_UI2, in
// editor/, which builds on this folder and so cannot be named here): that look implements
// this interface, and a part drawn by any other look keeps its own colours.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
class WindowLook
{
public:
    virtual ~WindowLook() = default;

    /** The colour of a tab's content (the window's front-tab colour). */
    virtual juce::Colour getTabContentColour() const = 0;

    /** The window's look when `look` is it, otherwise null. */
    static const WindowLook* find (const juce::LookAndFeel& look) { return dynamic_cast<const WindowLook*> (&look); }

    /** True when the look is the window's own. */
    static bool isWindowLook (const juce::LookAndFeel& look) { return find (look) != nullptr; }
};
} // namespace Code
