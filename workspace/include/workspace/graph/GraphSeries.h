// A graph view's copy of one series of a graph, with the statistics of its y values. It has
// the fixed size of the series it derives from (all 44,101 point slots lie inside it), so
// making one or assigning one over another allocates nothing, and a copy carries every
// field: the last input, the count with every slot whatever the count, the plotted
// function's identity and hash, the statistics and the slot.
#pragma once

#include "workspace/graph/SeriesStatistics.h"

#include <vemra/graph.h>

#include <vector>

namespace Code
{
class GraphSeries : public vemra::Graph::Series
{
public:
    SeriesStatistics statistics;
    int slot = 0; // the graph's series this copies, which gives its colour

    /** Copies every field of source and computes the statistics of its points (sorting
        in scratch, which needs room for a full series to allocate nothing). */
    void copyFrom (const vemra::Graph::Series& source, int sourceSlot, std::vector<double>& scratch);

    /** The points held, never more than there are slots (a count read from another
        module is not trusted). */
    int size() const noexcept;
    static int sizeOf (const vemra::Graph::Series& series) noexcept;

    /** True when other holds as many points as this and every x and y is equal (a NaN
        never compares equal). */
    bool hasSamePoints (const vemra::Graph::Series& other) const noexcept;
};
} // namespace Code
