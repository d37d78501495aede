#include "engine/feed/GraphMailbox.h"

#include <vemra/foreigngraph.h>

namespace Engine
{
GraphMailbox::GraphMailbox() : slot (std::make_unique<vemra::Graph>()) {}

GraphMailbox::~GraphMailbox() = default;

bool GraphMailbox::post (const vemra::ForeignGraph& graph) noexcept
{
    int from = state.load();
    if (from == reading || from == writing || ! state.compare_exchange_strong (from, writing))
        return false;

    graph.copyTo (*slot);
    state.store (full);
    return true;
}

bool GraphMailbox::take (vemra::Graph& destination) noexcept
{
    int from = full;
    if (! state.compare_exchange_strong (from, reading))
        return false;

    destination = *slot;
    state.store (empty);
    return true;
}
} // namespace Engine
