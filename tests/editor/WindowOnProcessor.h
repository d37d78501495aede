// The plug-in window on a real processor, as a host makes it: the processor prepared at
// 48 kHz in blocks of 256, its editor created, both gone in the order a host closes them.
#pragma once

#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"

#include "../engine/EmptyUserFolders.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace EditorTests
{
struct Window
{
    explicit Window (int mode = Engine::PluginAudioProcessor::modeEffect)
        : processor (mode, [] (Engine::PluginAudioProcessor& p) { return new Ui::PluginAudioProcessorEditor (p); })
    {
        processor.prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    ~Window()
    {
        editor.reset();
        processor.releaseResources();
    }

    Ui::PluginAudioProcessorEditor& window() { return *editor; }

    /** The left output of one block of a constant input. */
    float outputFor (float input)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer.getSample (0, 100);
    }

    template <typename Widget>
    Widget& widget (int index)
    {
        auto* found = dynamic_cast<Widget*> (editor->getControlWidgets().getWidget (index));
        if (found == nullptr)
            throw std::logic_error ("control " + std::to_string (index) + " has another widget");
        return *found;
    }

    EmptyUserFolders folders;
    Engine::PluginAudioProcessor processor;
    std::unique_ptr<Ui::PluginAudioProcessorEditor> editor;
};
} // namespace EditorTests
