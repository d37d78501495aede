#include "engine/feed/ConsoleQueue.h"

#include "records/Utf8Cut.h"

#include <vemra/console.h>

#include <cstring>

namespace Engine
{
namespace
{
// A single append may start just below the limit and carry a whole console.
constexpr int storageSize = ConsoleQueue::pendingLimit - 1 + vemra::Console::capacity + 1;
} // namespace

ConsoleQueue::ConsoleQueue() : discarded ((size_t) vemra::Console::capacity + 1, true)
{
    for (auto& buffer : buffers)
        buffer.calloc ((size_t) storageSize);
}

bool ConsoleQueue::append (const char* text, int length) noexcept
{
    const int held = pending.load();
    if (held >= pendingLimit)
    {
        dropped += length;
        return false;
    }

    const int n = juce::jmin (length, storageSize - 1 - held);
    char* storage = buffers[active];
    std::memcpy (storage + held, text, (size_t) n);
    storage[held + n] = 0;
    pending.store (held + n);
    dropped += length - n;
    return true;
}

bool ConsoleQueue::write (const char* text)
{
    if (text == nullptr)
        return false;

    const int length = (int) strnlen (text, (size_t) storageSize);
    if (pending.load() >= pendingLimit)
    {
        dropped += length;
        return false;
    }

    const juce::SpinLock::ScopedLockType hold (lock);
    return append (text, length);
}

bool ConsoleQueue::tryWrite (const char* text) noexcept
{
    if (text == nullptr)
        return false;

    const int length = (int) strnlen (text, (size_t) storageSize);
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
    {
        dropped += length;
        return false;
    }

    return append (text, length);
}

bool ConsoleQueue::tryDrain (vemra::Console& console) noexcept
{
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
        return false;

    // The console's own lock is only tried as well: a thread printing into it meanwhile
    // leaves its text for the next block.
    const int held = pending.load();
    if (held >= pendingLimit)
    {
        const int discardedCount = console.tryGetText (discarded);
        if (discardedCount < 0)
            return false;
        dropped += discardedCount;
        return true;
    }

    const int drained = console.tryGetText (buffers[active] + held);
    if (drained < 0)
        return false;
    pending.store (held + drained);
    return true;
}

std::string_view ConsoleQueue::takeBytes()
{
    int taken = 0;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        taken = pending.load();
        active = 1 - active;
        buffers[active][0] = 0;
        pending.store (0);
    }

    // Writers now fill the other buffer; this one is ours until the next take swaps back.
    return { buffers[1 - active].get(), (size_t) taken };
}

juce::String ConsoleQueue::take() { return MiniPlugin::Utf8Cut::toString (takeBytes()); }
} // namespace Engine
