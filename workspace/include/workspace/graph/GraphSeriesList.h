// The series a graph view last rendered: copies of the graph's series that hold points, in
// series order, with the axes the sound had set. Its four copies and the scratch room of
// their statistics are allocated once, with the list (2.8 MB: keep it on the heap), so
// storing a changed graph only assigns.
#pragma once

#include "workspace/graph/GraphSeries.h"

#include <array>
#include <vector>

namespace Code
{
class GraphSeriesList
{
public:
    GraphSeriesList();

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    const GraphSeries& operator[] (int index) const noexcept { return series[(std::size_t) index]; }
    const GraphSeries* begin() const noexcept { return series.data(); }
    const GraphSeries* end() const noexcept { return series.data() + count; }

    /** True when the graph's series that hold points are these, in the same slots with the
        same points (see GraphSeries::hasSamePoints), and its axes are the ones stored. */
    bool matches (const vemra::Graph& graph) const noexcept;

    /** Copies the graph's series that hold points, in order, and its axes; allocates
        nothing. */
    void assign (const vemra::Graph& graph) noexcept;

    void clear() noexcept;

private:
    std::array<GraphSeries, GRAPH_SERIES> series;
    int count = 0;
    vemra::Axes axes;
    std::vector<double> scratch;
};
} // namespace Code
