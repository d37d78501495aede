// Strict UTF-8 checks for bytes from outside. juce::String assumes valid UTF-8 and can read
// past the end of a text whose last sequence is cut short, so bytes from files and archives
// are checked here before any juce::String operation walks them.
#pragma once

#include <cstddef>
#include <string_view>

namespace Tarpo
{
/** The length of the UTF-8 sequence at the position (1 to 4), or 0 when the bytes there are
    not one in shortest form, are a surrogate, or lie above U+10FFFF. */
size_t utf8SequenceLength (std::string_view text, size_t position);

/** True when the whole text is valid UTF-8 in the sense of utf8SequenceLength. */
bool isValidUtf8 (std::string_view text);
} // namespace Tarpo
