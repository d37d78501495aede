// A processor on a stand-in effect host, with an optional window that records what the
// block path hands it: the headless engine fixture of the block-path tests.
#pragma once

#include "TestEffectHost.h"
#include "engine/feed/EditorLink.h"
#include "engine/processor/PluginAudioProcessor.h"

#include <vemra/foreigngraph.h>

#include <cmath>

class RecordingEditor final : public juce::AudioProcessorEditor, public Engine::EditorLink
{
public:
    explicit RecordingEditor (Engine::PluginAudioProcessor& p) : juce::AudioProcessorEditor (p) {}

    void transportStateChanged (bool) override {}
    void unloadPluginForClose() override {}
    bool allowDocumentClose() override
    {
        ++closeQuestions;
        return closeAnswer;
    }

    /** What the window's timer does: takes the graph the block path posted, if any. */
    bool takeGraph()
    {
        if (! static_cast<Engine::PluginAudioProcessor&> (processor).getGraphMailbox().take (*copy))
            return false;
        ++graphsTaken;
        return true;
    }

    int graphsTaken = 0;
    int closeQuestions = 0;
    bool closeAnswer = true;
    std::unique_ptr<vemra::Graph> copy = std::make_unique<vemra::Graph>();
};

struct BlockPathFixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    TestEffectHost* host = nullptr;
    Engine::PluginAudioProcessor processor;

    /** On the stand-in host (host is set). */
    BlockPathFixture()
        : processor (Engine::PluginAudioProcessor::modeEffect, makeEditor, [this] (const juce::String&) {
              auto made = std::make_unique<TestEffectHost>();
              host = made.get();
              return std::unique_ptr<Engine::IPlugin> (std::move (made));
          })
    {}

    /** On the mode's own mini-plugin host, which loads the default mini-plugin (host stays null). */
    struct RealHost
    {};
    explicit BlockPathFixture (RealHost) : processor (Engine::PluginAudioProcessor::modeEffect, makeEditor) {}

    static juce::AudioProcessorEditor* makeEditor (Engine::PluginAudioProcessor& p) { return new RecordingEditor (p); }

    ~BlockPathFixture()
    {
        if (openedEditor != nullptr)
            processor.editorClosing (openedEditor);
        delete openedEditor;
    }

    RecordingEditor& openEditor()
    {
        openedEditor = dynamic_cast<RecordingEditor*> (processor.createEditorIfNeeded());
        return *openedEditor;
    }

    /** As a host does: tells the rate and block size, then prepares. */
    void prepare (double rate, int block)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** A stereo block of a deterministic signal, starting at frame `first`. */
    static juce::AudioBuffer<float> signal (int first, int numSamples, float gain = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, gain * std::sin (0.01f * (float) (first + i)));
            buffer.setSample (1, i, gain * 0.5f * std::cos (0.03f * (float) (first + i)));
        }
        return buffer;
    }

    RecordingEditor* openedEditor = nullptr;
};
