// Lines of compiler output 400,000 characters long, as a deep template error or a minified
// include gives them: full of "::" pairs, parentheses and commas, with and without a
// location in front.
#pragma once

#include <juce_core/juce_core.h>

namespace ToolchainTests
{
/** The text of a template argument list about length characters long. */
inline juce::String longTemplateText (int length)
{
    const juce::String piece ("std::map<int, std::vector<std::pair<vemra::Voice (*)(int, float), ns::T<1>>>>, ");
    juce::StringArray pieces;
    for (int written = 0; written < length; written += piece.length())
        pieces.add (piece);
    return pieces.joinIntoString ({});
}

/** A template error with a location: "/p/Sound.cpp:12:7: error: ..." */
inline juce::String longErrorLine()
{
    static const juce::String line = "/p/Sound.cpp:12:7: error: no matching function for call to 'f<"
        + longTemplateText (400000) + ">'";
    return line;
}

/** A minified line with no location, colons all along it. */
inline juce::String longLineWithoutLocation()
{
    static const juce::String line = "auto x = " + longTemplateText (400000);
    return line;
}
} // namespace ToolchainTests
