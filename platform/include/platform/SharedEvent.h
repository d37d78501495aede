// An event between processes: a 32-bit word inside a shared mapping, changed with release
// stores and waited for with the kernel's futex (not its private form, which only works
// inside one process; std::atomic::wait has the same limit). Every wait ends by a
// deadline, so a peer that never answers cannot hold the waiter.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace Platform
{
class SharedEvent
{
public:
    using Clock = std::chrono::steady_clock;

    /** The event lives in `word`, which must be 4-byte aligned and stay mapped while this
        object is used; any number of processes may wrap the same word. */
    explicit SharedEvent (std::uint32_t& word) noexcept : word (&word) {}

    /** The word's value, read with acquire order. */
    std::uint32_t value() const noexcept;

    /** Stores the value with release order and wakes every waiter, in any process. */
    void publish (std::uint32_t newValue) noexcept;

    /** Waits until the word holds `expected`; returns false when the deadline passes first
        (at once when it has passed already). Spurious wake-ups and signals are absorbed.
        For up to `spin` (never past the deadline) it only watches the word, without a
        system call, before it sleeps in the kernel: an answer that comes that soon costs no
        wake-up. */
    bool waitUntilEquals (std::uint32_t expected, Clock::time_point deadline,
                          Clock::duration spin = Clock::duration::zero()) const noexcept;

    /** Waits until the word holds anything but `seen` and returns that value; returns
        nothing when the deadline passes first. */
    std::optional<std::uint32_t> waitUntilDiffers (std::uint32_t seen, Clock::time_point deadline) const noexcept;

private:
    /** Sleeps while the word still holds `current`, at most until the deadline; false when
        the deadline has passed. */
    bool sleepWhile (std::uint32_t current, Clock::time_point deadline) const noexcept;

    std::uint32_t* word;
};
} // namespace Platform
