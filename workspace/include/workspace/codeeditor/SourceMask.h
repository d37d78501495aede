// What the source editor knows of C++ without a parser: which characters are code and
// which lie in comments and literals, which brackets pair up, and where the innermost open
// brace before a point is. Everything works on the text as code points, so positions are
// those of the code document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Code
{
/** A copy of the text of the same length in which every character of a comment, string,
    character literal or raw string is a blank; line feeds and carriage returns are kept.
    A quote after a run of word characters that begins with a digit is a digit separator
    (1'000) and stays code. */
std::u32string maskCommentsAndStrings (std::u32string_view text);

/** One entry per character of the masked text: the position of the bracket it pairs with,
    or -1. A closing bracket that does not match the innermost open one discards every open
    bracket before it. */
std::vector<int> buildBracketTable (std::u32string_view masked);

/** The position of the innermost "{" before `end` that no "}" between it and `end`
    closes, or -1. */
int findUnclosedBrace (std::u32string_view masked, int end);

/** The blanks and tabs at the start of the line that holds `position`. */
std::u32string_view leadingWhitespaceOfLine (std::u32string_view text, int position);
} // namespace Code
