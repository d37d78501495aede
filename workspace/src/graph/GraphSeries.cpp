/*
 * Holds a copy of one graph series with the slot it came from and statistics of its points, and
 * compares that copy point by point with a live series.
 */
#include "workspace/graph/GraphSeries.h"

namespace Code
{
void GraphSeries::copyFrom (const vemra::Graph::Series& source, int sourceSlot, std::vector<double>& scratch)
{
    vemra::Graph::Series::operator= (source);
    slot = sourceSlot;
    statistics = SeriesStatistics::of (items, size(), scratch);
}

int GraphSeries::sizeOf (const vemra::Graph::Series& series) noexcept
{
    // Clamps the stored count to the capacity, so a count beyond it never leads to reading past
    // items.
    return (int) std::min<std::uint32_t> (series.count, vemra::Graph::Series::capacity());
}

int GraphSeries::size() const noexcept { return sizeOf (*this); }

bool GraphSeries::hasSamePoints (const vemra::Graph::Series& other) const noexcept
{
    const int n = size();
    if (sizeOf (other) != n)
        return false;

    // Exact == on each coordinate: a NaN never equals itself, so a series holding one always
    // counts as changed.
    for (int i = 0; i < n; ++i)
        if (! (items[i].x == other.items[i].x && items[i].y == other.items[i].y))
            return false;
    return true;
}
} // namespace Code
