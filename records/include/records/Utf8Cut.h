// Cuts and conversions of console text, which arrives as raw bytes from mini-plugins, the
// build and the debugger. A cut never splits a UTF-8 sequence, and bytes that are not
// UTF-8 are replaced before juce::String walks them (it assumes valid UTF-8 and can read
// past the end of a sequence that is cut short).
#pragma once

#include "platform/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

namespace MiniPlugin::Utf8Cut
{
/** The largest n <= maxBytes such that the first n bytes end on a sequence boundary (as
    Platform::utf8SequenceLength sees them): a valid sequence that would cross maxBytes is left out whole. */
size_t prefixBytes (std::string_view text, size_t maxBytes) noexcept;

/** The bytes of the first maxCharacters characters; a byte that is not UTF-8 counts as one
    character. */
size_t bytesOfCharacters (std::string_view text, size_t maxCharacters) noexcept;

/** The text as a juce::String, each byte that is not part of a valid sequence becoming
    U+FFFD. */
juce::String toString (std::string_view text);
} // namespace MiniPlugin::Utf8Cut
