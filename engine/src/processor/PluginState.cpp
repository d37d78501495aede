#include "engine/processor/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <tuple>

namespace Engine::PluginState
{
namespace
{
const char* const reservedAttributes[] = { "uiWidth",    "uiHeight",           "plugin",
                                           "belmorMode", "documentCloseToken", "documentCloseAllowed" };

// What JUCE's copyXmlToBinary writes first.
constexpr std::uint32_t xmlMagic = 0x21324356;

// A window larger than any screen is no size we wrote.
constexpr int maxWindowSide = 16384;

bool isDecimalInteger (const juce::String& text, int low, int high)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
        return false;

    const int value = text.getIntValue();
    return value >= low && value <= high;
}

juce::String checkIntegerAttribute (const juce::XmlElement& element, const char* name, int low, int high)
{
    if (! element.hasAttribute (name))
        return {};

    if (! isDecimalInteger (element.getStringAttribute (name), low, high))
        return juce::String ("its \"") + name + "\" is not a whole number from " + juce::String (low) + " to "
            + juce::String (high);

    return {};
}

juce::String checkElement (const juce::XmlElement& element)
{
    if (element.hasTagName (modeTag))
        return checkIntegerAttribute (element, "belmorMode", 0, 255);

    if (! element.hasTagName (settingsTag))
        return {};

    for (auto [name, low, high] :
         { std::tuple { "uiWidth", 0, maxWindowSide }, std::tuple { "uiHeight", 0, maxWindowSide },
           std::tuple { "belmorMode", 0, 255 }, std::tuple { "documentCloseAllowed", 0, 1 } })
        if (auto problem = checkIntegerAttribute (element, name, low, high); problem.isNotEmpty())
            return problem;

    if (element.hasAttribute ("plugin"))
    {
        const auto name = element.getStringAttribute ("plugin");
        if (name.isNotEmpty() && ! isBareMiniPluginName (name))
            return "its mini plugin \"" + name.substring (0, 80) + "\" is not a bare name in the build folder";
    }

    return {};
}

// JUCE's parser descends one call per element, so a few hundred kilobytes of nested tags
// run off the end of the stack. Each level it descends starts at a "<" that is not "</", so
// counting those bounds the depth whatever quotes, comments or damage surround them; a
// document type could define entities that expand to elements and is refused outright.
juce::String checkMarkup (const char* text, size_t size)
{
    const std::string_view markup (text, size);
    if (markup.find ("<!DOCTYPE") != std::string_view::npos)
        return "it declares a document type";

    int starts = 0, equals = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '<' && (i + 1 == size || text[i + 1] != '/') && ++starts > maxStateElements)
            return "it holds more than " + juce::String (maxStateElements) + " elements, too many to parse safely";
        if (text[i] == '=' && ++equals > maxStateAttributes)
            return "it holds more than " + juce::String (maxStateAttributes) + " attributes, too many to parse safely";
    }

    return {};
}

bool isAsciiLetterOrDigit (juce::juce_wchar character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9');
}
} // namespace

juce::String attributeNameFor (const juce::String& controlName)
{
    // Only ASCII: which other letters a reader accepts in an attribute name depends on the
    // locale of the host that reads the state, and one it refuses loses the whole state. A
    // name must also not start with a digit, "-" or ":" to be an XML name.
    juce::String kept;
    for (auto character : controlName)
        if (isAsciiLetterOrDigit (character) || character == '_' || character == '-' || character == ':')
            kept += juce::String::charToString (character);

    if (isReservedAttribute (kept))
        return {};

    if (kept.isNotEmpty() && ! juce::CharacterFunctions::isLetter (kept[0]) && kept[0] != '_')
        return "_" + kept;

    return kept;
}

bool isReservedAttribute (const juce::String& name)
{
    for (auto* reserved : reservedAttributes)
        if (name == reserved)
            return true;

    return false;
}

bool isBareMiniPluginName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 256 || name.trim() != name)
        return false;

    // The backslash is the projects' own folder separator and stays inside the build folder;
    // anything that could leave it or name a device is refused.
    if (name.contains ("..") || name.containsAnyOf ("/:*?\"<>|") || name.startsWithChar ('\\')
        || name.startsWithChar ('~') || name.endsWithChar ('\\') || name.contains ("\\\\"))
        return false;

    for (auto character : name)
        if (character < 0x20 || character == 0x7f)
            return false;

    return ! juce::File::isAbsolutePath (name);
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String& problem)
{
    if (data == nullptr || sizeInBytes <= 9)
    {
        problem = "it is too short";
        return {};
    }

    if (sizeInBytes > maxStateBytes)
    {
        problem = "it is larger than " + juce::String (maxStateBytes) + " bytes";
        return {};
    }

    const auto* bytes = static_cast<const char*> (data);
    std::uint32_t magic = 0, length = 0;
    std::memcpy (&magic, bytes, 4);
    std::memcpy (&length, bytes + 4, 4);

    // Exactly what the wrapper writes: a host keeps the blob byte for byte, so anything else
    // was cut short, padded or altered.
    if (juce::ByteOrder::swapIfBigEndian (magic) != xmlMagic
        || juce::ByteOrder::swapIfBigEndian (length) != (std::uint32_t) sizeInBytes - 9 || bytes[sizeInBytes - 1] != 0)
    {
        problem = "it is not a complete saved state";
        return {};
    }

    problem = checkMarkup (bytes + 8, (size_t) sizeInBytes - 9);
    if (problem.isNotEmpty())
        return {};

    auto element = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (element == nullptr)
    {
        problem = "its XML does not parse";
        return {};
    }

    problem = checkElement (*element);
    if (problem.isNotEmpty())
        return {};

    return element;
}

bool readParameter (const juce::XmlElement& element, const juce::String& attribute, float& value)
{
    if (attribute.isEmpty() || ! element.hasAttribute (attribute))
        return false;

    const auto text = element.getStringAttribute (attribute).trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    const double number = text.getDoubleValue();
    if (! std::isfinite (number))
        return false;

    value = (float) juce::jlimit (0.0, 1.0, number);
    return true;
}
} // namespace Engine::PluginState
