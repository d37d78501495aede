#include "LivePendingControls.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int programSlot = LivePendingControls::slots;
constexpr std::uint64_t beingWritten = std::uint64_t (1) << 63; // above every stamp

std::uint64_t pack (float value, std::uint32_t schema) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return (std::uint64_t) schema << 32 | bits;
}

float valueOf (std::uint64_t entry) noexcept
{
    const auto bits = (std::uint32_t) entry;
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

void LivePendingControls::setControl (int index, float value, std::uint32_t schema) noexcept
{
    if (index >= 0 && index < slots)
        write (index, value, schema);
}

void LivePendingControls::setProgram (int index, std::uint32_t schema) noexcept
{
    write (programSlot, (float) index, schema);
}

void LivePendingControls::write (int index, float value, std::uint32_t schema) noexcept
{
    // The slot is marked as being written before its entry changes and stamped once it has:
    // a reader that saw the old stamp and then this entry finds the mark in its place and
    // leaves the slot to its next call, so an entry is never taken at another write's stamp.
    // The clock is raised with release, so a reader that has read it sees every stamp stored
    // before the raise.
    auto& slot = table[(std::size_t) index];
    const auto stamp = clock.fetch_add (1, std::memory_order_acq_rel) + 1;
    slot.stamp.store (stamp | beingWritten, std::memory_order_relaxed);
    slot.entry.store (pack (value, schema), std::memory_order_release);
    slot.stamp.store (stamp, std::memory_order_release);
}

int LivePendingControls::take (std::array<Taken, slots + 1>& taken) noexcept
{
    // Only stamps up to the clock read first are taken: a later one, stored while the slots
    // are read, may belong to a writer whose earlier stamp sits in a slot already passed, and
    // taken now it would come before that one.
    const auto bound = clock.load (std::memory_order_acquire);
    std::array<std::uint64_t, slots + 1> stamps {};
    int count = 0;
    for (int i = 0; i <= slots; ++i)
    {
        auto& slot = table[(std::size_t) i];
        auto stamp = slot.stamp.load (std::memory_order_acquire);
        if (stamp == 0 || stamp > bound) // empty, being written, or written after the clock was read
            continue;

        const auto entry = slot.entry.load (std::memory_order_acquire);
        if (! slot.stamp.compare_exchange_strong (stamp, 0, std::memory_order_relaxed))
            continue; // written again meanwhile: taken next time

        stamps[(std::size_t) count] = stamp;
        taken[(std::size_t) count] = { i == programSlot ? -2 : i, valueOf (entry), (std::uint32_t) (entry >> 32) };
        ++count;
    }

    // Oldest first: a program chosen after a value was set must come after it.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && stamps[(std::size_t) j - 1] > stamps[(std::size_t) j]; --j)
        {
            std::swap (stamps[(std::size_t) j - 1], stamps[(std::size_t) j]);
            std::swap (taken[(std::size_t) j - 1], taken[(std::size_t) j]);
        }
    return count;
}
