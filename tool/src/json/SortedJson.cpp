// The canonical JSON writer.
#include "tool/json/SortedJson.h"

#include "files/ToolError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Tarpo
{
namespace
{
// Where the writer is inside the value, kept as a chain on the stack and turned into text
// only when an error has to name the place.
struct Place
{
    // The enclosing place; null only for the top level, which describe() names as "the top level"
    // instead of building a path.
    const Place* parent = nullptr;
    const juce::String* key = nullptr;
    int index = -1;

    // Walks from this place up to the root, putting ".key" for an object member or "[index]" for
    // an array item in front of the text so far, then drops the leading dot. For example, item 2
    // of member "a" gives "[2]", then ".a[2]", and the trim leaves "a[2]".
    juce::String describe() const
    {
        if (parent == nullptr)
            return "the top level";

        juce::String text;
        for (auto* place = this; place->parent != nullptr; place = place->parent)
            text = (place->key != nullptr ? "." + *place->key : "[" + juce::String (place->index) + "]") + text;

        return text.trimCharactersAtStart (".");
    }
};

void appendHexEscape (std::string& out, unsigned int unit)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(unit >> 12) & 0xf];
    out += digits[(unit >> 8) & 0xf];
    out += digits[(unit >> 4) & 0xf];
    out += digits[unit & 0xf];
}

void appendString (std::string& out, const juce::String& text)
{
    out += '"';

    // getAndAdvance decodes one whole code point from the juce string, so c can be above 0xffff.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (unsigned int) p.getAndAdvance();

        switch (c)
        {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 7: out += "\\a"; continue;
            case 8: out += "\\b"; continue;
            case 9: out += "\\t"; continue;
            case 10: out += "\\n"; continue;
            case 12: out += "\\f"; continue;
            case 13: out += "\\r"; continue;
            default: break;
        }

        // Printable ASCII is copied as it is. Because every code point outside 32..126 is escaped,
        // the output is pure ASCII.
        if (c >= 32 && c <= 126)
        {
            out += (char) c;
            continue;
        }

        if (c <= 0xffff)
        {
            appendHexEscape (out, c);
            continue;
        }

        const auto offset = c - 0x10000;
        appendHexEscape (out, 0xd800 + (offset >> 10));
        appendHexEscape (out, 0xdc00 + (offset & 0x3ff));
    }

    out += '"';
}

void appendDouble (std::string& out, double number, const Place& place)
{
    // NaN and the infinities are refused, and the message names where the number sits.
    if (! std::isfinite (number))
        fail ("Cannot write the number " + juce::String (number) + " at " + place.describe()
              + " as JSON: JSON has no NaN or infinity");

    // to_chars with a precision behaves as printf's %.20g in the "C" locale, whatever
    // locale the process runs in.
    char buffer[64];
    // Twenty significant digits, more than the 17 a double needs to read back unchanged. For
    // example, 0.1 comes out as 0.10000000000000000555.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number, std::chars_format::general, 20);
    // 64 bytes hold any double at 20 digits: a greater precision needs a larger buffer.
    jassert (result.ec == std::errc());
    // to_chars writes no terminator, so only the characters up to result.ptr are appended.
    out.append (buffer, result.ptr);
}

void appendValue (std::string& out, const juce::var& value, const Place& place);

void appendObject (std::string& out, juce::DynamicObject& object, const Place& place)
{
    const auto& properties = object.getProperties();

    // Pointers to the object's properties are sorted instead of the properties themselves, so the
    // object keeps its own order.
    std::vector<const juce::NamedValueSet::NamedValue*> entries;
    entries.reserve ((size_t) properties.size());
    for (auto& entry : properties)
        entries.push_back (&entry);

    // Comparing UTF-8 bytes orders texts by code point.
    std::sort (entries.begin(), entries.end(), [] (auto* a, auto* b) {
        // Names are compared as UTF-8 bytes, so upper-case ASCII sorts before lower-case: "B"
        // comes before "a".
        return std::strcmp (a->name.getCharPointer().getAddress(), b->name.getCharPointer().getAddress()) < 0;
    });

    out += '{';

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i > 0)
            out += ',';

        // The name is held in a local because the child Place keeps a pointer to it during the
        // recursive call.
        const auto& name = entries[i]->name.toString();
        appendString (out, name);
        out += ':';
        // Each child Place lives on the stack only for its own call, so building a path costs
        // nothing unless an error needs it.
        appendValue (out, entries[i]->value, Place { &place, &name, -1 });
    }

    out += '}';
}

void appendArray (std::string& out, const juce::Array<juce::var>& array, const Place& place)
{
    out += '[';

    for (int i = 0; i < array.size(); ++i)
    {
        if (i > 0)
            out += ',';

        appendValue (out, array.getReference (i), Place { &place, nullptr, i });
    }

    out += ']';
}

void appendValue (std::string& out, const juce::var& value, const Place& place)
{
    // A void var is written as null.
    if (value.isVoid())
    {
        out += "null";
        return;
    }

    if (value.isBool())
    {
        out += (bool) value ? "true" : "false";
        return;
    }

    // Both integer kinds go through a 64-bit integer, so they print with no fraction or exponent.
    if (value.isInt() || value.isInt64())
    {
        out += std::to_string ((juce::int64) value);
        return;
    }

    if (value.isDouble())
    {
        appendDouble (out, (double) value, place);
        return;
    }

    if (value.isString())
    {
        appendString (out, value.toString());
        return;
    }

    if (auto* array = value.getArray())
    {
        appendArray (out, *array, place);
        return;
    }

    if (auto* object = value.getDynamicObject())
    {
        appendObject (out, *object, place);
        return;
    }

    // Any other kind of var, such as binary data or a method, fails and names its place.
    fail ("Cannot write the value at " + place.describe()
          + " as JSON: it is not text, a number, "
            "a boolean, null, an array or an object");
}
} // namespace

juce::String toSortedJson (const juce::var& value)
{
    std::string text;
    // The root Place has no parent, so errors at the top read "the top level".
    appendValue (text, value, Place {});
    // The buffer is ASCII only, so the UTF-8 conversion never meets a multi-byte sequence.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace Tarpo
