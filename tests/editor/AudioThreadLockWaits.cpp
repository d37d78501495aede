#include "AudioThreadLockWaits.h"

#include "platform/Symboliser.h"
#include "support/Sanitizers.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#define VEMRA_COUNT_LOCK_WAITS (! VEMRA_TEST_THREAD_SANITIZER)

namespace
{
constexpr int recordedWaits = 16;
constexpr int recordedFrames = 16;

// Plain storage, written by the waiting thread itself: the recording must neither allocate
// nor lock, since it runs inside the lock function.
struct RecordedWait
{
    void* frames[recordedFrames] {};
    std::atomic<int> frameCount { 0 };
};

std::atomic<std::uint64_t> waits { 0 };
RecordedWait firstWaits[recordedWaits];
thread_local bool isAudioThread = false;
thread_local std::int64_t recordingNs = 0;

std::int64_t monotonicNs() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

// Not inlined, so the stack it records always starts with it and the lock function.
[[maybe_unused]] __attribute__ ((noinline)) void noteWait()
{
    const auto index = waits.fetch_add (1);
    if (index >= (std::uint64_t) recordedWaits)
        return;

    const auto start = monotonicNs();
    auto& wait = firstWaits[index];
    wait.frameCount.store (::backtrace (wait.frames, recordedFrames));
    recordingNs += monotonicNs() - start;
}
} // namespace

#if VEMRA_COUNT_LOCK_WAITS
using LockFunction = int (*) (pthread_mutex_t*);

namespace
{
std::atomic<LockFunction> libraryLock { nullptr };

LockFunction theLibrarysLock()
{
    auto function = libraryLock.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // The loader's own locks do not come through here, so looking it up cannot recurse.
        function = reinterpret_cast<LockFunction> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        libraryLock.store (function, std::memory_order_release);
    }
    return function;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Whatever the mutex's kind, trying it answers EBUSY exactly when locking would wait
    // (or, for one the caller holds that is not recursive, fail or deadlock as it would).
    const int tried = ::pthread_mutex_trylock (mutex);
    if (tried != EBUSY)
        return tried;

    if (isAudioThread)
        noteWait();

    return theLibrarysLock() (mutex);
}
#endif

bool AudioThreadLockWaits::isCounting() noexcept { return VEMRA_COUNT_LOCK_WAITS != 0; }

void AudioThreadLockWaits::markThisThreadAsAudioThread()
{
    // The first stack walk loads the unwinder; done here, a recorded wait never does it.
    void* frames[2];
    ::backtrace (frames, 2);
    isAudioThread = true;
}

std::int64_t AudioThreadLockWaits::recordingNsOfThisThread() noexcept { return recordingNs; }

std::uint64_t AudioThreadLockWaits::count() noexcept { return waits.load(); }

void AudioThreadLockWaits::reset() noexcept
{
    for (auto& wait : firstWaits)
        wait.frameCount.store (0);
    waits.store (0);
}

std::vector<std::string> AudioThreadLockWaits::describeFirstWaits()
{
    // The same code often waits again and again: each call stack is described once, with
    // how many of the recorded waits it made.
    std::vector<std::pair<std::vector<void*>, int>> stacks;
    const auto recorded = std::min<std::uint64_t> (waits.load(), recordedWaits);
    for (std::uint64_t i = 0; i < recorded; ++i)
    {
        const auto& wait = firstWaits[i];
        // Frame 0 is noteWait, 1 this file's lock function.
        std::vector<void*> frames;
        for (int frame = 2; frame < wait.frameCount.load(); ++frame)
            frames.push_back (wait.frames[frame]);

        auto same = std::find_if (stacks.begin(), stacks.end(),
                                  [&] (const auto& seen) { return seen.first == frames; });
        if (same != stacks.end())
            ++same->second;
        else
            stacks.emplace_back (frames, 1);
    }

    std::vector<std::string> lines;
    for (const auto& [frames, times] : stacks)
    {
        lines.push_back (std::to_string (times) + " of the first " + std::to_string (recorded) + " waits here:");
        for (auto* frame : frames)
        {
            const auto location = Platform::Symboliser::describe (reinterpret_cast<std::uintptr_t> (frame));
            char address[32];
            std::snprintf (address, sizeof (address), "0x%llx", (unsigned long long) location.moduleAddress);
            lines.push_back ("  " + std::string (address) + ": "
                             + (location.function.empty() ? std::string ("?") : location.function) + " in "
                             + location.moduleFile);
        }
    }
    return lines;
}
