/*
 * Blanks comments, string, character and raw string literals with spaces, keeping every index and
 * line break in place, so later scans see only code. The masked text then feeds bracket pairing,
 * the backward search for an enclosing brace, and indentation lookup, none of which is fooled by
 * brackets inside strings or comments. Each function works on plain UTF-32 views and returns
 * indices into the same text.
 */
#include "workspace/codeeditor/SourceMask.h"

#include <utility>

namespace Code
{
namespace
{
bool isWordCharacter (char32_t c) noexcept
{
    // ASCII only, so a word starting with a non-ASCII letter is cut at that letter.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isLineBreak (char32_t c) noexcept { return c == '\n' || c == '\r'; }

// A quote is a digit separator when the word it ends begins with a digit.
bool isDigitSeparator (std::u32string_view text, size_t quote) noexcept
{
    auto start = quote;
    while (start > 0 && isWordCharacter (text[start - 1]))
        --start;
    // In "1'000" the walk reaches the '1', so the quote is a separator; in "x'a'" it reaches 'x'
    // and the quote opens a character literal.
    return start < quote && text[start] >= '0' && text[start] <= '9';
}

// The length of the delimiter of a raw string whose R stands at `r`: the characters between
// the quote and a "(" at most 16 characters further on the same line; -1 without such "(".
int rawStringDelimiterLength (std::u32string_view text, size_t r) noexcept
{
    constexpr size_t maxDelimiter = 16;
    // Skips the R and the quote; the loop checks up to first + 16 inclusive, so a delimiter of 16
    // characters is the longest accepted.
    const auto first = r + 2;
    for (size_t i = first; i < text.size() && i <= first + maxDelimiter; ++i)
    {
        if (text[i] == '(')
            return (int) (i - first);
        if (isLineBreak (text[i]))
            return -1;
    }
    return -1;
}
} // namespace

std::u32string maskCommentsAndStrings (std::u32string_view text)
{
    enum class State
    {
        code,
        lineComment,
        blockComment,
        string,
        character,
        rawString
    };

    // The copy keeps the input's length, so positions in the mask and in the text are the same.
    std::u32string masked (text);
    const auto size = text.size();
    // Guards the index because callers blank (++i) even when the second character lies past the
    // end; line breaks stay so line counting is unchanged.
    auto blank = [&] (size_t i) {
        if (i < size && ! isLineBreak (text[i]))
            masked[i] = U' ';
    };

    auto state = State::code;
    // The raw string's delimiter, as a piece of the text.
    std::u32string_view delimiter;

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];
        // At the last character `next` is a NUL, which matches none of the two-character openers.
        const auto next = i + 1 < size ? text[i + 1] : U'\0';

        switch (state)
        {
            case State::code:
                if (c == '/' && next == '/')
                {
                    state = State::lineComment;
                    blank (i);
                    blank (++i);
                }
                else if (c == '/' && next == '*')
                {
                    state = State::blockComment;
                    blank (i);
                    blank (++i);
                }
                else if (c == '"')
                {
                    state = State::string;
                    blank (i);
                }
                else if (c == '\'' && ! isDigitSeparator (text, i))
                {
                    state = State::character;
                    blank (i);
                }
                else if (c == 'R' && next == '"')
                {
                    const auto length = rawStringDelimiterLength (text, i);
                    if (length >= 0)
                    {
                        delimiter = text.substr (i + 2, (size_t) length);
                        const auto open = i + 2 + (size_t) length;
                        // Blanks from the R through the "(" and leaves i on the "(", so the loop's
                        // ++i resumes inside the raw string's body.
                        for (auto j = i; j <= open; ++j)
                            blank (j);
                        i = open;
                        state = State::rawString;
                    }
                }
                break;

            case State::lineComment:
                if (c == '\n')
                {
                    // A backslash just before the newline, or before a "\r\n", continues the line
                    // comment onto the next line.
                    auto before = i;
                    if (before > 0 && text[before - 1] == '\r')
                        --before;
                    if (before == 0 || text[before - 1] != '\\')
                        state = State::code;
                }
                blank (i);
                break;

            case State::blockComment:
                blank (i);
                if (c == '*' && next == '/')
                {
                    blank (++i);
                    state = State::code;
                }
                break;

            case State::string:
            case State::character:
                blank (i);
                // An escape blanks the next character too, so \" or \' never ends the literal.
                if (c == '\\')
                    blank (++i);
                else if (c == (state == State::string ? U'"' : U'\''))
                    state = State::code;
                break;

            case State::rawString:
            {
                const auto end = i + 1 + delimiter.size();
                // The end only counts as ")delimiter\"" complete within the text; otherwise the
                // ")" is just more string body.
                if (c == ')' && end < size && text.substr (i + 1, delimiter.size()) == delimiter && text[end] == '"')
                {
                    for (auto j = i; j <= end; ++j)
                        blank (j);
                    i = end;
                    state = State::code;
                }
                else
                {
                    blank (i);
                }
                break;
            }
        }
    }

    return masked;
}

// Each bracket's slot holds the index of its partner, or -1. A closer that does not match the
// innermost opener drops the whole stack, so in "([)]" every slot stays -1; closers with an empty
// stack are ignored.
std::vector<int> buildBracketTable (std::u32string_view masked)
{
    std::vector<int> table (masked.size(), -1);
    std::vector<std::pair<char32_t, int>> open;

    for (size_t i = 0; i < masked.size(); ++i)
    {
        const auto c = masked[i];
        if (c == '(' || c == '[' || c == '{')
        {
            open.emplace_back (c, (int) i);
            continue;
        }

        const auto opening = c == ')' ? U'(' : c == ']' ? U'[' : c == '}' ? U'{' : U'\0';
        if (opening == U'\0' || open.empty())
            continue;

        if (open.back().first == opening)
        {
            table[i] = open.back().second;
            table[(size_t) open.back().second] = (int) i;
            open.pop_back();
        }
        else
        {
            open.clear();
        }
    }

    return table;
}

// Walks back from end - 1, counting closing braces, and returns the innermost "{" still open at
// end, or -1. In "{ { } x" with end at x, the "}" raises depth to 1, the inner "{" brings it back
// to 0, and the outer "{" at 0 is returned.
int findUnclosedBrace (std::u32string_view masked, int end)
{
    int depth = 0;
    for (int i = std::min (end, (int) masked.size()) - 1; i >= 0; --i)
    {
        if (masked[(size_t) i] == '}')
            ++depth;
        else if (masked[(size_t) i] == '{' && depth-- == 0)
            return i;
    }
    return -1;
}

std::u32string_view leadingWhitespaceOfLine (std::u32string_view text, int position)
{
    // The position is clamped into the text; the result is a view into `text` and lives only as
    // long as it does.
    auto start = (size_t) std::max (0, std::min (position, (int) text.size()));
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r')
        --start;
    auto end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return text.substr (start, end - start);
}
} // namespace Code
