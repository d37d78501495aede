// UTF-8 checks.
#include "tool/Utf8Text.h"

namespace Tarpo
{
size_t utf8SequenceLength (std::string_view text, size_t p)
{
    // The caller must pass p < text.size().
    const auto lead = (unsigned char) text[p];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned int codePoint = 0;

    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        codePoint = lead & 0x1fu;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        codePoint = lead & 0x0fu;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        codePoint = lead & 0x07u;
    }
    else
        return 0;

    // A sequence cut short at the end of the text returns 0 instead of reading past it.
    if (text.size() - p < length)
        return 0;

    for (size_t i = 1; i < length; ++i)
    {
        const auto next = (unsigned char) text[p + i];
        if ((next & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3fu);
    }

    // Rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80 for length 2,
    // so it returns 0.
    static constexpr unsigned int smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
    const bool isSurrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;

    if (codePoint < smallestOfLength[length] || isSurrogate || codePoint > 0x10ffff)
        return 0;

    return length;
}

bool isValidUtf8 (std::string_view text)
{
    // Advances one whole sequence at a time and stops at the first invalid one.
    for (size_t p = 0; p < text.size();)
    {
        const auto length = utf8SequenceLength (text, p);

        if (length == 0)
            return false;

        p += length;
    }

    return true;
}
} // namespace Tarpo
