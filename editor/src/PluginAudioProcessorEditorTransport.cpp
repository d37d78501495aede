// The transport row: its buttons, where they stand in each mode, how a press reaches what it
// does (PluginAudioProcessorEditorTransportPress.cpp) and how the row mirrors the processor
// (the "Project" tab's buttons report to the same listener).
#include "editor/PluginAudioProcessorEditor.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/look/ButtonFocus.h"
#include "workspace/look/SharedConstants.h"

namespace Ui
{
void PluginAudioProcessorEditor::setUpTransport()
{
    const char* texts[numTransportButtons] = { instrument ? "Play" : "Start", "Stop", instrument ? "Cycle" : "Bypass",
                                               "Record", "Edit C++" };
    const bool toggles[numTransportButtons] = { true, false, true, true, true };

    for (int slot = 0; slot < numTransportButtons; ++slot)
    {
        auto& button = transport[slot];
        button.setButtonText (texts[slot]);
        // A transport button acts once, when it goes down: its click comes with the mouse's
        // press (a key or an accessibility action clicks it too), and the release adds
        // nothing. The press sets what the button shows; a click toggling it as well would
        // undo that.
        button.setTriggeredOnMouseDown (true);
        button.setClickingTogglesState (false);
        button.setToggleable (toggles[slot]);
        button.setToggleState (false, juce::dontSendNotification);
        button.getProperties().set (LookAndFeel_UI2::toolButtonProperty, true);
        button.setLookAndFeel (&lookMain);
        button.addListener (this);
        Code::ButtonFocus::leaveKeyboardFocus (button);
        addAndMakeVisible (button);
    }

    auto connect = [] (juce::Button& button, bool left, bool right) {
        button.setConnectedEdges ((left ? juce::Button::ConnectedOnLeft : 0)
                                  | (right ? juce::Button::ConnectedOnRight : 0));
    };
    connect (transport[startButton], ! soundMode, true);
    connect (transport[stopButton], true, instrument);
    connect (transport[bypassButton], instrument, instrument);
    connect (transport[recordButton], instrument, false);

    LookAndFeel_UI2::setButtonOnColour (transport[recordButton], juce::Colour (255, 128, 128));
    LookAndFeel_UI2::setButtonOnColour (transport[editButton], Code::Colours::accent);
    transport[bypassButton].setVisible (! soundMode);
}

void PluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    for (int slot = 0; slot < numTransportButtons; ++slot)
    {
        if (button == &transport[slot])
        {
            juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
            pressTransport ((TransportButton) slot);
            if (safe != nullptr)
                refocusKeyboard();
            return;
        }
    }

    if (button == &settings->addButton)
        showMenu (makeProjectMenu(), *button, &PluginAudioProcessorEditor::projectMenuChosen);
    else if (button == &settings->moreButton)
        showMenu (makeMoreMenu(), *button, &PluginAudioProcessorEditor::moreMenuChosen);
    else if (button == &settings->aboutButton)
        showAbout();
    else if (button == &settings->copyButton)
        copySettings();

    refocusKeyboard();
}

void PluginAudioProcessorEditor::buttonStateChanged (juce::Button*) { refocusKeyboard(); }

void PluginAudioProcessorEditor::transportStateChanged (bool playing)
{
    // While "Plot" measures, the start button shows the measurement, not the source.
    if (! playing && impulseFile == juce::File())
        transport[startButton].setToggleState (false, juce::dontSendNotification);
}

void PluginAudioProcessorEditor::mirrorTransport()
{
    const auto show = [this] (TransportButton slot, bool on) {
        transport[slot].setToggleState (on, juce::dontSendNotification);
    };
    show (recordButton, recordingFile != juce::File());

    if (instrument)
    {
        show (startButton, processor.transportPlaying.load());
        show (bypassButton, processor.songCycle.load());
    }
    else if (soundMode)
    {
        // With a live session the live sound's running state, which no session has yet.
        show (startButton, workspace->getLiveSession() == nullptr && processor.transportPlaying.load());
    }
    else
    {
        show (startButton, impulseFile != juce::File() || processor.isTestSourcePlaying());
        show (bypassButton, processor.isBypassed());
    }
}

void PluginAudioProcessorEditor::layOutTransport (int top)
{
    const int y = top + 45;
    auto place = [y] (juce::Component& c, int x, int width) { c.setBounds (x, y, width, 20); };

    if (instrument)
    {
        place (sourceBox, 15, 168);
        place (transport[startButton], 182, 52);
        place (transport[stopButton], 233, 52);
        place (transport[bypassButton], 284, 52);
        place (transport[recordButton], 333, 52);
        songSlider.setBounds (13, top + 28, 374, 15);
    }
    else if (soundMode)
    {
        place (sourceBox, 55, 181);
        place (transport[startButton], 239, 47);
        place (transport[stopButton], 285, 47);
        place (transport[recordButton], 335, 52);
        transport[bypassButton].setVisible (false);
    }
    else
    {
        place (transport[bypassButton], 15, 52);
        place (sourceBox, 70, 170);
        place (transport[startButton], 239, 47);
        place (transport[stopButton], 285, 47);
        place (transport[recordButton], 335, 52);
    }
}

} // namespace Ui
