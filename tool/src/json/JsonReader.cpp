// The JSON reader: a recursive-descent parser over UTF-8 bytes. Every file it reads may come
// from outside (session records, manifests recovered from binaries), so it checks the bytes
// strictly and limits nesting instead of trusting the text.
#include "tool/json/JsonReader.h"

#include "platform/Utf8Text.h"

#include <charconv>
#include <limits>
#include <string>

namespace Tarpo
{
namespace
{
// Counts objects and arrays open at once.
constexpr int maximumDepth = 512; // arrays and objects open at once

void appendUtf8 (std::string& out, unsigned int codePoint)
{
    // Encodes one code point in 1 to 4 bytes; 0xE9 gives 0xC3 0xA9.
    if (codePoint < 0x80)
    {
        out += (char) codePoint;
    }
    else if (codePoint < 0x800)
    {
        out += (char) (0xc0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xe0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }

class Parser
{
public:
    explicit Parser (std::string_view textToRead) : text (textToRead) {}

    std::optional<juce::var> parseDocument()
    {
        // Three leading bytes equal to this prefix are skipped before the value.
        if (text.substr (0, 3) == "\xef\xbb\xbf")
            position = 3;

        juce::var value;
        if (! parseValue (value, 0))
            return std::nullopt;

        skipWhiteSpace();
        // Anything other than whitespace after the value fails the document.
        if (position != text.size())
            return std::nullopt;

        return value;
    }

    /** Why the text was refused, when the reason is more than bad syntax. */
    juce::String reason;

private:
    std::string_view text;
    size_t position = 0;

    // Only these refusals set the reason; plain syntax errors return false and leave it empty.
    bool refuse (const juce::String& why)
    {
        reason = why;
        return false;
    }

    bool atEnd() const { return position >= text.size(); }
    // At the end of the text peek returns '\0', which matches no expected character, so a
    // truncated value fails.
    char peek() const { return atEnd() ? '\0' : text[position]; }

    void skipWhiteSpace()
    {
        while (! atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++position;
    }

    bool skipWord (std::string_view word)
    {
        // substr clamps at the end of the text, so a truncated word such as "tru" fails.
        if (text.substr (position, word.size()) != word)
            return false;

        position += word.size();
        return true;
    }

    bool parseValue (juce::var& value, int depth)
    {
        skipWhiteSpace();

        switch (peek())
        {
            case '{': return parseObject (value, depth);
            case '[': return parseArray (value, depth);
            case '"':
            {
                std::string utf8;
                if (! parseString (utf8))
                    return false;
                value = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
                return true;
            }
            // The value is assigned before the word is checked; on failure false discards it.
            case 't': value = true; return skipWord ("true");
            case 'f': value = false; return skipWord ("false");
            case 'n': value = juce::var(); return skipWord ("null");
            // Any other first character, '\0' at the end included, is tried as a number.
            default: return parseNumber (value);
        }
    }

    bool parseObject (juce::var& value, int depth)
    {
        // Depth counts the containers open above this one. Depths 0 to 511 are accepted, so the
        // 513th nested opener fails, which keeps the recursion bounded.
        if (depth >= maximumDepth)
            return false;

        ++position;
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        // The var refers to the same object, which is filled in place below.
        value = object.get();

        skipWhiteSpace();
        if (peek() == '}')
        {
            ++position;
            return true;
        }

        for (;;)
        {
            skipWhiteSpace();
            std::string name;
            // Member names must be strings; bare words are refused.
            if (peek() != '"' || ! parseString (name))
                return false;

            // Every file read here has a format of our own, in which a name means one thing:
            // a second value for it, or a nameless value, is a damaged or forged file.
            if (name.empty())
                return refuse ("a member has an empty name");

            const juce::Identifier identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));

            if (object->hasProperty (identifier))
                return refuse ("the name \"" + identifier.toString() + "\" appears twice in one object");

            skipWhiteSpace();
            if (peek() != ':')
                return false;
            ++position;

            juce::var member;
            if (! parseValue (member, depth + 1))
                return false;

            object->setProperty (identifier, member);

            skipWhiteSpace();
            const auto separator = peek();
            // The separator is consumed whatever it is. A trailing comma leads to '}' where a name
            // is expected, so it fails.
            ++position;

            if (separator == '}')
                return true;

            if (separator != ',')
                return false;
        }
    }

    bool parseArray (juce::var& value, int depth)
    {
        if (depth >= maximumDepth)
            return false;

        ++position;
        juce::Array<juce::var> elements;

        skipWhiteSpace();
        if (peek() == ']')
        {
            ++position;
            value = elements;
            return true;
        }

        for (;;)
        {
            juce::var element;
            // After a trailing comma, ']' reaches parseNumber and fails.
            if (! parseValue (element, depth + 1))
                return false;

            elements.add (element);

            skipWhiteSpace();
            const auto separator = peek();
            ++position;

            if (separator == ']')
            {
                value = std::move (elements);
                return true;
            }

            if (separator != ',')
                return false;
        }
    }

    bool parseHexUnit (unsigned int& unit)
    {
        // Exactly four hex digits must remain.
        if (text.size() - position < 4)
            return false;

        unit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[position++]);
            if (digit < 0)
                return false;
            unit = (unit << 4) | (unsigned int) digit;
        }

        return true;
    }

