#include "platform/FutexLock.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
namespace
{
std::uint32_t* address (std::atomic<std::uint32_t>& word) noexcept { return reinterpret_cast<std::uint32_t*> (&word); }

timespec deadlineAfter (int milliseconds) noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    long long nanoseconds = (long long) now.tv_nsec + (long long) milliseconds % 1000 * 1'000'000;
    timespec deadline { now.tv_sec + milliseconds / 1000 + (time_t) (nanoseconds / 1'000'000'000),
                        (long) (nanoseconds % 1'000'000'000) };
    return deadline;
}
} // namespace

bool FutexLock::lock (int milliseconds) noexcept
{
    if (tryLock())
        return true;

    timespec deadline {};
    if (milliseconds >= 0)
        deadline = deadlineAfter (milliseconds);

    // From here on the word says a sleeper may be waiting, so whoever unlocks wakes one;
    // taking the lock by exchanging in that value keeps the mark for sleepers still behind us.
    while (word.exchange (lockedWithSleepers, std::memory_order_acquire) != unlocked)
    {
        // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock, so wake-ups
        // that are not ours do not stretch the wait.
        const long result = ::syscall (SYS_futex, address (word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
                                       (std::uint32_t) lockedWithSleepers, milliseconds >= 0 ? &deadline : nullptr,
                                       nullptr, FUTEX_BITSET_MATCH_ANY);

        if (result != 0 && errno == ETIMEDOUT)
        {
            // One last try, keeping the mark (other sleepers may be behind us): the holder
            // may have let go just now. A mark left behind by a wait that gave up only
            // costs the next unlock one wake-up call.
            return word.exchange (lockedWithSleepers, std::memory_order_acquire) == unlocked;
        }
    }

    return true;
}

void FutexLock::wakeOne() noexcept
{
    ::syscall (SYS_futex, address (word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}
} // namespace Platform
