// What a press of a transport button does, by the processor's mode. Every press decides from
// what runs (the processor's flags, the window's recordings), never from what the button
// showed, and then sets what the button shows: a click from a key, or from an accessibility
// action that flipped the button first, acts as the mouse's press does.
#include "editor/PluginAudioProcessorEditor.h"

#include "engine/processor/PluginAudioProcessor.h"

namespace Ui
{
void PluginAudioProcessorEditor::pressTransport (TransportButton slot)
{
    if (slot == editButton)
    {
        juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
        setCodeVisible (! workspace->isVisible(), false);
        if (safe != nullptr)
            transport[editButton].setToggleState (workspace->isVisible(), juce::dontSendNotification);
        return;
    }

    if (slot == recordButton)
        return pressRecord();

    if (instrument)
        return pressInstrumentTransport (slot);
    if (! soundMode)
        return pressEffectTransport (slot);
    if (workspace->getLiveSession() != nullptr)
        return pressLiveTransport (slot);
    pressSoundTransport (slot);
}

void PluginAudioProcessorEditor::pressRecord()
{
    if (recordingFile != juce::File())
        return stopAndSaveRecording();

    if (impulseFile != juce::File())
    {
        // The measurement writes through the same recorder: a take would end it unseen.
        transport[recordButton].setToggleState (false, juce::dontSendNotification);
        return showStatus ("Wait for the impulse response to finish before recording.", 4);
    }

    startRecording();
}

void PluginAudioProcessorEditor::pressEffectTransport (TransportButton slot)
{
    if (slot == bypassButton)
    {
        processor.setBypassed (! processor.isBypassed());
        transport[bypassButton].setToggleState (processor.isBypassed(), juce::dontSendNotification);
    }
    else if (slot == startButton && transport[startButton].getButtonText() == "Plot")
    {
        startImpulseRecording();
    }
    else if (slot == startButton)
    {
        playTestSourceFromStart();
    }
    else if (slot == stopButton)
    {
        cancelImpulseRecording();
        stopTestSourceAndRecording();
    }
}

void PluginAudioProcessorEditor::pressSoundTransport (TransportButton slot)
{
    // A Sound runs only while the processor's playing flag is set.
    if (slot == startButton)
    {
        processor.transportPlaying = true;
        playTestSourceFromStart();
    }
    else if (slot == stopButton)
    {
        processor.transportPlaying = false;
        stopTestSourceAndRecording();
    }
}

void PluginAudioProcessorEditor::pressLiveTransport (TransportButton slot)
{
    // The live sound runs in the live link's worker, which is not built yet: no live build can
    // be loaded, so Start is refused as it is before the first live build, and Stop finds
    // nothing running.
    if (slot == startButton)
        showStatus ("Build the live project before Start.", 4);
    transport[startButton].setToggleState (false, juce::dontSendNotification);
}

void PluginAudioProcessorEditor::pressInstrumentTransport (TransportButton slot)
{
    // The song player reads these flags; it plays from the bar the slider shows, or from the
    // cycle's start.
    if (slot == startButton)
    {
        const double bar = processor.songCycle.load() ? songSlider.getMinValue() : songSlider.getValue();
        processor.setSongPosition ((int) bar);
        processor.songRestart = true;
        processor.transportPlaying = true;
        transport[startButton].setToggleState (true, juce::dontSendNotification);
        processor.startTestSource();
    }
    else if (slot == stopButton)
    {
        processor.transportPlaying = false;
        stopTestSourceAndRecording();
    }
    else if (slot == bypassButton)
    {
        const bool cycle = ! processor.songCycle.load();
        processor.songCycle = cycle;
        transport[bypassButton].setToggleState (cycle, juce::dontSendNotification);
        songSlider.setSliderStyle (cycle ? juce::Slider::ThreeValueHorizontal : juce::Slider::LinearBar);
    }
}

void PluginAudioProcessorEditor::playTestSourceFromStart()
{
    // Start always plays from the beginning, also when the source plays already; the
    // source loops by itself.
    processor.playTestSourceFromStart();
    transport[startButton].setToggleState (true, juce::dontSendNotification);
}

void PluginAudioProcessorEditor::stopTestSourceAndRecording()
{
    transport[startButton].setToggleState (false, juce::dontSendNotification);
    processor.stopTestSource();
    if (recordingFile != juce::File())
        stopAndSaveRecording();
}

void PluginAudioProcessorEditor::showStatus (const juce::String& text, int seconds)
{
    workspace->getStatusBar().showText (text, seconds);
}
} // namespace Ui
