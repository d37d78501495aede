// Waiting on several 32-bit words at once, each possibly shared with other processes: the
// kernel's futex_waitv (Linux 5.16 on). One sleeping thread can so watch many peers, each
// of which wakes its own word, and a wake of any of them ends the wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Platform
{
/** A word to wait on while it holds `expected`. */
struct WatchedWord
{
    const std::atomic<std::uint32_t>* word = nullptr;
    std::uint32_t expected = 0;
};

enum class WaitOnAnyResult
{
    woken,       // a word was woken, or held something other than expected when the wait began
    timedOut,    // the time passed, or a signal ended the wait
    unsupported, // the kernel has no futex_waitv, or more words than it takes at once: nobody waited
};

/** The most words one wait takes (the kernel's own limit). */
constexpr std::size_t maximumWatchedWords = 128;

/** Sleeps until one of the words is woken (by a FUTEX_WAKE on its address, without the
    private flag, from any process that maps it) or held something other than its expected
    value when the wait began, at most `nanoseconds`. No words: nothing to wait for, the
    time passes anyway. */
WaitOnAnyResult waitOnAny (const WatchedWord* words, std::size_t count, std::int64_t nanoseconds) noexcept;
} // namespace Platform
