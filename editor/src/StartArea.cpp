#include "StartArea.h"

#include "editor/PluginAudioProcessorEditor.h"

namespace Ui
{
StartArea::StartArea (PluginAudioProcessorEditor& windowToUse) : window (windowToUse) {}

void StartArea::mouseDown (const juce::MouseEvent&)
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (&window);
    window.setSize ((int) (640 * getDesktopScaleFactor()), (int) (480 * getDesktopScaleFactor()));
    if (safe != nullptr)
        safe->setCodeVisible (true, false);
}
} // namespace Ui
