#include "LivePendingControls.h"

#include <algorithm>

namespace
{
constexpr int programSlot = LivePendingControls::slots;
} // namespace

void LivePendingControls::setControl (int index, float value, std::uint32_t schema) noexcept
{
    if (index < 0 || index >= slots)
        return;

    // The stamp goes last: a reader that sees it sees this value, or a newer one whose own
    // stamp follows and makes it taken once more.
    auto& slot = table[(std::size_t) index];
    slot.value.store (value, std::memory_order_relaxed);
    slot.schema.store (schema, std::memory_order_relaxed);
    slot.stamp.store (clock.fetch_add (1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

void LivePendingControls::setProgram (int index, std::uint32_t schema) noexcept
{
    auto& slot = table[(std::size_t) programSlot];
    slot.value.store ((float) index, std::memory_order_relaxed);
    slot.schema.store (schema, std::memory_order_relaxed);
    slot.stamp.store (clock.fetch_add (1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

int LivePendingControls::take (std::array<Taken, slots + 1>& taken) noexcept
{
    std::array<std::uint64_t, slots + 1> stamps {};
    int count = 0;
    for (int i = 0; i <= slots; ++i)
    {
        auto& slot = table[(std::size_t) i];
        const auto stamp = slot.stamp.exchange (0, std::memory_order_acquire);
        if (stamp == 0)
            continue;

        stamps[(std::size_t) count] = stamp;
        taken[(std::size_t) count] = { i == programSlot ? -2 : i, slot.value.load (std::memory_order_relaxed),
                                       slot.schema.load (std::memory_order_relaxed) };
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
