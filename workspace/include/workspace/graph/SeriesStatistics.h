// The spread of a series' y values that a graph view's axes use to keep a few huge outliers
// from flattening a small signal: the median and the 5th and 95th percentiles.
#pragma once

#include <vemra/graph.h>

#include <vector>

namespace Code
{
struct SeriesStatistics
{
    double median = 0, percentile5 = 0, percentile95 = 0;

    /** The statistics of the y values that are not NaN of the points whose x is finite
        (infinities among them), sorted: the middle value (the mean of the two middle ones
        for an even count), and for p = 0.05 and 0.95 the value at round(p (n - 1)), halves
        rounded away from zero. All 0 unless one of those values is finite. scratch holds
        the values while they are ordered: with capacity for count values, nothing is
        allocated. */
    static SeriesStatistics of (const vemra::Point* points, int count, std::vector<double>& scratch);
};
} // namespace Code
