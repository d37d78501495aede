/*
 * Turns one line of compiler output into a Diagnostic. The colon form is tried first and the
 * parenthesised form only when it fails; a line matching neither keeps its whole text as the
 * message and gets no file. An include-chain prefix in the file part becomes a note, and
 * surrounding white space and one quote at each end are stripped from the file name. The severity
 * comes from the message's words.
 */
#include "toolchain/CompilerDiagnostic.h"

namespace Code
{
namespace
{
bool isWhiteSpace (juce::juce_wchar c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

juce::String trimStart (const juce::String& text)
{
    int i = 0;
    while (i < text.length() && isWhiteSpace (text[i]))
        ++i;
    return text.substring (i);
}

juce::String trim (const juce::String& text)
{
    int end = text.length();
    while (end > 0 && isWhiteSpace (text[end - 1]))
        --end;
    return trimStart (text.substring (0, end));
}

bool isNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

// Location numbers beyond an int's range are no location a source has.
int toNumber (const juce::String& digits) { return digits.length() > 9 ? -1 : digits.getIntValue(); }

/** The colon form, "file:line:column: message" or "file:line: message". The file part may
    hold a drive letter's colon but never ": ", so a colon pair inside a message is no
    location. */
bool readColonForm (const juce::String& text, Diagnostic& d)
{
    // Each colon is tried in turn as the one that ends the file name: in "C:\src\a.cpp:12:5:
    // error: x" the text after the colon following C is "\src\a.cpp", which is no number, so the
    // search moves on and stops at the colon before 12.
    for (int colon = text.indexOfChar (':'); colon >= 0;)
    {
        const int next = text.indexOfChar (colon + 1, ':');
        if (next < 0)
            return false;

        const auto number = text.substring (colon + 1, next);
        if (isNumber (number))
        {
            const auto file = text.substring (0, colon);
            // A ": " in the file part shows that the number sits inside a message, so the whole
            // line is refused rather than searched further.
            if (file.contains (": ") || toNumber (number) < 0)
                return false;

            d.file = file;
            d.line = toNumber (number);

            int messageStart = next + 1;
            const int third = text.indexOfChar (next + 1, ':');
            if (third >= 0)
            {
                const auto column = text.substring (next + 1, third);
                // A third field that is no number, such as " error" in "a.cpp:12: error: x", stays
                // part of the message and leaves d.column untouched.
                if (isNumber (column) && toNumber (column) >= 0)
                {
                    d.column = toNumber (column);
                    messageStart = third + 1;
                }
            }

            d.message = trimStart (text.substring (messageStart));
            return true;
        }

        colon = next;
    }

    return false;
}

/** The parenthesised form, "file(line,column): message" or "file(line): message", whose
    "):" must come before any ": " of the line, so parentheses inside a message are no
    location. */
bool readParenthesisedForm (const juce::String& text, Diagnostic& d)
{
    const int close = text.indexOf ("):");
    if (close < 0)
        return false;

    const int firstSeparator = text.indexOf (": ");
    // In "a.h: see f(1):" the ": " at index 3 comes before the "):" at index 12, so the
    // parentheses belong to the message.
    if (firstSeparator >= 0 && firstSeparator < close + 1)
        return false;

    const int open = text.substring (0, close).lastIndexOfChar ('(');
    if (open < 0)
        return false;

    juce::StringArray items;
    items.addTokens (text.substring (open + 1, close), ",", {});
    if (items.size() < 1 || items.size() > 2 || ! isNumber (items[0]) || (items.size() == 2 && ! isNumber (items[1])))
        return false;

    if (toNumber (items[0]) < 0 || (items.size() == 2 && toNumber (items[1]) < 0))
        return false;

    d.file = text.substring (0, open);
    d.line = toNumber (items[0]);
    d.column = items.size() == 2 ? toNumber (items[1]) : 0;
    d.message = trimStart (text.substring (close + 2));
    return true;
}

int severityOf (const juce::String& message)
{
    const auto lower = message.toLowerCase();

    // The error test runs first, so a message holding both "error:" and "warning:" is an error.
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

    if (! readColonForm (line, d))
        readParenthesisedForm (line, d);

    // The prefix of an include chain's first line lands in the file part; it is cut off here and
    // kept as the note.
    const juce::String included ("In file included from ");
    if (d.file.startsWith (included))
    {
        d.note = "Included from ";
        d.file = d.file.substring (included.length());
    }
    else if (trimStart (d.file).startsWith ("from "))
    {
        d.note = "From ";
        d.file = trimStart (d.file).substring (5);
    }

    d.file = trim (d.file);
    if (d.file.startsWithChar ('"') || d.file.startsWithChar ('\''))
        d.file = d.file.substring (1);
    if (d.file.endsWithChar ('"') || d.file.endsWithChar ('\''))
        d.file = d.file.dropLastCharacters (1);

    d.severity = severityOf (d.message);
    return d;
}
} // namespace Code
