/*
 * Finds the boundaries of UTF-8 sequences so byte strings can be cut or counted without splitting
 * a character, and converts bytes to a juce::String with U+FFFD in place of bad ones.
 * sequenceLength underlies the other three functions and returns 0 for a malformed, truncated or
 * out-of-range sequence.
 */
#include "engine/Utf8Cut.h"

namespace Utf8Cut
{
size_t sequenceLength (std::string_view text, size_t position) noexcept
{
    if (position >= text.size())
        return 0;

    const auto at = [&] (size_t i) { return (unsigned char) text[position + i]; };
    const unsigned lead = at (0);

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    // These bounds on the second byte reject overlong forms as well as surrogates and code points
    // above U+10FFFF.
    unsigned lowest = 0x80, highest = 0xbf; // the allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
    {
        length = 3;
        lowest = 0xa0;
    }
    else if (lead == 0xed)
    {
        length = 3;
        highest = 0x9f;
    } // no surrogates
    else if (lead >= 0xe1 && lead <= 0xef)
        length = 3;
    else if (lead == 0xf0)
    {
        length = 4;
        lowest = 0x90;
    }
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else if (lead == 0xf4)
    {
        length = 4;
        highest = 0x8f;
    } // up to U+10FFFF
    else
        return 0;

    if (position + length > text.size())
        return 0;

    if (at (1) < lowest || at (1) > highest)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((at (i) & 0xc0) != 0x80)
            return 0;

    return length;
}

size_t prefixBytes (std::string_view text, size_t maxBytes) noexcept
{
    if (maxBytes >= text.size())
        return text.size();

    // Step back over continuation bytes to the start of the sequence that crosses the cut;
    // keep it only when it is a whole sequence ending at or before the cut.
    size_t start = maxBytes;
    // It steps back at most three times, the most continuation bytes a sequence has. For example,
    // a three-byte character at 4 to 6 with maxBytes 6 steps back to 4; since 4 + 3 > 6, it
    // returns 4.
    for (int back = 0; back < 3 && start > 0 && ((unsigned char) text[start] & 0xc0) == 0x80; ++back)
        --start;

    const size_t length = sequenceLength (text, start);
    if (length != 0 && start + length > maxBytes)
        return start;

    return maxBytes;
}

size_t bytesOfCharacters (std::string_view text, size_t maxCharacters) noexcept
{
    size_t position = 0;
    // A malformed byte counts as one character of one byte, so the loop always advances.
    for (size_t n = 0; n < maxCharacters && position < text.size(); ++n)
        position += juce::jmax ((size_t) 1, sequenceLength (text, position));

    return position;
}

juce::String toString (std::string_view text)
{
    juce::String result;
    result.preallocateBytes (text.size() + 1);

    size_t runStart = 0, position = 0;
    const auto flushRun = [&] {
        if (position > runStart)
            result += juce::String::fromUTF8 (text.data() + runStart, (int) (position - runStart));
    };

    while (position < text.size())
    {
        const size_t length = sequenceLength (text, position);
        // A zero byte ends the valid run like a bad byte does but adds no replacement, so embedded
        // zeros are dropped.
        if (length != 0 && text[position] != 0)
        {
            position += length;
            continue;
        }

        flushRun();
        if (text[position] != 0)
            result += juce::String::charToString ((juce::juce_wchar) 0xfffd);
        runStart = ++position;
    }

    flushRun();
    return result;
}
} // namespace Utf8Cut
