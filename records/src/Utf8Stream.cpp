/*
 * Decodes output arriving in pieces: append adds each piece to pending, converts the longest
 * prefix that does not end inside a sequence, and keeps the rest. decode is a single final append.
 */
#include "records/Utf8Stream.h"

#include "records/Utf8Cut.h"

#include <algorithm>

namespace MiniPlugin
{
void Utf8Stream::append (std::string_view bytes, juce::String& text, bool final)
{
    pending.append (bytes);
    auto complete = pending.size();

    // Hold back a sequence whose last bytes have not arrived yet.
    if (! final)
    {
        for (size_t back = 1; back <= std::min<size_t> (3, pending.size()); ++back)
        {
            const auto byte = (unsigned char) pending[pending.size() - back];
            if ((byte & 0xc0) == 0x80)
                continue;

            // The length is taken from the lead byte. Bytes ending E3 82 give back 2 and length 3,
            // so those two bytes wait for the next piece.
            const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            if (length > back)
                complete = pending.size() - back;
            break;
        }
    }

    text << Utf8Cut::toString (std::string_view (pending.data(), complete));
    // Only converted bytes leave pending; a final call converts everything.
    pending.erase (0, complete);
}

juce::String Utf8Stream::decode (std::string_view bytes)
{
    juce::String text;
    Utf8Stream().append (bytes, text, true);
    return text;
}
} // namespace MiniPlugin
