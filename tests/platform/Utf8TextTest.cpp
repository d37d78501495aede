// The strict UTF-8 check that guards every text from outside before JUCE walks it.
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

// Each entry must pass: the empty text, plain ASCII, well-formed multi-byte sequences in their
// shortest forms, and a text with a zero byte inside, built with an explicit length of 3 so the
// std::string keeps the byte after it.
TEST (Utf8Text, AcceptsShortestFormsUpToTheLastCodePoint)
{
    for (const auto& text :
         std::initializer_list<std::string> { "", "plain", "Kl\xc3\xa4nge", "\xe2\x99\xab", "\xf0\x9f\x8e\xb9",
                                              "\xf4\x8f\xbf\xbf", std::string ("a\0b", 3) })
    {
        // SCOPED_TRACE attaches the text to any failure, so the failing entry of the loop is
        // named.
        SCOPED_TRACE (text);
        EXPECT_TRUE (Platform::isValidUtf8 (text));
    }
}

// Each entry must fail; the last is two literals joined so that the b is not read as more hex
// digits of the escape before it, which leaves the cut sequence in the middle of the text.
TEST (Utf8Text, RejectsCutOverlongSurrogateAndOutOfRangeSequences)
{
    for (const auto& text :
         std::initializer_list<std::string> { "cut\xe0", "cut\xe2\x99", "\xc3", "\x80", "\xc0\xaf", "\xe0\x80\xaf",
                                              "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xff",
                                              "a\xc3"
                                              "b" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (Platform::isValidUtf8 (text));
    }
}
