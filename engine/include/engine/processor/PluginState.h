// The plug-in's saved state as a host keeps it: one XML element in JUCE's binary wrapper
// ("MYPLUGINSETTINGS", or one of the two small messages a host's document handling sends
// through the same channel). A state comes from a host's project file, which may have been
// shared, edited or damaged: everything here checks it before the processor uses any of it.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Engine::PluginState
{
inline constexpr const char* settingsTag = "MYPLUGINSETTINGS";
inline constexpr const char* documentTag = "VEMRABELMORDOCUMENT";
inline constexpr const char* modeTag = "VEMRABELMORMODE";

/** Blobs larger than this are no state of ours (a full one is a few kilobytes). */
inline constexpr int maxStateBytes = 1 << 20;

/** A state of ours is one element; XML holding more is refused before it is parsed, because
    JUCE's parser recurses once per level of nesting and a deep one overflows the stack. */
inline constexpr int maxStateElements = 64;

/** A state of ours holds an attribute per control (128 at most) and a few of its own; JUCE's
    parser appends each attribute by walking the ones before it, so tens of thousands take
    the host's thread minutes. Counted as "=" signs, before parsing. */
inline constexpr int maxStateAttributes = 4096;

/** The attribute name a control's values are saved under: its name keeping only ASCII letters
    and digits, "_", "-" and ":", with "_" in front when it would start with a digit, "-" or
    ":", so any reader parses it in any locale. Empty when nothing is kept, and for a
    name that would stand for one of the state's own attributes ("plugin", "uiWidth", ...),
    so a control never reads or overwrites them. */
juce::String attributeNameFor (const juce::String& controlName);

/** True for the state's own attribute names. */
bool isReservedAttribute (const juce::String& name);

/** True for a bare mini-plugin name as a project is named: not empty, at most 256
    characters, no ".." and no path separator or drive, nothing a file name cannot hold. */
bool isBareMiniPluginName (const juce::String& name);

/** The element a blob holds, or null, with the reason in problem, when the blob is not
    exactly what JUCE's binary XML wrapper writes (magic number, the length it claims, the
    terminator), is larger than maxStateBytes, holds more than maxStateElements elements, more than
    maxStateAttributes "=" signs or a document type, does not parse, or is one of our elements
    with an attribute of ours that is not what we write: "plugin" not a bare name, sizes
    and modes not integers in range. */
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String& problem);

/** A saved parameter's value as a number in [0, 1]; false when the attribute is missing,
    not a number or not finite. */
bool readParameter (const juce::XmlElement& element, const juce::String& attribute, float& value);
} // namespace Engine::PluginState
