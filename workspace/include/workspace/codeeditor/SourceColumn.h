// Compilers count a diagnostic's column in bytes of UTF-8; the code editor counts
// characters. This turns the one into the other.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace Code
{
/** The position of a 1-based line and a 1-based column in bytes of UTF-8: the line is kept
    within the document, and characters of the line are counted until their UTF-8 lengths
    add up to column - 1 (a column inside a character stops before it). */
juce::CodeDocument::Position positionForByteColumn (juce::CodeDocument& document, int line, int column);
} // namespace Code
