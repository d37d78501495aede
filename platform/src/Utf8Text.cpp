/*
 * Checks UTF-8 one sequence at a time: utf8SequenceLength gives the length of a well-formed
 * sequence at a position, or 0, and isValidUtf8 steps through the text by those lengths.
 */
#include "platform/Utf8Text.h"

namespace Platform
{
size_t utf8SequenceLength (std::string_view text, size_t position) noexcept
{
    if (position >= text.size())
        return 0;

    const auto at = [&] (size_t i) { return (unsigned char) text[position + i]; };
    const unsigned lead = at (0);

    if (lead < 0x80)
        return 1;

    // Lead bytes 0x80 to 0xc1 and 0xf5 to 0xff match no branch below and give 0.
    size_t length = 0;
    // The narrowed second-byte ranges reject overlong forms, surrogates and values above U+10FFFF;
    // E0 80 80 fails because 0x80 lies below 0xa0.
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

    // A sequence cut off by the end of the text counts as invalid.
    if (position + length > text.size())
        return 0;

    if (at (1) < lowest || at (1) > highest)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((at (i) & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isValidUtf8 (std::string_view text) noexcept
{
    // Empty text is valid.
    for (size_t position = 0; position < text.size();)
    {
        const auto length = utf8SequenceLength (text, position);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}
} // namespace Platform
