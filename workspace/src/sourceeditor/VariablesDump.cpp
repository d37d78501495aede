/*
 * Parses a tagged binary dump of debugger variables into a tree of XmlElement "Variable" nodes
 * with Name, Type, Value and Scope attributes, then rewrites it. Reader walks the elements: '@'
 * sets a thread-local scope that later variables take, and an 'S' record gives a name and an
 * optional type, followed by a value that is a 'C' count of child records, an 'S' string or an 'i'
 * 32-bit integer. Compound names get a '+' (collapsed) or '-' (expanded) marker. refine then drops
 * some entries and folds known library types into single values, and countRows counts the rows
 * that are shown.
 */
#include "workspace/sourceeditor/VariablesDump.h"

#include "engine/debug/VariablesDumpFormat.h"
#include "platform/Utf8Text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Code
{
namespace
{
// Indexed by the byte after an '@' tag; index 0 and any number past the end both give "Invalid".
constexpr const char* scopeNames[] = { "Invalid",  "Global",      "Static",      "Argument",   "Local",
                                       "Register", "RegisterSet", "ConstResult", "ThreadLocal" };

// The scope record is written only where the scope changes, so a later dump may rely on
// the one before it.
thread_local juce::String currentScope;

juce::String textOf (std::string_view bytes)
{
    // JUCE's own check lets overlong forms through, which its strings then measure one way
    // and copy another (a heap overflow on the first substring): the strict check first.
    if (Platform::isValidUtf8 (bytes))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    // Not UTF-8: keep every byte as the character of that number rather than lose the value.
    juce::String text;
    // For example, the bytes 0xe9 0x41, which are not valid UTF-8, become U+00E9 followed by 'A'.
    for (const auto byte : bytes)
        text += (juce::juce_wchar) (unsigned char) byte;
    return text;
}

// lldb's literal of an unsigned char: 'A', '\n', '\xff', "\0".
int byteOfCharacterLiteral (std::string_view literal)
{
    // An opening quote is skipped. Empty input gives 0 and a lone backslash gives '\\'; "'\x41'"
    // gives 65.
    std::size_t i = 0;
    if (i < literal.size() && (literal[i] == '\'' || literal[i] == '"'))
        ++i;
    if (i >= literal.size())
        return 0;
    if (literal[i] != '\\')
        return (unsigned char) literal[i];
    if (++i >= literal.size())
        return '\\';

    switch (literal[i])
    {
        case '"': return 0x22;
        case '\'': return 0x27;
        case '0': return 0;
        case '\\': return 0x5c;
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 0x0c;
        case 'n': return 0x0a;
        case 'r': return 0x0d;
        case 't': return 9;
        case 'v': return 0x0b;
        case 'x':
        {
            unsigned value = 0;
            // Hex digits are collected into 16 bits and only the low byte is returned, so "\xfff"
            // gives 0xff.
            for (++i;
                 i < literal.size() && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) literal[i]) >= 0;
                 ++i)
                value = (value << 4
                         | (unsigned) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) literal[i]))
                    & 0xffff;
            return (int) (value & 0xff);
        }
        // An escape not listed gives the character itself, so "\?" gives '?'.
        default: return (unsigned char) literal[i];
    }
}

// A cursor over one dump buffer; readRecord consumes a single record, with any children it has,
// into parent.
class Reader
{
public:
    Reader (const char* text, std::size_t length) : position (text), end (text + length) {}

    bool atEnd() const noexcept { return position >= end; }
    // Only valid while atEnd() is false.
    char peek() const noexcept { return *position; }

