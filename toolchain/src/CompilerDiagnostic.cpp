#include "toolchain/CompilerDiagnostic.h"

#include <string_view>

namespace Toolchain
{
namespace
{
// The line is read as its UTF-8 bytes: every mark the forms look for is ASCII, so byte
// positions split it where character positions would, and each search starts where the last
// one ended. (A juce::String is indexed by walking from its start, which made long lines
// with many colons cost their length squared.)
using Text = std::string_view;
constexpr auto none = Text::npos;

bool isWhiteSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

Text trimStart (Text text)
{
    while (! text.empty() && isWhiteSpace (text.front()))
        text.remove_prefix (1);
    return text;
}

Text trim (Text text)
{
    while (! text.empty() && isWhiteSpace (text.back()))
        text.remove_suffix (1);
    return trimStart (text);
}

bool startsWith (Text text, Text start) { return text.substr (0, start.size()) == start; }

bool isNumber (Text text)
{
    if (text.empty())
        return false;

    for (const char c : text)
        if (c < '0' || c > '9')
            return false;

    return true;
}

// Location numbers beyond an int's range are no location a source has.
int toNumber (Text digits)
{
    if (digits.size() > 9)
        return -1;

    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

juce::String toString (Text text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

struct Location
{
    Text file, message;
    int line = 0, column = 0;
};

/** The colon form, "file:line:column: message" or "file:line: message". The file part may
    hold a drive letter's colon but never ": ", so a colon pair inside a message is no
    location. */
bool readColonForm (Text text, Location& found)
{
    for (auto colon = text.find (':'); colon != none;)
    {
        const auto next = text.find (':', colon + 1);
        if (next == none)
            return false;

        const auto number = text.substr (colon + 1, next - colon - 1);
        if (isNumber (number))
        {
            const auto file = text.substr (0, colon);
            if (file.find (": ") != none || toNumber (number) < 0)
                return false;

            found.file = file;
            found.line = toNumber (number);

            auto messageStart = next + 1;
            const auto third = text.find (':', next + 1);
            if (third != none)
            {
                const auto column = text.substr (next + 1, third - next - 1);
                if (isNumber (column) && toNumber (column) >= 0)
                {
                    found.column = toNumber (column);
                    messageStart = third + 1;
                }
            }

            found.message = trimStart (text.substr (messageStart));
            return true;
        }

        colon = next;
    }

    return false;
}

/** The parenthesised form, "file(line,column): message" or "file(line): message", whose
    "):" must come before any ": " of the line, so parentheses inside a message are no
    location. */
bool readParenthesisedForm (Text text, Location& found)
{
    const auto close = text.find ("):");
    if (close == none)
        return false;

    const auto firstSeparator = text.find (": ");
    if (firstSeparator != none && firstSeparator < close + 1)
        return false;

    const auto open = text.substr (0, close).rfind ('(');
    if (open == none)
        return false;

    // One number, or two split by a single comma.
    const auto numbers = text.substr (open + 1, close - open - 1);
    const auto comma = numbers.find (',');
    const auto first = numbers.substr (0, comma);
    const auto second = comma == none ? Text() : numbers.substr (comma + 1);
    if (! isNumber (first) || (comma != none && ! isNumber (second)))
        return false;

    if (toNumber (first) < 0 || (comma != none && toNumber (second) < 0))
        return false;

    found.file = text.substr (0, open);
    found.line = toNumber (first);
    found.column = comma != none ? toNumber (second) : 0;
    found.message = trimStart (text.substr (close + 2));
    return true;
}

int severityOf (const juce::String& message)
{
    const auto lower = message.toLowerCase();

    if (lower.contains ("error:") || lower.startsWith ("error "))
        return Diagnostic::error;

    if (lower.contains ("warning:") || lower.startsWith ("warning "))
        return Diagnostic::warning;

    return Diagnostic::plain;
}
} // namespace

Diagnostic parseCompilerOutput (const juce::String& line)
{
    Diagnostic d;
    d.message = line;

    const Text text (line.toRawUTF8(), line.getNumBytesAsUTF8());
    Location found;

    if (readColonForm (text, found) || readParenthesisedForm (text, found))
    {
        d.line = found.line;
        d.column = found.column;
        d.message = toString (found.message);

        auto file = found.file;
        constexpr Text included ("In file included from ");
        if (startsWith (file, included))
        {
            d.note = "Included from ";
            file.remove_prefix (included.size());
        }
        else if (startsWith (trimStart (file), "from "))
        {
            d.note = "From ";
            file = trimStart (file).substr (5);
        }

        file = trim (file);
        if (startsWith (file, "\"") || startsWith (file, "'"))
            file.remove_prefix (1);
        if (! file.empty() && (file.back() == '"' || file.back() == '\''))
            file.remove_suffix (1);

        d.file = toString (file);
    }

    d.severity = severityOf (d.message);
    return d;
}
} // namespace Toolchain
