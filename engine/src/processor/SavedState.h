// The processor's saved state as the host keeps it ("MYPLUGINSETTINGS"), and the host's
// document messages that arrive through the same channel ("VEMRABELMORDOCUMENT",
// "VEMRABELMORMODE"); PluginState checks what a blob may hold.
#pragma once

#include <juce_core/juce_core.h>

namespace Engine
{
class PluginAudioProcessor;

class SavedState
{
public:
    /** Window size, mini-plugin name, mode, the document-close answer and one attribute per
        named control. */
    static void write (PluginAudioProcessor& processor, juce::MemoryBlock& destination);
    /** Restores a saved state or answers a document message; a blob that is not a complete
        state of ours changes nothing (a refused name sets the mini-plugin's status to 3). */
    static void restore (PluginAudioProcessor& processor, const void* data, int sizeInBytes);

private:
    static void restoreSettings (PluginAudioProcessor& processor, const juce::XmlElement& settings);
};
} // namespace Engine
