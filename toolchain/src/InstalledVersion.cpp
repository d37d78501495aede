#include "toolchain/InstalledVersion.h"

#include "toolchain/Folders.h"

#include "platform/RegularFile.h"

namespace Toolchain
{
namespace
{
// The installed DSP library header is far smaller; anything larger is not ours.
constexpr std::size_t maximumHeaderSize = 16 * 1024 * 1024;
} // namespace

juce::uint32 parseInstalledVersion (const juce::String& headerText)
{
    const auto line = headerText.indexOf ("static constexpr version = {");
    if (line < 0)
        return 0;

    const auto open = headerText.indexOfChar (line, '{');
    const auto close = headerText.indexOfChar (open, '}');
    if (open < 0 || close < 0)
        return 0;

    juce::StringArray items;
    items.addTokens (headerText.substring (open + 1, close).trim(), ",", {});
    if (items.size() != 4)
        return 0;

    juce::uint32 version = 0;
    for (int i = 0; i < 3; ++i)
        version |= ((juce::uint32) items[i].getIntValue() & 0xffu) << (8 * i);

    return version;
}

juce::uint32 readInstalledVersion()
{
    // A FIFO or device in the installed tree is read as no version rather than waited for.
    const auto text = Platform::readRegularFile (
        getSdkIncludeFolder().getChildFile ("vemra.h").getFullPathName().toStdString(), maximumHeaderSize);
    if (! text)
        return parseInstalledVersion ({});

    return parseInstalledVersion (juce::String::fromUTF8 (text.value().data(), (int) text.value().size()));
}
} // namespace Toolchain