    void readRecord (juce::XmlElement& parent, int depth)
    {
        if (atEnd())
            return;

        const char tag = peek();
        if (tag == '@')
        {
            const int number = left() >= 2 ? (unsigned char) position[1] : 0;
            // A cut '@' reads as scope 0 ("Invalid"), and skipElement then ends the reading.
            currentScope = number < (int) std::size (scopeNames) ? scopeNames[number] : scopeNames[0];
            skipElement();
            return;
        }
        if (tag != 'S')
        {
            skipElement();
            return;
        }

        std::string_view nameBytes, typeBytes;
        // A name string that was cut, or a type string that was cut, ends the reading; nothing is
        // added.
        if (! readString (nameBytes) || (! atEnd() && peek() == 'S' && ! readString (typeBytes)))
            return;

        auto element = std::make_unique<juce::XmlElement> ("Variable");
        element->setAttribute ("Scope", currentScope);
        const auto name = textOf (nameBytes).replace ("vemra::", "");
        auto type = textOf (typeBytes).replace ("vemra::", "");

        // A record with an empty name or a type starting with '[' gets no row of its own: its
        // children go straight into parent, and its element is dropped.
        const bool attached = ! type.startsWith ("[") && name.isNotEmpty();
        if (attached)
        {
            element->setAttribute ("Name", name);
            element->setAttribute ("Type", type);
            if (name == "this")
            {
                const int colons = type.indexOf ("::");
                // A type "ns::Voice *" gives "Voice": the text after the first "::" with its last
                // two characters dropped. A type without "::" is used whole. The '-' marks the row
                // as expanded.
                const auto className = colons < 0 ? type : type.substring (colons + 2).dropLastCharacters (2);
                element->setAttribute ("Name", "-" + className);
                element->setAttribute ("Value", "(this)");
            }
        }

        // Three elements that follow the type are skipped before the value when the format says
        // the type has unit elements.
        if (Debug::VariablesDumpFormat::hasUnitElements (type.toStdString()))
            for (int i = 0; i < 3; ++i)
                skipElement();

        if (atEnd())
        {
            element->setAttribute ("Value", "???");
            if (attached)
                parent.addChildElement (element.release());
            return;
        }

        switch (peek())
        {
            case 'C':
            {
                std::int32_t count = 0;
                const bool whole = readWord (count);
                // A count that was cut, zero or negative leaves the element without a Value.
                if (! whole || count <= 0)
                    break;

                if (depth >= VariablesDump::maxDepth)
                {
                    // Where the children end is not known without reading them.
                    position = end;
                    break;
                }

                auto& holder = attached ? *element : parent;
                // Compounds start collapsed unless already marked '-', as "this" is.
                if (attached && ! name.startsWith ("-") && ! element->getStringAttribute ("Name").startsWith ("-"))
                    element->setAttribute ("Name", "+" + element->getStringAttribute ("Name"));
                for (int i = 0; i < std::min<int> (count, Debug::VariablesDumpFormat::maxChildren) && ! atEnd(); ++i)
                    readRecord (holder, depth + 1);

                // Our writer never sends more, but another one may: the records past the
                // shown ones still belong to this compound, and read as what follows it they
                // would push the rows after it out of their parents.
                juce::XmlElement unshown ("Variables");
                for (int i = Debug::VariablesDumpFormat::maxChildren; i < count && ! atEnd(); ++i)
                {
                    // Each surplus child is read into a scratch element and discarded at once,
                    // which only advances the position.
                    readRecord (unshown, depth + 1);
                    unshown.deleteAllChildElements();
                }
                break;
            }
            case 'S':
            {
                std::string_view value;
                if (! readString (value))
                {
                    element->setAttribute ("Value", "???");
                    break;
                }
                // A byte, not a pointer to, an array of or a template over bytes.
                if (type.contains ("unsigned char") && ! type.containsAnyOf ("*&[<"))
                {
                    const int byte = byteOfCharacterLiteral (value);
                    // The literal "'A'" becomes "65 (41)", the decimal value and then the hex.
                    element->setAttribute ("Value", juce::String::formatted ("%d (%02x)", byte, byte));
                    element->setAttribute ("Type", type + " (byte)");
                }
                else
                {
                    element->setAttribute ("Value", textOf (value));
                }
                break;
            }
            case 'i':
            {
                std::int32_t value = 0;
                element->setAttribute ("Value", readWord (value) ? juce::String (value) : juce::String ("???"));
                break;
            }
            default:
                // An unknown value tag is skipped with skipElement, which for a tag the dump does
                // not have ends the reading.
                skipElement();
                element->setAttribute ("Value", "???");
                break;
        }

        if (attached)
            parent.addChildElement (element.release());
    }

private:
    std::size_t left() const noexcept { return (std::size_t) (end - position); }

    // The element's size in bytes from its tag, 0 for a tag the dump does not have, or
    // more than what is left when it is cut.
    std::size_t elementSize() const noexcept
    {
        switch (peek())
        {
            case '@':
            case 'b': return 2;
            case 'C':
            case 'f':
            case 'i': return 5;
            case 'd': return 9;
            // A length byte of 5 gives 7 bytes: the tag, the length byte and five data bytes. For
            // 'A', 'F', 'P', 'T' and 'V', a length byte L gives L + 1.
            case 'S': return left() >= 2 ? (std::size_t) (unsigned char) position[1] + 2 : left() + 1;
            case 'A':
            case 'F':
            case 'P':
            case 'T':
            case 'V': return left() >= 2 ? (std::size_t) (unsigned char) position[1] + 1 : left() + 1;
            default: return 0;
        }
    }

    // An unknown tag or a cut element ends the reading: nothing after it can be placed.
    void skipElement() noexcept
    {
        if (atEnd())
            return;
        const auto size = elementSize();
        // A zero size (unknown tag) or a size past the end moves to the end.
        position = size == 0 || size > left() ? end : position + size;
    }

    bool readString (std::string_view& text) noexcept
    {
        const auto size = elementSize();
        if (size > left())
        {
            position = end;
            return false;
        }
        // The text is the data after the tag and the length byte.
        text = { position + 2, size - 2 };
        position += size;
        return true;
    }

