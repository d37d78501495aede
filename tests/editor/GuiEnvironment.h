// What the editor tests share about the GUI the program runs with.
#pragma once

#include "support/PointerAsUser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Runs the messages waiting on JUCE's queue (asynchronous callbacks, repaints). */
void dispatchPendingMessages();

/** Runs the window's messages and X events until the condition holds (at most 5 s). */
bool dispatchUntil (const std::function<bool()>& condition);

/** Presses the display's pointer at one point of a native window, moves it to another in four
    steps and lets go, running the window's messages meanwhile; held is the component the
    press lands on, whose button state tells when the press and the release have arrived. */
void dragAsUser (TestSupport::PointerAsUser& pointer, unsigned long window, juce::Point<int> from, juce::Point<int> to,
                 juce::Component& held);

/** Moves the display's pointer to the middle of a component of a window on the desktop and
    clicks there (the window scaled 1:1, as the editor tests place it). */
void clickAsUser (TestSupport::PointerAsUser& pointer, juce::Component& target);

/** Clicks the display's pointer on the item titled so of the popup menu's own window, where
    the menu laid it out, once the window shows (at most 5 s); false, with nothing clicked,
    without a menu or such an item. The pointer
    rests on the item a moment first, as a hand does: the menu takes no release within a
    quarter of a second of opening for a choice (it would be the press that opened it). */
bool clickMenuItemAsUser (TestSupport::PointerAsUser& pointer, const juce::String& title);
