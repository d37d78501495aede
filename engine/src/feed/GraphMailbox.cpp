#include "engine/feed/GraphMailbox.h"

#include <vemra/graph.h>

namespace Engine
{
GraphMailbox::GraphMailbox() : slot (std::make_unique<vemra::Graph>()) {}

GraphMailbox::~GraphMailbox() = default;

vemra::Graph* GraphMailbox::lend() noexcept
{
    int from = wanted;
    return state.compare_exchange_strong (from, lent) ? slot.get() : nullptr;
}

void GraphMailbox::endLoan (bool written) noexcept
{
    // Only the borrower leaves the lent state, so a plain store suffices; it publishes what
    // the borrower wrote to the window's take.
    if (written)
    {
        posts.fetch_add (1, std::memory_order_relaxed);
        state.store (posted);
        return;
    }

    state.store (wanted);
}

void GraphMailbox::touchSlot() noexcept
{
    auto* graph = lend();
    if (graph == nullptr)
        return;

    // One write per page of every series' points, and the fields around them.
    constexpr std::uint32_t pointsPerPage = 4096 / sizeof (vemra::Point);
    graph->axes = {};
    for (auto& series : graph->data.items)
    {
        for (std::uint32_t i = 0; i < series.capacity(); i += pointsPerPage)
            series.items[i] = {};
        series.items[series.capacity() - 1] = {};
        series.count = 0;
        series.function = nullptr;
        series.hash = 0;
    }
    graph->dirty = false;

    endLoan (false);
}

bool GraphMailbox::take (vemra::Graph& destination) noexcept
{
    int from = posted;
    if (! state.compare_exchange_strong (from, taking))
        return false;

    destination = *slot;
    state.store (wanted);
    return true;
}

bool GraphMailbox::discard() noexcept
{
    int from = posted;
    return state.compare_exchange_strong (from, wanted);
}
} // namespace Engine
