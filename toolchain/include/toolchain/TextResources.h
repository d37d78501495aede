// The text resources a plug-in carries besides its SDK archive: headers that the build and
// the live link write into a project's SDK folder themselves, so the versions this plug-in
// expects are used even over an older installed SDK, and the project templates. Each is
// the file of the SDK tree embedded byte for byte, "\n" line endings throughout.
#pragma once

#include "platform/Result.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>
#include <vector>

namespace Toolchain
{
struct TextResource
{
    const char* name; // upper case, e.g. "MINIPLUGIN.H"
    std::string_view text;
};

/** Every text resource, in a fixed order. */
const std::vector<TextResource>& getTextResources();

/** The resource of this name, letter case ignored ("VSound.h" finds "VSOUND.H"); null when
    the plug-in carries none of that name. */
const TextResource* findTextResource (const juce::String& name);

/** The text of a resource by name; what the build and the project templates read, so a test
    can hand in texts of its own. */
using TextLookup = std::function<juce::String (const juce::String& resourceName)>;

/** The text of the resource of that name (letter case ignored), or empty text. */
juce::String findTextResourceText (const juce::String& name);

/** Writes each named resource into folder / name (the name as given), replacing what is
    there; each file appears whole or not at all. Stops at the first resource that is
    missing or cannot be written and fails naming it. */
Platform::Result<void> writeTextResources (const juce::File& folder, const juce::StringArray& names);
} // namespace Toolchain
