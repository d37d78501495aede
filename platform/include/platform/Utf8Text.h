// The strict UTF-8 check every layer uses on bytes from outside (files, archives, console
// output of other programs). juce::String assumes valid UTF-8 and can read past the end of
// a text whose last sequence is cut short, so such bytes are checked here first.
#pragma once

#include <cstddef>
#include <string_view>

namespace Platform
{
/** The length of the UTF-8 sequence at the position (1 to 4), or 0 when the position is at
    or past the end, or the bytes there are not one sequence in shortest form, are a
    surrogate, lie above U+10FFFF or are cut short. */
size_t utf8SequenceLength (std::string_view text, size_t position) noexcept;

/** True when the whole text is a run of sequences as utf8SequenceLength accepts them. */
bool isValidUtf8 (std::string_view text) noexcept;
} // namespace Platform
