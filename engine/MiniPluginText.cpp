#include "engine/MiniPluginText.h"

#include <cstring>

namespace MiniPluginText
{
namespace
{
// The length of the well-formed sequence at text[0] (Unicode's table of well-formed byte
// sequences), or 0 when it is not one.
std::size_t sequenceLength (const unsigned char* text, std::size_t available) noexcept
{
    const unsigned char lead = text[0];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    // The second byte's range excludes overlong forms, surrogates and code points above
    // U+10FFFF.
    switch (lead)
    {
        case 0xe0: low = 0xa0; break;
        case 0xed: high = 0x9f; break;
        case 0xf0: low = 0x90; break;
        case 0xf4: high = 0x8f; break;
        default: break;
    }

    if (available < length || text[1] < low || text[1] > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xbf)
            return 0;

    return length;
}
} // namespace

juce::String toString (const char* bytes, std::size_t maxLength)
{
    if (bytes == nullptr || maxLength == 0)
        return {};

    const auto* text = reinterpret_cast<const unsigned char*> (bytes);
    const std::size_t length = strnlen (bytes, maxLength);

    juce::MemoryOutputStream valid (length + 16);
    static constexpr char replacement[] = "\xef\xbf\xbd";

    for (std::size_t at = 0; at < length;)
    {
        if (const auto n = sequenceLength (text + at, length - at); n > 0)
        {
            valid.write (text + at, n);
            at += n;
            continue;
        }

        // One replacement for the bad lead byte and the continuation bytes after it.
        valid.write (replacement, 3);
        ++at;
        while (at < length && text[at] >= 0x80 && text[at] <= 0xbf)
            ++at;
    }

    return juce::String::fromUTF8 (static_cast<const char*> (valid.getData()), (int) valid.getDataSize());
}
} // namespace MiniPluginText