    // After "\u": one code unit, or a high and a low surrogate as one character.
    bool parseUnicodeEscape (std::string& out)
    {
        unsigned int unit = 0;
        // A NUL escape or a low surrogate on its own is refused.
        if (! parseHexUnit (unit) || unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
            return false;

        if (unit < 0xd800 || unit > 0xdbff)
        {
            appendUtf8 (out, unit);
            return true;
        }

        unsigned int low = 0;
        if (! skipWord ("\\u") || ! parseHexUnit (low) || low < 0xdc00 || low > 0xdfff)
            return false;

        appendUtf8 (out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
        return true;
    }

    bool parseString (std::string& out)
    {
        ++position;

        for (;;)
        {
            if (atEnd())
                return false;

            const auto c = (unsigned char) text[position];

            if (c == '"')
            {
                ++position;
                return true;
            }

            // Raw control characters must be escaped to appear in a string.
            if (c < 0x20)
                return false;

            if (c != '\\')
            {
                // Each unescaped byte sequence must be one valid UTF-8 character; a zero length
                // refuses the string.
                const auto length = Platform::utf8SequenceLength (text, position);
                if (length == 0)
                    return false;

                out.append (text.substr (position, length));
                position += length;
                continue;
            }

            ++position;
            const auto escape = peek();
            // A backslash at the end of the text gives '\0', which reaches the default case and
            // fails.
            ++position;

            switch (escape)
            {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    if (! parseUnicodeEscape (out))
                        return false;
                    break;
                default: return false;
            }
        }
    }

    bool skipDigits()
    {
        const auto start = position;
        while (isDigit (peek()))
            ++position;
        return position > start;
    }

    bool parseNumber (juce::var& value)
    {
        const auto start = position;

        if (peek() == '-')
            ++position;

        // A leading 0 takes no further digits, so in "012" the value stops after 0 and the
        // leftover "12" fails the enclosing parse.
        if (peek() == '0')
            ++position;
        else if (! skipDigits())
            return false;

        bool isInteger = true;
        bool hasNegativeExponent = false;

        if (peek() == '.')
        {
            ++position;
            isInteger = false;
            if (! skipDigits())
                return false;
        }

        if (peek() == 'e' || peek() == 'E')
        {
            ++position;
            isInteger = false;
            if (peek() == '+' || peek() == '-')
                hasNegativeExponent = text[position++] == '-';
            if (! skipDigits())
                return false;
        }

        const auto* first = text.data() + start;
        const auto* last = text.data() + position;

        // "-0" keeps its sign, so it reads back as the -0.0 that was written.
        if (isInteger && std::string_view (first, (size_t) (last - first)) != "-0")
        {
            juce::int64 integer = 0;
            if (std::from_chars (first, last, integer).ec == std::errc())
            {
                if (integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max())
                    value = (int) integer;
                else
                    value = integer;
                return true;
            }
        }

        double number = 0.0;
        const auto result = std::from_chars (first, last, number);

        // An out-of-range result with a negative exponent, such as "1e-400" or "-1e-400", becomes
        // a zero with the sign of the text. A positive exponent that overflows, such as "1e400",
        // fails.
        if (result.ec == std::errc::result_out_of_range && hasNegativeExponent)
        {
            value = *first == '-' ? -0.0 : 0.0;
            return true;
        }

        // The parse must consume the whole span that was scanned.
        if (result.ec != std::errc() || result.ptr != last)
            return false;

        value = number;
        return true;
    }
};
} // namespace

std::optional<juce::var> parseJson (std::string_view text, juce::String* reason)
{
    Parser parser (text);
    auto value = parser.parseDocument();

    // The reason is copied only on failure and only when the caller asked for it; it may stay
    // empty for syntax errors.
    if (! value.has_value() && reason != nullptr)
        *reason = parser.reason;

    return value;
}
} // namespace Tarpo
