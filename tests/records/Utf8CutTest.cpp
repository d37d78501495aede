// Console text is cut by bytes and shown as juce::String: a cut never splits a character
// and bytes that are not UTF-8 never reach JUCE.
#include "records/Utf8Cut.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// "é" is 2 bytes, "€" 3, "𝄞" (U+1D11E) 4.
const std::string e2 = "\xc3\xa9", euro3 = "\xe2\x82\xac", clef4 = "\xf0\x9d\x84\x9e";
} // namespace

TEST (Utf8Cut, ACutStopsBeforeACharacterItWouldSplit)
{
    struct Case
    {
        std::string text;
        size_t maxBytes, expected;
    };
    const Case cases[] = {
        { "abc", 2, 2 },
        { "abc", 10, 3 },
        { "a" + e2, 2, 1 }, // inside the 2-byte character
        { "a" + e2, 3, 3 },
        { "ab" + euro3, 3, 2 }, // after its first byte
        { "ab" + euro3, 4, 2 }, // after its second byte
        { "ab" + euro3, 5, 5 },
        { clef4 + clef4, 7, 4 },
        { clef4 + clef4, 4, 4 },
        { clef4, 0, 0 },
        { "a\x80\x80\x80\x80z", 3, 3 }, // stray continuation bytes: nothing to keep whole
        { "a\xe2\x82z", 2, 2 },         // a sequence cut short is not a character
    };

    for (const auto& c : cases)
        EXPECT_EQ (MiniPlugin::Utf8Cut::prefixBytes (c.text, c.maxBytes), c.expected) << c.text << " at " << c.maxBytes;
}

TEST (Utf8Cut, CharactersAreCountedBySequenceAndEveryBadByteIsOne)
{
    const std::string text = "a" + e2 + euro3 + clef4 + "\xff" + "z";
    const size_t expected[] = { 0, 1, 3, 6, 10, 11, 12, 12 };

    for (size_t n = 0; n < std::size (expected); ++n)
        EXPECT_EQ (MiniPlugin::Utf8Cut::bytesOfCharacters (text, n), expected[n]) << n;
}

TEST (Utf8Cut, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        juce::String expected;
    };
    const juce::String r = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const Case cases[] = {
        { "plain\n", "plain\n" },
        { e2 + euro3 + clef4, juce::String::fromUTF8 ((e2 + euro3 + clef4).c_str()) },
        { "a\xff"
          "b",
          "a" + r + "b" },
        { "a\xc0\xaf", "a" + r + r },          // overlong "/"
        { "\xed\xa0\x80", r + r + r },         // a surrogate
        { "\xf4\x90\x80\x80", r + r + r + r }, // above U+10FFFF
        { "end\xe2\x82", "end" + r + r },      // cut short at the end
        { std::string ("a\0b", 3), "ab" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MiniPlugin::Utf8Cut::toString (c.bytes), c.expected) << c.bytes;
}
