// The canonical JSON text of the build tool: the on-disk form of every JSON file it writes
// and the input of its content hashes. No white space, object keys sorted by code point,
// numbers with up to 20 significant digits, so equal values always give equal bytes.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The canonical text of a value: objects with their keys sorted by Unicode code point
    (upper case before lower case), arrays in order, texts as JSON strings (see below), true,
    false, null for a void value, integers in decimal, floating-point numbers as printf's
    "%.20g" writes them (1.0 as 1, -0.0 as -0).
    Strings escape '"' and '\' with a backslash, the characters 7, 8, 9, 10, 12 and 13 as
    \a \b \t \n \f \r, keep 32..126 as they are and write every other character as \u and
    four lower-case hexadecimal digits (a surrogate pair above U+FFFF).
    Raises, naming the place in the value, for a NaN or infinite number and for values JSON
    cannot hold (undefined, binary data, methods, objects that are not DynamicObjects),
    so no file is ever written with a number its readers cannot parse. */
juce::String toSortedJson (const juce::var& value);
} // namespace Tarpo
