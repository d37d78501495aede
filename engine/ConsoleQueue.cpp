/*
 * Collects console text from several threads into one buffer reserved up front and hands it to the
 * message thread as a string. A spin lock guards each copy, and the atomic pending count can be
 * read without it to refuse appends early.
 */
#include "engine/ConsoleQueue.h"

#include <vemra/console.h>

#include <cstring>

namespace
{
// A single append may start just below the limit and carry a whole console.
constexpr int storageSize = ConsoleQueue::pendingLimit - 1 + vemra::Console::capacity + 1;
} // namespace

ConsoleQueue::ConsoleQueue()
    : storage ((size_t) storageSize, true), discarded ((size_t) vemra::Console::capacity + 1, true)
{}

bool ConsoleQueue::write (const char* text)
{
    // This check runs without the lock. It is repeated under the lock because another writer may
    // have filled the queue in between.
    if (text == nullptr || pending.load() >= pendingLimit)
        return false;

    const juce::SpinLock::ScopedLockType hold (lock);
    const int held = pending.load();
    if (held >= pendingLimit)
        return false;

    // One byte is kept for the terminator. At the worst case (held 9999) the room is exactly one
    // console's capacity.
    const int room = storageSize - 1 - held;
    const int n = (int) strnlen (text, (size_t) room);
    std::memcpy (storage + held, text, (size_t) n);
    storage[held + n] = 0;
    pending.store (held + n);
    return true;
}

bool ConsoleQueue::tryDrain (vemra::Console& console)
{
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
        return false;

    const int held = pending.load();
    // Over the limit, the console is still drained into the scratch buffer so it empties rather
    // than filling up.
    if (held >= pendingLimit)
    {
        console.getText (discarded);
        return true;
    }

    pending.store (held + console.getText (storage + held));
    return true;
}

juce::String ConsoleQueue::take()
{
    const juce::SpinLock::ScopedLockType hold (lock);
    const int held = pending.load();
    auto text = juce::String::fromUTF8 (storage, held);
    storage[0] = 0;
    pending.store (0);
    return text;
}
