#include "editor/StartArea.h"

#include "editor/PluginAudioProcessorEditor.h"

extern "C" const char vemra_start_build_png_start[];
extern "C" const char vemra_start_build_png_end[];

namespace Ui
{
juce::Image StartArea::carriedPicture()
{
    // The image cache keeps the decoded picture for every window of the process.
    return juce::ImageCache::getFromMemory (vemra_start_build_png_start,
                                            (int) (vemra_start_build_png_end - vemra_start_build_png_start));
}

StartArea::StartArea (PluginAudioProcessorEditor& windowToUse) : StartArea (windowToUse, carriedPicture()) {}

StartArea::StartArea (PluginAudioProcessorEditor& windowToUse, juce::Image pictureToShow)
    : window (windowToUse), picture (std::move (pictureToShow))
{}

void StartArea::paint (juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void StartArea::mouseDown (const juce::MouseEvent&)
{
    // The window's size is logical: its scale transform makes it larger on a scaled desktop.
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (&window);
    window.setSize (640, 480);
    if (safe != nullptr)
        safe->setCodeVisible (true, false);
}
} // namespace Ui
