// Counts the times a test's audio thread waited on a lock. pthread_mutex_lock is defined in
// this test program and exported, and a definition in the executable comes first in every
// symbol lookup, so each call in the process reaches it: JUCE's critical sections, the C++
// library's mutexes, and those of the plug-ins the program loads with dlopen. It tries the
// mutex first; only a mutex that another thread holds makes the caller wait, and that wait
// is counted (with the calling code) when the caller is marked as the audio thread.
//
// ThreadSanitizer intercepts the same function, so a ThreadSanitizer build defines none and
// counts nothing (isCounting() answers false); its own reports cover the locks then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AudioThreadLockWaits
{
public:
    /** False where the program does not intercept the lock (under ThreadSanitizer). */
    static bool isCounting() noexcept;

    /** Marks the calling thread as the one whose waits count; call it on that thread before
        its first block. */
    static void markThisThreadAsAudioThread();

    /** The time the calling thread spent recording its waits' call stacks (a stack walk
        reads the modules' unwind tables), for a caller that times its own work. */
    static std::int64_t recordingNsOfThisThread() noexcept;

    /** The waits of marked threads since the last reset. */
    static std::uint64_t count() noexcept;

    /** Forgets the waits counted so far. */
    static void reset() noexcept;

    /** The code that waited, for the first few waits: each call stack once, with how many
        of them it made, one line per frame as address within its module, function and module
        (read from the modules' files). */
    static std::vector<std::string> describeFirstWaits();
};
