// The named locks of the build tool: one per shared cache entry, which concurrent builds of
// every tool process wait for, and one per target sound, which keeps two processes from
// changing the same sound's files at once. Both are dropped by the kernel when their holder
// dies, so a killed tool never leaves a lock behind.
#pragma once

#include "platform/NamedLock.h"

#include <juce_core/juce_core.h>

#include <filesystem>

namespace Tarpo
{
/** Waits without limit for the lock "Vemra.Tarpo.Cache." + SHA-256 hex of the entry's full
    path (UTF-8), kept in the cache root's "locks" folder: every process that shares a cache
    meets there, whatever its environment. Raises "Could not lock Tarpo cache entry" when the
    lock cannot be taken. */
Platform::NamedLock lockCacheEntry (const juce::File& cacheRoot, const juce::File& entry);

/** Takes the lock "Vemra.Tarpo.Files." + soundPathHash of the target's full path, in the
    user's lock folder below lockBase, waiting at most waitMilliseconds (0: not at all).
    Raises "Another process is updating this sound" when another holder keeps it and "Could
    not lock this sound: " and the reason when it cannot be taken. */
Platform::NamedLock lockTargetFiles (const juce::File& target, const std::filesystem::path& lockBase = "/tmp",
                                     int waitMilliseconds = 0);

/** The signed decimal text of h = h * 101 + c over the Unicode code points of the path with
    its ASCII letters in lower case (the same in every locale), from 0, wrapping at 64 bits. */
juce::String soundPathHash (const juce::String& path);
} // namespace Tarpo
