/*
 * Turns numbers and bytes into text: C++ float literals and a copied preset line built from them,
 * version strings for the about text, and a picture as a base64 macro split over lines. It also
 * recognises a drop of a single PNG file.
 */
#include "editor/SettingsText.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Ui::SettingsText
{
juce::String formatFloatLiteral (float x)
{
    // NaN and the infinities have no literal form, so they become 0.
    if (! std::isfinite (x))
        return "0";
    // Negative zero would print as "-0", with no point and so no suffix, which loses its sign; it
    // gets its own literal.
    if (x == 0.0f && std::signbit (x))
        return "-0.f";

    // The host may have set a locale with a decimal comma; a C++ literal needs the point.
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Nine significant digits bring any float back exactly; for example, 0.1f prints as
    // 0.100000001.
    text << std::setprecision (9) << (double) x;

    juce::String literal (text.str());
    // Whole values such as 2 print as "2" and stay int literals. A value like 1e+10 gets the "f"
    // because its exponent already makes it floating.
    if (literal.containsAnyOf (".eE"))
        literal << "f";
    return literal;
}

juce::String presetText (const std::vector<float>& values)
{
    juce::StringArray items;
    for (const float value : values)
        items.add (formatFloatLiteral (value));
    return "{ \"Copied Preset\", { " + items.joinIntoString (", ") + " } },";
}

juce::String shortVersion (const juce::String& dottedVersion)
{
    juce::StringArray parts;
    parts.addTokens (dottedVersion, ".", {});
    if (parts.size() == 4 && parts[3] == "0")
        return dottedVersion.dropLastCharacters (2);
    return dottedVersion;
}

juce::String installedVersionText (juce::uint32 version)
{
    // The low byte is the first number: 0x030201 gives "1.2.3", and the top byte is ignored.
    return juce::String (version & 255u) + "." + juce::String ((version >> 8) & 255u) + "."
        + juce::String ((version >> 16) & 255u);
}

juce::String aboutText (const juce::String& pluginVersion, juce::uint32 installedVersion)
{
    return "(including Effect Belmor and Synth Belmor)\n\nBelmor Version: v" + pluginVersion + "\nVemra Version : v"
        + installedVersionText (installedVersion)
        + "\n\nVemra Belmor is made by Vemra, with thanks to everyone who tried its early builds and said "
          "what they heard."
          "\n\nThis product carries and uses a modified LLVM/Clang 14.0.6 toolchain, which is licensed under "
          "the Apache License 2.0 with LLVM Exceptions.";
}

juce::String backgroundSource (const juce::MemoryBlock& picture)
{
    constexpr size_t chunk = 1024;
    juce::StringArray chunks;
    const auto* bytes = static_cast<const char*> (picture.getData());
    // Each chunk of up to 1024 bytes is encoded on its own, so a 2500-byte picture gives three
    // quoted strings (1024, 1024 and 452 bytes) joined by line continuations.
    for (size_t offset = 0; offset < picture.getSize(); offset += chunk)
        chunks.add ("\"" + juce::Base64::toBase64 (bytes + offset, juce::jmin (chunk, picture.getSize() - offset))
                    + "\"");
    return "#define BACKGROUND \\\n" + chunks.joinIntoString ("\\\n");
}

bool isBackgroundPicture (const juce::StringArray& files)
{
    // Only a drop of exactly one file whose name ends in .png, in any letter case, counts.
    return files.size() == 1 && files[0].endsWithIgnoreCase (".png");
}
} // namespace Ui::SettingsText
