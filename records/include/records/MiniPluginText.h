// Text a mini-plugin hands out (control, option, group and preset names, console output) is
// only bytes: it may lack its terminator or hold sequences that are not UTF-8. JUCE's
// decoder trusts a lead byte and reads the continuation bytes it announces, past the end of
// the field when they are missing, so every such text is checked here before it becomes a
// juce::String.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace MiniPlugin::MiniPluginText
{
/** The bytes up to the first 0 or maxLength, whichever comes first, as a string; every
    byte that is not part of well-formed UTF-8 (stray continuation bytes, truncated or
    overlong sequences, surrogates, code points above U+10FFFF) becomes U+FFFD (see
    Utf8Cut::toString). Reads no byte at or beyond maxLength. */
juce::String toString (const char* bytes, std::size_t maxLength);
} // namespace MiniPlugin::MiniPluginText
