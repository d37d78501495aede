// The transport row's recordings: a take from Record to the next Record or Stop, saved where
// the user chooses, and an impulse response measured from "Plot" until the processor reports
// its end. Each goes to a temporary file of its own, which is deleted once it is saved or
// shown; a take stays only when saving it failed.
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/RecordingFiles.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "platform/Log.h"

#include <limits>
#include <utility>

namespace Ui
{
namespace
{
const char* const saveTitle = "Save Recording...";

juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); }

/** Claims a new file of the named series and starts the processor's recorder on it with
    start (file) -> Platform::Result<void>; on failure, why (a claimed file that was not
    started is removed again). */
template <typename Start>
Platform::Result<juce::File> startOnNewFile (const char* series, Start&& start)
{
    auto file = RecordingFiles::claim (series);
    if (! file)
        return file;

    if (const auto started = start (file.value()); ! started)
    {
        file.value().deleteFile();
        return started.failure();
    }
    return file;
}
} // namespace

void PluginAudioProcessorEditor::startRecording()
{
    const auto refuse = [this] (const std::string& why) {
        transport[recordButton].setToggleState (false, juce::dontSendNotification);
        showStatus ("NB: Could not record. " + textOf (why), 8);
    };

    const auto file = startOnNewFile ("RecordedOutput",
                                      [this] (const juce::File& f) { return processor.startRecording (f); });
    if (! file)
        return refuse (file.error());

    recordingFile = file.value();
    transport[recordButton].setToggleState (true, juce::dontSendNotification);
}

void PluginAudioProcessorEditor::stopAndSaveRecording()
{
    processor.stopRecording();
    const auto recording = std::exchange (recordingFile, juce::File());
    transport[recordButton].setToggleState (false, juce::dontSendNotification);
    if (recording == juce::File())
        return;

    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    windowDialogs->chooseFileToSave (saveTitle, recordingsFolder, "*.wav",
                                     [safe, recording] (const juce::File& target) {
        // Cancelled, or dismissed because the window went: the take is not kept.
        if (safe == nullptr || target == juce::File())
            recording.deleteFile();
        else
            safe->saveRecording (recording, target);
    });
}

void PluginAudioProcessorEditor::saveRecording (const juce::File& recording, const juce::File& target)
{
    // Chosen where it was recorded, the take already is where it was asked to be.
    if (target == recording)
        return windowDialogs->showInFileBrowser (target);

    const auto saved = RecordingFiles::save (recording, target);
    if (saved)
    {
        recording.deleteFile();
        recordingsFolder = target.getParentDirectory();
        windowDialogs->showInFileBrowser (target);
        return;
    }

    auto message = "Could not save to location\n(" + target.getFullPathName() + ").\n\n" + textOf (saved.error());
    if (recording.existsAsFile())
        message << "\nThe recording is kept in " << recording.getFullPathName() << ".";
    windowDialogs->warn (saveTitle, message);

    if (recording.existsAsFile())
        windowDialogs->showInFileBrowser (recording);
}

//==============================================================================
void PluginAudioProcessorEditor::startImpulseRecording()
{
    if (recordingFile != juce::File())
    {
        // The measurement writes through the take's recorder: the take would end unsaved.
        transport[startButton].setToggleState (false, juce::dontSendNotification);
        return showStatus ("Stop the recording before plotting an impulse response.", 4);
    }

    showStatus ("Recording impulse response...", -1);
    const auto refuse = [this] (const std::string& why) {
        transport[startButton].setToggleState (false, juce::dontSendNotification);
        showStatus ("NB: Could not record the impulse response. " + textOf (why), 8);
    };

    // A second "Plot" measures again, into a new file (claimed before the unfinished one goes,
    // so the two names differ); the unfinished one goes whether or not the new one starts.
    const auto file = startOnNewFile ("ImpulseResponse", [this] (const juce::File& f) {
        cancelImpulseRecording();
        return processor.startImpulseResponse (f);
    });
    if (! file)
    {
        cancelImpulseRecording();
        return refuse (file.error());
    }

    impulseFile = file.value();
    transport[startButton].setToggleState (true, juce::dontSendNotification);
}

void PluginAudioProcessorEditor::cancelImpulseRecording()
{
    if (impulseFile == juce::File())
        return;

    processor.stopRecording();
    std::exchange (impulseFile, juce::File()).deleteFile();
}

void PluginAudioProcessorEditor::finishImpulseResponse()
{
    // The block path only detached the writer; stopping completes the file before it is read.
    processor.stopRecording();
    const auto file = std::exchange (impulseFile, juce::File());
    transport[startButton].setToggleState (false, juce::dontSendNotification);
    showStatus ("Recording impulse response... complete.", 3);
    showImpulseResponse (file);
    file.deleteFile();
}

bool PluginAudioProcessorEditor::showImpulseResponse (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> samples ((int) reader->numChannels, length);
    if (! reader->read (&samples, 0, length, 0, true, true))
        return false;

    showImpulse (samples, reader->sampleRate);
    return true;
}

void PluginAudioProcessorEditor::showImpulse (const juce::AudioBuffer<float>& samples, double sampleRate)
{
    auto& plot = workspace->getImpulsePlot();
    plot.setImpulse (samples, sampleRate);

    auto& tabs = workspace->getTabs();
    int index = tabs.getTabNames().indexOf ("Impulse");
    if (index < 0)
    {
        tabs.addTab ("Impulse", juce::Colour (0xfff5f5f5), &plot, false);
        index = tabs.getNumTabs() - 1;
    }
    tabs.setCurrentTabIndex (index);

    // A measurement asked for from the collapsed window is shown, as a press of "Edit C++"
    // would show it.
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    if (! workspace->isVisible())
        setCodeVisible (true, false);
    if (safe != nullptr)
        workspace->resized();
}

void PluginAudioProcessorEditor::abandonRecordingsForClose()
{
    // Nothing can ask where to save once the window has gone: a take is stopped and left
    // where it was recorded, a measurement is dropped.
    cancelImpulseRecording();
    if (recordingFile == juce::File())
        return;

    processor.stopRecording();
    Platform::Log::out (("The plug-in window closed while recording; the recording is kept in "
                         + std::exchange (recordingFile, juce::File()).getFullPathName() + "\n")
                            .toStdString());
}
} // namespace Ui
