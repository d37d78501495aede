// The code panel's six buttons (Component::ButtonIndex gives their order): each with its
// colours, whether a click toggles it and which neighbours it joins, never keeping the
// keyboard focus. Resume shows only while the debugged code is paused, so the panel adds it
// to itself when it shows. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Code
{
class Toolbar
{
public:
    /** Every button tells the listener (which outlives them) of clicks and state changes. */
    explicit Toolbar (juce::Button::Listener& listener);

    juce::TextButton& operator[] (int index) const noexcept { return *buttons[(size_t) index]; }

    /** Adds every button but Resume to the panel, visible. */
    void addTo (juce::Component& panel);
    /** Drops the buttons' own colours, once, so that the window's look colours them. */
    void takeWindowColours();
    /** Places the buttons in a row from x along the top; returns where the status bar
        beside them ends: at Resume while it shows, at Debug otherwise. */
    int layOut (int x, int height);

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    bool coloursTaken = false;
};
} // namespace Code
