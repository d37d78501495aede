// The texts behind the "Project" tab's buttons: the copied preset, the About box and the
// source made from a dropped picture. Pure functions, so their exact wording is testable.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Ui::SettingsText
{
/** A C++ float literal of x: 9 significant digits in general notation (classic locale),
    with an "f" when the text has a point or an exponent; "-0.f" for negative zero and "0"
    for a value that is not finite. */
juce::String formatFloatLiteral (float x);

/** One preset entry for a sound's preset table: "{ \"Copied Preset\", { v0, v1 } },". */
juce::String presetText (const std::vector<float>& values);

/** A dotted version as the About box shows it: a four-part version loses a final ".0". */
juce::String shortVersion (const juce::String& dottedVersion);

/** An installed SDK version word (major | minor << 8 | patch << 16) as "major.minor.patch". */
juce::String installedVersionText (juce::uint32 version);

/** The About box's text for the plug-in's and the installed SDK's versions. */
juce::String aboutText (const juce::String& pluginVersion, juce::uint32 installedVersion);

/** The background document's text for a picture's bytes: a BACKGROUND define whose value
    is the bytes in Base64, each run of up to 1024 bytes a quoted string of its own. */
juce::String backgroundSource (const juce::MemoryBlock& picture);

/** True for exactly one file whose name ends in ".png", any letter case. */
bool isBackgroundPicture (const juce::StringArray& files);
} // namespace Ui::SettingsText
