// Graphs the graph-view tests plot: lines of known points over ranges that map onto whole
// pixels of a 260 x 140 view (its plot is 200 x 100 at (30, 20)).
#pragma once

#include "workspace/graph/Graph.h"

#include <vemra/graph.h>

#include <functional>

namespace WorkspaceTest
{
/** The view's size in the render tests: a 200 x 100 plot at (30, 20). */
inline constexpr int viewWidth = 260, viewHeight = 140;

/** Appends the points (x, f(x)) for x = from, from + step, ... up to to (inclusive). */
inline void addLine (vemra::Graph::Series& series, double from, double to, double step,
                     const std::function<double (double)>& f)
{
    for (double x = from; x <= to + step / 2; x += step)
        series.add (vemra::Point { x, f (x) });
}

/** Sets the graph's ranges to x from -100 to 100 and y from -50 to 50 (one unit per pixel,
    the axes crossing at (130, 70)) and draws a horizontal line in each of the four series
    at y = 30.5, 10.5, -9.5 and -29.5: rows 39, 59, 79 and 99, each covering whole pixels. */
inline void drawFourLevels (vemra::Graph& graph)
{
    graph.clear();
    graph (-100, 100, -50, 50);
    const double levels[] = { 30.5, 10.5, -9.5, -29.5 };
    for (int slot = 0; slot < 4; ++slot)
        addLine (graph[slot], -100, 100, 1, [level = levels[slot]] (double) { return level; });
}
} // namespace WorkspaceTest
