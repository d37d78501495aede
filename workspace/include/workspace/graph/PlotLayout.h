// Where a graph view's plot lies and how values map to its pixels: the plot rectangle, the
// axis ranges, the pixel where the axes cross, pixels per unit and the zoom. The ranges are
// chosen from the ones the sound set, completed from the data where it set none.
//
// Pixels are kept within a margin around the plot: a point at 2147483647 (how an infinite
// value is drawn) would otherwise land billions of pixels away, beyond what JUCE's edge
// tables can hold.
#pragma once

#include "workspace/graph/SeriesStatistics.h"

#include <juce_graphics/juce_graphics.h>
#include <vemra/graph.h>

namespace Code
{
struct PlotLayout
{
    /** How far outside the plot a pixel may lie (in component pixels). */
    static constexpr double pixelMargin = 4096;

    float x = 0, y = 0, width = 0, height = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    float originX = 0, originY = 0; // where the axes cross
    float scaleX = 0, scaleY = 0;   // pixels per unit
    float offsetX = 0, offsetY = 0;
    float zoomX = 1, zoomY = 1; // only the wheel changes zoom x
    double xShift = 0, yShift = 0;

    /** The plot area of a view: its bounds inset by 30 on the left and right and 20 at the
        top and bottom. */
    static juce::Rectangle<float> plotArea (juce::Rectangle<int> bounds);

    /** The ranges to plot. Ranges the sound set on both axes are kept as they are.
        Otherwise those it did not set come from completed (what the graph computed from its
        data), a range still empty becoming [-1, 1]; the y range, unless it was still empty,
        is then adjusted with the statistics of the first series (when there is one): an
        end beyond 100 that lies more than twice the distance from the median to the 5th or
        95th percentile away from the median is brought back to that distance; a range
        wider than 1 that reaches beyond -1 or 1 has its ends that are not quarters of pi
        rounded outwards to whole numbers; a range with both signs is made symmetric. */
    static vemra::Axes chooseRanges (const vemra::Axes& set, const vemra::Axes& completed,
                                     const SeriesStatistics* first);

    /** Lays the ranges out over the plot with the current zoom. False (the plot is not to
        be drawn) when a range is empty or reversed, or a range or the mapping is not
        finite. */
    bool arrange (juce::Rectangle<float> plot, const vemra::Axes& ranges);

    /** The pixel of a value, within pixelMargin of the plot. */
    float pixelX (double value) const noexcept;
    float pixelY (double value) const noexcept;
    juce::Point<float> pixelOf (double xValue, double yValue) const noexcept
    {
        return { pixelX (xValue), pixelY (yValue) };
    }

    float getRight() const noexcept { return x + width; }
    float getBottom() const noexcept { return y + height; }
};
} // namespace Code
