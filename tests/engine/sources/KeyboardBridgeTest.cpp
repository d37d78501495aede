// Notes between the window's on-screen keyboard and the block path, which meet only through
// the bridge's lock-free queues.
#include "engine/sources/KeyboardBridge.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Copies each message out of the buffer in the order the buffer iterates it, so the test can check
// positions by index.
std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<juce::MidiMessage> messages;
    for (const auto event : midi)
        messages.push_back (event.getMessage());
    return messages;
}
} // namespace

TEST (KeyboardBridge, NotesPlayedOnTheKeyboardStartTheNextBlockAndTheHostsNotesAreShownWithoutComingBack)
{
    juce::MidiKeyboardState keyboard;
    Engine::KeyboardBridge bridge (keyboard);

    keyboard.noteOn (1, 60, 0.5f);
    keyboard.noteOff (1, 60, 0.0f);

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (2, 40, 0.8f), 10);
    // exchange runs on a thread of its own, as the block path would call it; joining before
    // reading the block means nothing else touches the buffer.
    std::thread audio ([&] { bridge.exchange (block, 64); });
    audio.join();

    const auto messages = messagesOf (block);
    // Two keyboard messages plus the host's one note: the note-off queued after the note-on
    // arrives too, and in that order.
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_TRUE (messages[0].isNoteOn() && messages[0].getNoteNumber() == 60) << "the keyboard's notes come first";
    EXPECT_TRUE (messages[1].isNoteOff() && messages[1].getNoteNumber() == 60);
    EXPECT_TRUE (messages[2].isNoteOn() && messages[2].getChannel() == 2) << "the host's note stays where it was";

    EXPECT_FALSE (keyboard.isNoteOn (2, 40)) << "shown only when the window asks";
    bridge.showHostNotes();
    EXPECT_TRUE (keyboard.isNoteOn (2, 40));

    juce::MidiBuffer next;
    bridge.exchange (next, 64);
    EXPECT_TRUE (next.isEmpty()) << "a note the keyboard shows for the host is not played back into the host's block";
}

TEST (KeyboardBridge, AResetForgetsTheNotesInFlightAndReleasesEveryKey)
{
    juce::MidiKeyboardState keyboard;
    Engine::KeyboardBridge bridge (keyboard);

    // A key held on the keyboard before the reset; after it, neither the keyboard state nor the
    // next block may still carry it.
    keyboard.noteOn (1, 64, 1.0f);
    bridge.reset();
    EXPECT_FALSE (keyboard.isNoteOn (1, 64));

    juce::MidiBuffer block;
    bridge.exchange (block, 64);
    EXPECT_TRUE (block.isEmpty());
}
