// The source of a proxy: a Sound with the target's controls, presets, groups, reference
// metadata and aliases, whose every block goes over the live channel (vemra/tarpo.h) to the
// plug-in that runs the editable sound.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** x as a float literal of the proxy source: the classic locale's default notation with 9
    significant digits, ".0" appended when it has no point or exponent, then "f" (0.5f,
    1.0f, -3.0f, 0.100000001f, 1e+10f). Raises "Non-finite control metadata". */
juce::String checkControlMetadata (float x);

/** The text as a C++ narrow string literal: its UTF-8 bytes, with the quote, the backslash
    and every control byte escaped (octal, three digits, so no following digit joins it). */
juce::String cppStringLiteral (const juce::String& text);

/** The proxy source of the target described by metadata (the probe's object), named name,
    with its channel files in instances. Raises "Invalid canonical control index" and
    "Non-finite control metadata". */
juce::String generateProxySource (const juce::var& metadata, const juce::String& name, const juce::File& instances);
} // namespace Tarpo
