#include "platform/SharedEvent.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
namespace
{
static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free,
               "a word shared with another process must not need a lock of this process");

// Tells the processor this is a wait loop (it saves power and the other hyper-thread
// runs faster).
inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

long futex (std::uint32_t* word, int operation, std::uint32_t value, const timespec* timeout) noexcept
{
    return ::syscall (SYS_futex, word, operation, value, timeout, nullptr, 0);
}
} // namespace

std::uint32_t SharedEvent::value() const noexcept
{
    return std::atomic_ref<std::uint32_t> (*word).load (std::memory_order_acquire);
}

void SharedEvent::publish (std::uint32_t newValue) noexcept
{
    std::atomic_ref<std::uint32_t> (*word).store (newValue, std::memory_order_release);
    futex (word, FUTEX_WAKE, INT_MAX, nullptr);
}

bool SharedEvent::sleepWhile (std::uint32_t current, Clock::time_point deadline) const noexcept
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return false;

    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds> (left).count();
    const timespec timeout { (time_t) (nanoseconds / 1'000'000'000), (long) (nanoseconds % 1'000'000'000) };

    // The kernel compares the word with `current` before it sleeps, so a publish that lands
    // between our read and this call is not missed (it returns EAGAIN). Time-outs, signals
    // and spurious wake-ups all come back to the caller's loop, which looks at the word
    // and the clock again.
    futex (word, FUTEX_WAIT, current, &timeout);
    return true;
}

bool SharedEvent::waitUntilEquals (std::uint32_t expected, Clock::time_point deadline,
                                   Clock::duration spin) const noexcept
{
    if (spin > Clock::duration::zero())
    {
        const auto spinEnd = std::min (Clock::now() + spin, deadline);
        do
        {
            if (value() == expected)
                return true;

            for (int i = 0; i < 16; ++i)
                pause();
        } while (Clock::now() < spinEnd);
    }

    for (;;)
    {
        const auto current = value();
        if (current == expected)
            return true;

        if (! sleepWhile (current, deadline))
            return false;
    }
}

std::optional<std::uint32_t> SharedEvent::waitUntilDiffers (std::uint32_t seen,
                                                            Clock::time_point deadline) const noexcept
{
    for (;;)
    {
        const auto current = value();
        if (current != seen)
            return current;

        if (! sleepWhile (current, deadline))
            return std::nullopt;
    }
}
} // namespace Platform
