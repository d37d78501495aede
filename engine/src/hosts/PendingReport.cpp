#include "engine/hosts/PendingReport.h"

namespace Engine
{
bool PendingReport::post (const Entry& entry) noexcept
{
    // Claiming the record (writing) keeps a taker and any other poster out while it is filled.
    int expected = empty;
    bool claimed = state.compare_exchange_strong (expected, writing, std::memory_order_acquire);

    if (! claimed && entry.kind == Kind::fault && expected == waitingNote)
    {
        claimed = state.compare_exchange_strong (expected, writing, std::memory_order_acquire);
        if (claimed)
            leftOutCount.fetch_add (1, std::memory_order_relaxed);
    }

    if (! claimed)
    {
        leftOutCount.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    stored = entry;
    state.store (entry.kind == Kind::fault ? waitingFault : waitingNote, std::memory_order_release);
    return true;
}

bool PendingReport::take (Entry& entry, int& leftOut) noexcept
{
    int waiting = state.load (std::memory_order_acquire);
    if (waiting != waitingNote && waiting != waitingFault)
        return false;

    // Fails only when a fault replaced the note meanwhile; the next status call prints that.
    if (! state.compare_exchange_strong (waiting, reading, std::memory_order_acquire))
        return false;

    entry = stored;
    leftOut = leftOutCount.exchange (0, std::memory_order_relaxed);
    state.store (empty, std::memory_order_release);
    return true;
}

bool PendingReport::isPending() const noexcept
{
    const int now = state.load (std::memory_order_acquire);
    return now == waitingNote || now == waitingFault;
}
} // namespace Engine
