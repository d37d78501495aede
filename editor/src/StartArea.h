// Stands where the code panel's start page goes: without its picture the page is empty and
// a click still opens the code.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class PluginAudioProcessorEditor;

class StartArea : public juce::Component
{
public:
    /** A click makes `window`, which outlives the area, show its code at 640 x 480. */
    explicit StartArea (PluginAudioProcessorEditor& window);

    void mouseDown (const juce::MouseEvent&) override;

private:
    PluginAudioProcessorEditor& window;

    JUCE_DECLARE_NON_COPYABLE (StartArea)
};
} // namespace Ui