    bool readWord (std::int32_t& value) noexcept
    {
        if (left() < 5)
        {
            position = end;
            return false;
        }
        std::uint32_t word = 0;
        // Reads the tag and then a little-endian 32-bit word with position[4] as the most
        // significant byte; 'i' 0x2c 0x01 0x00 0x00 gives 300.
        for (int i = 4; i >= 1; --i)
            word = word << 8 | (unsigned char) position[i];
        value = (std::int32_t) word;
        position += 5;
        return true;
    }

    const char* position;
    const char* end;
};

void refine (juce::XmlElement& list);

// The DSP library's types whose first members say what they are worth; false for any other.
bool refineLibraryType (juce::XmlElement& element)
{
    auto type = element.getStringAttribute ("Type");
    if (type.startsWith ("const "))
        type = type.substring (6);
    const auto value = element.getFirstChildElement()->getStringAttribute ("Value");

    if (type == "signal" || type == "param")
    {
        // The row is flattened: the +/- marker is dropped from the name, the element takes its
        // first child's value, and that child is deleted.
        element.setAttribute ("Name", element.getStringAttribute ("Name").substring (1));
        element.setAttribute ("Value", value);
        element.removeChildElement (element.getFirstChildElement(), true);
    }
    else if (type == "Pitch")
    {
        const auto trimmed = value.trim();
        const bool isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE")
            && trimmed.containsAnyOf ("0123456789");
        const float pitch = trimmed.getFloatValue();
        // Only text that looks numeric and lies within 0 to 127 is rewritten; 69 becomes "A5
        // (440.000 Hz)".
        if (isNumber && pitch >= 0.0f && pitch <= 127.0f)
            element.setAttribute (
                "Value",
                juce::String::formatted ("%s (%.3f Hz)", VariablesDump::getNoteName (pitch).toRawUTF8(),
                                         (double) (440.0f * std::pow (2.0f, (pitch - 69.0f) / 12.0f))));
    }
    else if (type == "Frequency")
        element.setAttribute ("Value", value + " Hz");
    else if (type == "dB")
        element.setAttribute ("Value", value + " dB");
    else if (type == "Phase")
        element.setAttribute ("Value", value + " radians");
    else if (type == "Amplitude" || type == "Velocity" || type == "constant" || type == "SampleRate")
        element.setAttribute ("Value", value);
    else if (type == "Version")
    {
        int parts[4] = {};
        int i = 0;
        for (auto* child = element.getFirstChildElement(); child != nullptr && i < 4; child = child->getNextElement())
            parts[i++] = child->getStringAttribute ("Value").getIntValue();
        // Uses the low byte of the first three children and bit 0 of the fourth; values 1, 2, 3, 1
        // give "1.2.3 (DEBUG)".
        element.setAttribute ("Value",
                              juce::String::formatted ("%d.%d.%d %s", parts[0] & 0xff, parts[1] & 0xff, parts[2] & 0xff,
                                                       (parts[3] & 1) != 0 ? "(DEBUG)" : ""));
    }
    else
        return false;
    return true;
}

void refine (juce::XmlElement& list)
{
    for (auto* element = list.getFirstChildElement(); element != nullptr;)
    {
        // The next sibling is taken first because removeChildElement with true deletes the current
        // element.
        auto* next = element->getNextElement();
        const auto type = element->getStringAttribute ("Type");
        const auto scope = element->getStringAttribute ("Scope");

        // These types, and global or static names containing "::", are removed with everything
        // under them.
        if (type.startsWith ("Function<float>") || type.startsWith ("Conversion") || type.startsWith ("const Control::")
            || ((scope == "Global" || scope == "Static") && element->getStringAttribute ("Name").contains ("::")))
            list.removeChildElement (element, true);
        else if (element->getStringAttribute ("Value").isNotEmpty() || element->getNumChildElements() == 0
                 || ! element->getFirstChildElement()->hasAttribute ("Value") || ! refineLibraryType (*element))
            refine (*element);

        element = next;
    }
}
} // namespace

void VariablesDump::read (const char* text, std::size_t length, juce::XmlElement& root)
{
    // currentScope is not reset here, so records before the first '@' take the last scope of the
    // previous dump read on this thread.
    root.deleteAllChildElements();

    Reader reader (text, length);
    // A zero byte where a tag is expected ends the dump just as the end of the buffer does.
    while (! reader.atEnd() && reader.peek() != 0)
        reader.readRecord (root, 1);

    refine (root);
}

int VariablesDump::countRows (const juce::XmlElement& element)
{
    // The element counts as one row, and its children count only when its name is not marked '+'.
    // For a root with "+a" (two children) and "b", the result is 3.
    int rows = 1;
    if (! element.getStringAttribute ("Name").startsWith ("+"))
        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            rows += countRows (*child);
    return rows;
}

juce::String VariablesDump::getNoteName (float pitch)
{
    constexpr const char* names[] = { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    // The pitch is truncated to a note number, so 61.5 gives 61, "C#/Db5". refineLibraryType only
    // passes pitches from 0 to 127.
    const int note = (int) pitch;
    return juce::String::formatted ("%s%d", names[note % 12], note / 12);
}
} // namespace Code
