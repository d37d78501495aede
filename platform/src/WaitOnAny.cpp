#include "platform/WaitOnAny.h"

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// The kernel's interface, written out here: older system headers lack both.
constexpr long futexWaitvCall = 449;
constexpr std::uint32_t futexSize32 = 2; // FUTEX2_SIZE_U32, without FUTEX2_PRIVATE: shared words

struct FutexWaitv
{
    std::uint64_t val;
    std::uint64_t uaddr;
    std::uint32_t flags;
    std::uint32_t reserved;
};
static_assert (sizeof (FutexWaitv) == 24, "struct futex_waitv");

std::atomic<bool> missing { false };

timespec deadlineAfter (std::int64_t nanoseconds) noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    const std::int64_t total = (std::int64_t) now.tv_nsec + nanoseconds % 1'000'000'000;
    return { now.tv_sec + (time_t) (nanoseconds / 1'000'000'000) + (time_t) (total / 1'000'000'000),
             (long) (total % 1'000'000'000) };
}

void sleepFor (std::int64_t nanoseconds) noexcept
{
    const timespec deadline = deadlineAfter (nanoseconds);
    while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {}
}
} // namespace

WaitOnAnyResult waitOnAny (const WatchedWord* words, std::size_t count, std::int64_t nanoseconds) noexcept
{
    if (count > maximumWatchedWords || missing.load (std::memory_order_relaxed))
        return WaitOnAnyResult::unsupported;
    if (nanoseconds <= 0)
        return WaitOnAnyResult::timedOut;
    if (count == 0)
    {
        sleepFor (nanoseconds);
        return WaitOnAnyResult::timedOut;
    }

    FutexWaitv waiters[maximumWatchedWords];
    for (std::size_t i = 0; i < count; ++i)
        waiters[i] = { words[i].expected, (std::uint64_t) reinterpret_cast<std::uintptr_t> (words[i].word), futexSize32,
                       0 };

    // An absolute time on the monotonic clock: futex_waitv takes no relative one.
    const timespec deadline = deadlineAfter (nanoseconds);
    if (::syscall (futexWaitvCall, waiters, (unsigned) count, 0u, &deadline, CLOCK_MONOTONIC) >= 0)
        return WaitOnAnyResult::woken;

    switch (errno)
    {
        case EAGAIN: return WaitOnAnyResult::woken; // a word changed before the wait began
        case ENOSYS: missing.store (true, std::memory_order_relaxed); return WaitOnAnyResult::unsupported;
        case ETIMEDOUT:
        case EINTR: return WaitOnAnyResult::timedOut;
        // A word the kernel refused (EFAULT, EINVAL): the caller must not spin on it.
        default: return WaitOnAnyResult::unsupported;
    }
}
} // namespace Platform
