// A bounded queue that any number of threads add to and take from without a lock, so that
// neither side ever waits for the other: a slot is handed from writer to reader by its own
// sequence number (the well-known cell-sequence form), and a full queue refuses an item at
// once. The block path uses it to take what other threads send it (control changes, notes
// played on the screen) and to hand back what the window shows.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace Engine
{
template <typename Item, std::size_t Capacity>
class BoundedQueue
{
public:
    static constexpr std::size_t capacity = Capacity;
    static_assert ((capacity & (capacity - 1)) == 0, "the position wraps by masking");

    BoundedQueue() noexcept
    {
        for (std::size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Adds an item; false, adding nothing, when capacity items are waiting. */
    bool push (const Item& item) noexcept
    {
        auto position = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto lag = (std::ptrdiff_t) cell.sequence.load (std::memory_order_acquire)
                - (std::ptrdiff_t) position;

            if (lag == 0)
            {
                // The cell is free for this position: claim the position, then fill the cell.
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false; // the reader has not emptied this cell yet: the queue is full
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** Takes the oldest item; false when none is waiting. */
    bool pop (Item& item) noexcept
    {
        auto position = readPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto lag = (std::ptrdiff_t) cell.sequence.load (std::memory_order_acquire)
                - (std::ptrdiff_t) (position + 1);

            if (lag == 0)
            {
                if (readPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    item = cell.item;
                    cell.sequence.store (position + capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false; // nothing written at this position yet
            }
            else
            {
                position = readPosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** How many items wait; exact only while nobody adds or takes one. */
    int size() const noexcept
    {
        const auto written = writePosition.load();
        const auto read = readPosition.load();
        return written > read ? (int) (written - read) : 0;
    }

    /** Drops every waiting item. */
    void clear() noexcept
    {
        Item dropped;
        while (pop (dropped))
        {}
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        Item item {};
    };

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::atomic<std::size_t> readPosition { 0 };
};
} // namespace Engine
