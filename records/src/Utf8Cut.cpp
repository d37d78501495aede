#include "records/Utf8Cut.h"

namespace MiniPlugin::Utf8Cut
{
size_t prefixBytes (std::string_view text, size_t maxBytes) noexcept
{
    if (maxBytes >= text.size())
        return text.size();

    // Step back over continuation bytes to the start of the sequence that crosses the cut;
    // keep it only when it is a whole sequence ending at or before the cut.
    size_t start = maxBytes;
    for (int back = 0; back < 3 && start > 0 && ((unsigned char) text[start] & 0xc0) == 0x80; ++back)
        --start;

    const size_t length = Platform::utf8SequenceLength (text, start);
    if (length != 0 && start + length > maxBytes)
        return start;

    return maxBytes;
}

size_t bytesOfCharacters (std::string_view text, size_t maxCharacters) noexcept
{
    size_t position = 0;
    for (size_t n = 0; n < maxCharacters && position < text.size(); ++n)
        position += juce::jmax ((size_t) 1, Platform::utf8SequenceLength (text, position));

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
        const size_t length = Platform::utf8SequenceLength (text, position);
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
} // namespace MiniPlugin::Utf8Cut
