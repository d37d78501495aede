// Reads JSON text into juce::var values: standard JSON plus the "\a" escape that the
// canonical writer uses, so everything toSortedJson writes reads back to an equal value.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace Tarpo
{
/** The value of UTF-8 JSON text (white space allowed around tokens, one leading byte-order
    mark skipped), or nothing when the text is not JSON: bad syntax, invalid UTF-8, raw
    control characters or an unpaired surrogate in a string, "\u0000" (a juce::String cannot
    hold it), a number out of double range, or nesting deeper than 512. The files read here
    are all of our own formats, so an object with an empty member name or with one name
    twice is refused too; reason (when given) then says which.
    Integers that fit 32 bits become int, others that fit 64 bits int64, "-0" and every
    other number double. */
std::optional<juce::var> parseJson (std::string_view text, juce::String* reason = nullptr);
} // namespace Tarpo
