// Pictures of what a GUI test probed, kept for a person to look at, in one place per test
// folder: <build>/tests/<folder>/screenshots/<name>.png.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace TestSupport
{
/** Writes the image as PNG and returns its file; an empty juce::File when it could not be
    written. */
inline juce::File keepScreenshot (const juce::Image& image, const juce::String& testFolder, const juce::String& name)
{
    const auto folder = juce::File (VEMRA_TEST_BINARY_DIR).getChildFile ("tests/" + testFolder + "/screenshots");
    const auto file = folder.getChildFile (name + ".png");
    if (! folder.createDirectory() || (file.exists() && ! file.deleteFile()))
        return {};

    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}
} // namespace TestSupport
