// The console a sound prints into (debug.print): a fixed text of up to 16,384 characters that
// the plug-in drains after each process call. The plug-in reaches a mini-plugin's console by
// address (or in the debugger's shared block) and runs these same functions on it, compiled
// into itself, so the layout is fixed (see the assertions at the end) and every length read
// from the record is clamped to the text field before use.
//
// Appends and drains take the console lock, one per module (the plug-in's audio thread only
// tries it, through tryGetText). A module drains another module's console under its own
// lock, so it does so only while that module is not running (right after a process call on
// the same thread, or while loading it).
#pragma once

#include "array.h"
#include "config.h"
#include "lock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vemra
{
struct Console
{
    static constexpr int capacity = 16384;

    Text<capacity> string;   // the text, always terminated
    std::int32_t length = 0; // characters held, 0 to capacity

    /** The text most recently appended on the calling thread (by +=). */
    static inline THREAD_LOCAL Text<capacity> last {};

    /** The console lock of this module. */
    static inline internal::Lock lock;

    //==============================================================================
    /** Replaces the text by at most capacity characters of text (null empties it). */
    Console& operator= (const char* text)
    {
        const internal::ScopedLock hold (lock);
        string = text;
        storeLength (lengthOf (string.string, capacity));
        return *this;
    }

    /** Replaces the text by the other console's (at most capacity characters of it). */
    Console& operator= (const Console& other)
    {
        const internal::ScopedLock hold (lock);
        string = other.string.string;
        storeLength (lengthOf (string.string, capacity));
        return *this;
    }

    /** Appends as much of text as fits (n = min(room, its length) characters) and makes
        those n characters the calling thread's Console::last. */
    Console& operator+= (const char* text)
    {
        const internal::ScopedLock hold (lock);
        append (text);
        return *this;
    }

    /** Appends text as += does, but only while the console holds fewer than limit
        characters; returns whether it did. */
    bool appendWhileShorterThan (int limit, const char* text)
    {
        const internal::ScopedLock hold (lock);
        if (heldLength() >= limit)
            return false;
        append (text);
        return true;
    }

    /** Empties the text (without the lock: the owner clears it while nothing appends). */
    void clear()
    {
        storeLength (0);
        string.string[0] = 0;
    }

    /** True when the console holds text (read without the lock). */
    bool hasText() const { return loadLength() != 0; }

    /** The number of characters held, clamped to the text field (read without the lock). */
    int size() const { return clampLength (loadLength()); }

    /** Drains the console: copies the characters it holds and a terminator into
        destination, which must have room for capacity + 1 characters, empties the console
        and returns the number of characters copied. */
    int getText (char* destination)
    {
        const internal::ScopedLock hold (lock);
        return moveTextTo (destination);
    }

    /** Drains the console as getText does, but only when the console lock is free at once:
        returns -1 and leaves the console and destination untouched when another thread
        holds it. For a caller that must never wait (the audio thread). */
    int tryGetText (char* destination)
    {
        const internal::ScopedTryLock hold (lock);
        return hold.owns_lock() ? moveTextTo (destination) : -1;
    }

private:
    static int clampLength (std::int32_t n) { return n < 0 ? 0 : n > capacity ? capacity : n; }

    /** Characters of text before its terminator, counting at most limit. */
    static int lengthOf (const char* text, int limit)
    {
        int n = 0;
        if (text != nullptr)
            while (n < limit && text[n] != 0)
                ++n;
        return n;
    }

    // The length is read without the lock by hasText() and the print limits, so it is
    // accessed atomically (with no ordering: the text itself is read under the lock).
    std::int32_t loadLength() const { return __atomic_load_n (&length, __ATOMIC_RELAXED); }
    void storeLength (std::int32_t n) { __atomic_store_n (&length, n, __ATOMIC_RELAXED); }
    int heldLength() const { return clampLength (loadLength()); }

    int moveTextTo (char* destination)
    {
        const int n = heldLength();
        std::memcpy (destination, string.string, static_cast<std::size_t> (n));
        destination[n] = 0;
        clear();
        return n;
    }

    void append (const char* text)
    {
        const int held = heldLength();
        const int n = lengthOf (text, capacity - held);

        if (n > 0)
            std::memcpy (string.string + held, text, static_cast<std::size_t> (n));
        string.string[held + n] = 0;
        storeLength (held + n);

        if (n > 0)
            std::memcpy (last.string, text, static_cast<std::size_t> (n));
        last.string[n] = 0;
    }
};

namespace internal
{
static_assert (std::is_standard_layout_v<Console> && sizeof (Console) == 16392,
               "vemra::Console must be 16,392 bytes: 16,385 text bytes, 3 padding bytes, an i32 length");
static_assert (offsetof (Console, string) == 0 && sizeof (Console::string) == 16385, "console text at 0");
static_assert (offsetof (Console, length) == 16388 && sizeof (Console::length) == 4, "console length at 16,388");
} // namespace internal
} // namespace vemra
