// Carries notes between the window's on-screen keyboard and the block path without a lock
// between them. JUCE's keyboard state guards its notes with a lock that the window holds
// while a key is played; a block that injected the keyboard's notes through it could wait
// for the window. Here the keyboard's notes go to the block through a lock-free queue, and
// the host's notes come back the same way for the keyboard to show.
#pragma once

#include "engine/feed/BoundedQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Engine
{
class KeyboardBridge : private juce::MidiKeyboardState::Listener
{
public:
    explicit KeyboardBridge (juce::MidiKeyboardState& keyboard);
    ~KeyboardBridge() override;

    /** Audio thread: adds the notes played on the keyboard since the last block at the start
        of the block, and passes the host's own notes of the block on for the keyboard to
        show. A note that finds its queue full is dropped. */
    void exchange (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Message thread: shows the host's notes that blocks passed on. */
    void showHostNotes();

    /** Message thread: forgets the notes in flight and releases every key. */
    void reset();

private:
    struct Note
    {
        int channel = 1;
        int number = 0;
        float velocity = 0.0f; // 0 releases the key
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int number, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int number, float velocity) override;

    juce::MidiKeyboardState& keyboard;
    BoundedQueue<Note, 1024> played; // keyboard to block
    BoundedQueue<Note, 1024> heard;  // block to keyboard
    bool showing = false;            // message thread: the keyboard is being told the host's notes
};
} // namespace Engine
