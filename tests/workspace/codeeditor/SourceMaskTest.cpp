// Which characters the source editor reads as code, and which brackets it pairs.
#include "workspace/codeeditor/SourceMask.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace WorkspaceTest
{
namespace
{
// Decodes UTF-8 into one char32_t per code point, because the masked text is compared position by
// position. For example, "\xc3\xa9t\xc3\xa9" becomes 3 elements, which is why "// " plus that word
// masks to 6 spaces.
std::u32string u32 (const char* text)
{
    std::u32string result;
    for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());
    return result;
}

// Turns code points back into UTF-8 so that a failed EXPECT_EQ prints readable text.
std::string narrow (const std::u32string& text)
{
    juce::String result;
    for (auto c : text)
        result << juce::String::charToString ((juce::juce_wchar) c);
    return result.toStdString();
}

// One masking case: what is the failure message, text is the input, and masked is the expected
// output, with every blanked character a space and every line break kept.
struct MaskCase
{
    const char* what;
    const char* text;
    const char* masked;
};

// clang-format off
const MaskCase maskCases[] = {
    { "a line comment ends at the line break", "a // b\nc", "a     \nc" },
    { "a backslash before the line break continues a line comment", "a // b\\\nc\nd", "a      \n \nd" },
    { "a backslash before CR LF continues it too", "// b\\\r\nc\r\nd", "     \r\n \r\nd" },
    { "a block comment spans lines, its line breaks kept", "a /* b\r\n c */ d", "a     \r\n      d" },
    { "a string hides comment openers and brackets", "f(\"/* ( \");", "f(       );" },
    { "an escaped quote does not end a string", "\"a\\\"b\" c", "       c" },
    { "a character literal", "x = '\"'; y", "x =    ; y" },
    { "an escaped single quote in a character literal", "'\\'' z", "     z" },
    { "a digit separator stays code", "1'000'000 + 0x1'F", "1'000'000 + 0x1'F" },
    { "a quote after a word that starts with a letter opens a literal", "u8'a' b", "u8    b" },
    { "a raw string runs to its own terminator", "R\"x(a)\" \")x\" c", "             c" },
    { "a raw string without a delimiter", "R\"(a\nb)\" c", "    \n    c" },
    { "an R without an opening parenthesis on the line is code", "R\"\n\" c", "R \n  c" },
    { "a raw-string delimiter longer than 16 characters is no raw string", "R\"abcdefghijklmnopq(x)abcdefghijklmnopq\"",
      "R                                       " },
    { "a string continues across lines", "\"a\nb\" c", "  \n   c" },
    { "a comment opener inside a comment", "/* /* */ x", "         x" },
    { "non-ASCII text inside a comment keeps its length", "// \xc3\xa9t\xc3\xa9\nx", "      \nx" },
};
// clang-format on
} // namespace

class SourceMask : public ::testing::TestWithParam<MaskCase>
{};

TEST_P (SourceMask, BlanksCommentsAndLiteralsOnly)
{
    const auto& c = GetParam();
    const auto masked = Code::maskCommentsAndStrings (u32 (c.text));
    EXPECT_EQ (narrow (masked), narrow (u32 (c.masked))) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, SourceMask, ::testing::ValuesIn (maskCases));

namespace
{
// One bracket case: text is the source, and pairs lists the index pairs of brackets that match as
// code.
struct BracketCase
{
    const char* what;
    const char* text;
    std::vector<std::pair<int, int>> pairs; // every paired position; all others are -1
};

// In the last case only the parenthesis at 1 and the one at 28 survive masking; 28 is the one
// after "1'2", because a digit separator does not open a character literal.
const BracketCase bracketCases[] = {
    { "nested kinds pair up", "f(a[i], g(b))", { { 1, 12 }, { 3, 5 }, { 9, 11 } } },
    { "a closing bracket of another kind discards every open bracket", "f(a]b)", {} },
    { "brackets after a discard pair afresh", "{(]}{}", { { 4, 5 } } },
    { "a closing bracket with nothing open is ignored", ")}(x)", { { 2, 4 } } },
    { "brackets in comments, strings, raw strings and characters are ignored",
      "f(/*)*/\")\" R\"x()\")x\" ')' 1'2)",
      { { 1, 28 } } },
};
} // namespace

class BracketTable : public ::testing::TestWithParam<BracketCase>
{};

TEST_P (BracketTable, PairsMatchingBracketsOfCode)
{
    const auto& c = GetParam();
    const auto text = u32 (c.text);
    // Every position starts at -1, and each pair is written in both directions, because the table
    // maps an opening bracket to its closer and the closer back again.
    std::vector<int> expected (text.size(), -1);
    for (auto [a, b] : c.pairs)
    {
        expected[(size_t) a] = b;
        expected[(size_t) b] = a;
    }
    // The table is built from masked text, so brackets inside comments and literals never reach
    // the pairing.
    EXPECT_EQ (Code::buildBracketTable (Code::maskCommentsAndStrings (text)), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, BracketTable, ::testing::ValuesIn (bracketCases));

TEST (UnclosedBrace, IsTheInnermostOpenBraceBeforeThePosition)
{
    const auto text = u32 ("{ a { b } c { d } e");
    // From the end, the braces at 4 and 12 are both closed, so only the brace at 0 is still open.
    EXPECT_EQ (Code::findUnclosedBrace (text, (int) text.size()), 0);
    // Before index 15 the brace at 12 is open and not yet closed by the brace at 16, so it is the
    // innermost open one.
    EXPECT_EQ (Code::findUnclosedBrace (text, 15), 12);
    EXPECT_EQ (Code::findUnclosedBrace (text, 0), -1);
    // The single opening brace is closed at index 2, and the extra closer at 4 leaves nothing
    // open.
    EXPECT_EQ (Code::findUnclosedBrace (u32 ("{ } }"), 5), -1);
}
} // namespace WorkspaceTest
