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
