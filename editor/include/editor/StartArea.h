// The start page: the picture the collapsed window shows until a sound is loaded, telling
// how to start building. A click opens the code in a window of 640 x 480 logical units.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class PluginAudioProcessorEditor;

class StartArea : public juce::Component
{
public:
    /** A click makes `window`, which outlives the area, show its code at 640 x 480. The
        picture is the carried one unless given; an invalid one leaves the page empty. */
    explicit StartArea (PluginAudioProcessorEditor& window);
    StartArea (PluginAudioProcessorEditor& window, juce::Image picture);

    /** The carried "start_build.png" (1920 x 1256), decoded again only after JUCE's image cache let it go. */
    static juce::Image carriedPicture();

    const juce::Image& getPicture() const noexcept { return picture; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    PluginAudioProcessorEditor& window;
    juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE (StartArea)
};
} // namespace Ui
