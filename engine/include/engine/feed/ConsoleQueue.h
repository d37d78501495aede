// The text waiting for the code panel's console: the audio thread appends what the
// mini-plugin printed, the message thread takes it out on each tick of the panel. The
// storage is reserved up front, so appending never allocates, and the lock is held only to
// copy text in or to swap the two buffers, so taking out a full queue never holds up the
// audio thread for longer than a pointer swap.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace vemra
{
struct Console;
}

namespace Engine
{
class ConsoleQueue
{
public:
    /** Appends stop once this many bytes are pending. */
    static constexpr int pendingLimit = 10000;

    ConsoleQueue();

    /** Any thread but the audio thread: appends text (cut to what the storage holds) unless
        pendingLimit or more bytes are pending; waits only while another thread copies or
        swaps. Returns whether it appended. */
    bool write (const char* text);

    /** Audio thread: write() that never waits. Text that finds the queue busy or full is
        dropped and its bytes counted. */
    bool tryWrite (const char* text) noexcept;

    /** Audio thread: drains the console into the queue, or discards its text (counted as
        dropped) when pendingLimit or more bytes are pending. Returns false and leaves the
        console untouched when the queue, or the console's lock, is busy with another
        thread (the text goes next time); it never waits for either. */
    bool tryDrain (vemra::Console& console) noexcept;

    /** Message thread: takes out all pending bytes, leaving the queue empty. The view stays
        valid until the next take; only one thread may take. */
    std::string_view takeBytes();

    /** Message thread: takeBytes() as text; bytes that are not UTF-8 become U+FFFD. */
    juce::String take();

    /** The number of bytes pending. */
    int getNumPending() const noexcept { return pending.load(); }

    /** Bytes dropped because the queue was full, or busy for the audio thread. */
    std::int64_t getNumDropped() const noexcept { return dropped.load(); }

private:
    bool append (const char* text, int length) noexcept;

    juce::SpinLock lock; // held only to copy text in or to swap the buffers
    juce::HeapBlock<char> buffers[2];
    int active = 0; // the buffer appends go to; the other one was taken last
    juce::HeapBlock<char> discarded;
    std::atomic<int> pending { 0 };
    std::atomic<std::int64_t> dropped { 0 };
};
} // namespace Engine
