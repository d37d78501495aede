/*
 * Turns a fixed-size byte field into a juce::String, stopping at its first 0 or its end.
 */
#include "records/MiniPluginText.h"

#include "records/Utf8Cut.h"

#include <cstring>
#include <string_view>

namespace MiniPlugin::MiniPluginText
{
juce::String toString (const char* bytes, std::size_t maxLength)
{
    if (bytes == nullptr || maxLength == 0)
        return {};

    // strnlen reads no further than maxLength.
    return Utf8Cut::toString (std::string_view (bytes, strnlen (bytes, maxLength)));
}
} // namespace MiniPlugin::MiniPluginText
