/*
 * Carries notes both ways between the on-screen keyboard and the audio MIDI: played holds keyboard
 * presses for exchange to add at sample 0, and heard holds the block's host notes for
 * showHostNotes to show. While showing is set, the keyboard's own callbacks are not queued, so
 * shown host notes never echo back as played ones.
 */
#include "engine/sources/KeyboardBridge.h"

namespace Engine
{
KeyboardBridge::KeyboardBridge (juce::MidiKeyboardState& keyboardToUse) : keyboard (keyboardToUse)
{
    keyboard.addListener (this);
}

KeyboardBridge::~KeyboardBridge() { keyboard.removeListener (this); }

void KeyboardBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int number, float velocity)
{
    if (! showing)
        played.push ({ channel, number, juce::jmax (velocity, 1.0f / 127.0f) });
}

void KeyboardBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int number, float)
{
    if (! showing)
        played.push ({ channel, number, 0.0f });
}

void KeyboardBridge::exchange (juce::MidiBuffer& midi, int numSamples) noexcept
{
    for (const auto event : midi)
    {
        if (event.samplePosition >= numSamples)
            break;

        const auto message = event.getMessage();
        if (message.isNoteOn())
            heard.push ({ message.getChannel(), message.getNoteNumber(), message.getFloatVelocity() });
        else if (message.isNoteOff())
            heard.push ({ message.getChannel(), message.getNoteNumber(), 0.0f });
    }

    Note note;
    // Added only after the loop, so these notes are not copied into heard.
    while (played.pop (note))
        midi.addEvent (note.velocity > 0.0f ? juce::MidiMessage::noteOn (note.channel, note.number, note.velocity)
                                            : juce::MidiMessage::noteOff (note.channel, note.number),
                       0);
}

void KeyboardBridge::showHostNotes()
{
    const juce::ScopedValueSetter<bool> telling (showing, true);

    Note note;
    while (heard.pop (note))
    {
        if (note.velocity > 0.0f)
            keyboard.noteOn (note.channel, note.number, note.velocity);
        else
            keyboard.noteOff (note.channel, note.number, 0.0f);
    }
}

void KeyboardBridge::reset()
{
    played.clear();
    heard.clear();
    // Set after the clears, so any callbacks from the reset stay out of played.
    const juce::ScopedValueSetter<bool> telling (showing, true);
    keyboard.reset();
}
} // namespace Engine
