/*
 * Keeps compact copies of a graph's non-empty series and its axes. matches tells whether a graph
 * would still give the same picture, and assign takes a fresh copy. The copies sit at the front of
 * series in slot order, and only the first count of them are valid.
 */
#include "workspace/graph/GraphSeriesList.h"

namespace Code
{
namespace
{
bool sameAxis (const vemra::Axis& a, const vemra::Axis& b) { return a.min == b.min && a.max == b.max; }
} // namespace

// Reserving the full capacity once lets each later statistics pass fill scratch without growing
// it, since sizeOf never exceeds that capacity.
GraphSeriesList::GraphSeriesList() { scratch.reserve ((std::size_t) vemra::Graph::Series::capacity()); }

bool GraphSeriesList::matches (const vemra::Graph& graph) const noexcept
{
    // The axes take part: a sound that only moves its ranges changes the picture too.
    if (! sameAxis (graph.axes.x, axes.x) || ! sameAxis (graph.axes.y, axes.y))
        return false;

    int matched = 0;
    for (int slot = 0; slot < GRAPH_SERIES; ++slot)
    {
        const auto& source = graph.data.items[slot];
        if (GraphSeries::sizeOf (source) == 0)
            continue;

        // The graph has more non-empty slots than there are copies, so a series was added.
        if (matched == count)
            return false;
        const auto& copy = series[(std::size_t) matched++];
        // A series that moved to another slot counts as changed even with the same points, because
        // its colour comes from the slot.
        if (copy.slot != slot || ! copy.hasSamePoints (source))
            return false;
    }
    // Fewer non-empty slots than copies means a series was emptied.
    return matched == count;
}

void GraphSeriesList::assign (const vemra::Graph& graph) noexcept
{
    count = 0;
    axes = graph.axes;
    for (int slot = 0; slot < GRAPH_SERIES; ++slot)
        if (const auto& source = graph.data.items[slot]; GraphSeries::sizeOf (source) > 0)
            series[(std::size_t) count++].copyFrom (source, slot, scratch);
}

void GraphSeriesList::clear() noexcept
{
    count = 0;
    axes = {};
}
} // namespace Code
