// The width rule that both tab looks (the panel's own and the window's) give tab buttons:
// file-suffix tabs of two characters may be as narrow as the tab depth.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{

/** The best width of a tab button for a tab bar of the given depth: the button's trimmed
    text in a font of 0.666 x depth, plus twice the look's tab overlap, plus the extra
    component's width (its height for tabs at the left or right). A two-character text is
    limited to depth .. 8 x depth; any other text adds 2 and is limited to
    2 x depth + 1 .. 8 x depth + 1. */
int tabButtonBestWidth (juce::TabBarButton& button, int tabDepth);

} // namespace Code
