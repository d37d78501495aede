#include "workspace/graph/SeriesStatistics.h"

#include <algorithm>
#include <cmath>

namespace Code
{
SeriesStatistics SeriesStatistics::of (const vemra::Point* points, int count, std::vector<double>& scratch)
{
    scratch.clear();
    bool anyFinite = false;
    for (int i = 0; i < count; ++i)
    {
        const auto& point = points[i];
        if (! std::isfinite (point.x) || std::isnan (point.y))
            continue;

        scratch.push_back (point.y);
        anyFinite = anyFinite || std::isfinite (point.y);
    }

    if (! anyFinite)
        return {};

    // Only three ranks are needed: selecting each is linear, where a full sort of 44,101
    // values would cost several times as much on every changed graph.
    const auto rank = [&scratch] (std::size_t index) {
        std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) index, scratch.end());
        return scratch[index];
    };
    const auto n = scratch.size();
    const auto percentile = [&] (double p) { return rank ((std::size_t) std::round (p * (double) (n - 1))); };

    SeriesStatistics statistics;
    statistics.median = n % 2 == 1 ? rank (n / 2) : (rank (n / 2 - 1) + rank (n / 2)) / 2;
    statistics.percentile5 = percentile (0.05);
    statistics.percentile95 = percentile (0.95);
    return statistics;
}
} // namespace Code
