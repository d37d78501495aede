// The text waiting for the code panel's console: the audio thread appends what the
// mini-plugin printed, the message thread takes it out on each tick of the panel. The
// storage is reserved up front, so appending never allocates.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vemra
{
struct Console;
}

class ConsoleQueue
{
public:
    /** Appends stop once this many characters are pending. */
    static constexpr int pendingLimit = 10000;

    ConsoleQueue();

    /** Any thread but the audio thread: appends text (cut to what the storage holds) unless
        pendingLimit or more characters are pending; returns whether it appended. */
    bool write (const char* text);

    /** Audio thread: drains the console into the queue, or discards its text when
        pendingLimit or more characters are pending. Returns false and leaves the console
        untouched when the queue is busy with another thread (the text goes next time). */
    bool tryDrain (vemra::Console& console);

    /** Message thread: takes out all pending text, leaving the queue empty. */
    juce::String take();

    /** The number of characters pending. */
    int getNumPending() const noexcept { return pending.load(); }

private:
    juce::SpinLock lock; // held only to copy text
    juce::HeapBlock<char> storage;
    juce::HeapBlock<char> discarded;
    std::atomic<int> pending { 0 };
};
