// A lock for one process whose uncontended take and give back stay in user space: one
// atomic instruction each, no system call. Only a thread that finds the lock held sleeps
// in the kernel (a private futex), and only then does giving the lock back wake anyone.
// The audio thread takes it with tryLock, which never sleeps.
//
// Not re-entrant, not fair, and not tied to a thread: any thread may unlock what another
// locked, as with a one-count semaphore.
#pragma once

#include <atomic>
#include <cstdint>

namespace Platform
{
class FutexLock
{
public:
    FutexLock() = default;
    FutexLock (const FutexLock&) = delete;
    FutexLock& operator= (const FutexLock&) = delete;

    /** Takes the lock when it is free; never waits. */
    bool tryLock() noexcept
    {
        std::uint32_t expected = unlocked;
        return word.compare_exchange_strong (expected, locked, std::memory_order_acquire, std::memory_order_relaxed);
    }

    /** Takes the lock, sleeping while another holds it: without limit for a negative time,
        otherwise for at most that many milliseconds. True when taken. */
    bool lock (int milliseconds = -1) noexcept;

    /** Gives the lock back and wakes one sleeper, if any sleeps. */
    void unlock() noexcept
    {
        if (word.exchange (unlocked, std::memory_order_release) == lockedWithSleepers)
            wakeOne();
    }

    /** Whether someone holds it at this moment (for tests and assertions). */
    bool isLocked() const noexcept { return word.load (std::memory_order_relaxed) != unlocked; }

private:
    enum : std::uint32_t
    {
        unlocked = 0,
        locked = 1,
        lockedWithSleepers = 2
    };

    void wakeOne() noexcept;

    std::atomic<std::uint32_t> word { unlocked };
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free && sizeof (std::atomic<std::uint32_t>) == 4,
                   "the futex word must be a plain 32-bit word");
};
} // namespace Platform
