// The entry of a plug-in build: JUCE's VST2 wrapper asks for the processor here. Each
// plug-in target compiles this file with its own fixed mode and hands the processor the
// window it builds when the host opens the editor.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/PluginAudioProcessor.h"

#ifndef VEMRA_BELMOR_MODE
 #error "each plug-in target defines its mode"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor (
        VEMRA_BELMOR_MODE, [] (PluginAudioProcessor& processor) { return new PluginAudioProcessorEditor (processor); });
}
