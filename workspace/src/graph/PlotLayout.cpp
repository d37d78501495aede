#include "workspace/graph/PlotLayout.h"

#include <vemra/graphticks.h>

#include <algorithm>
#include <cmath>

namespace Code
{
namespace
{
/** An outlying end is brought back to twice the spread from the median on its side. */
void clampOutliers (vemra::Axis& range, const SeriesStatistics& s)
{
    const double lowest = s.median - 2 * (s.median - s.percentile5);
    const double highest = s.median + 2 * (s.percentile95 - s.median);
    if (range.min < -100 && range.min < lowest)
        range.min = lowest;
    if (range.max > 100 && range.max > highest)
        range.max = highest;
}

void roundOutwards (vemra::Axis& range)
{
    // A range within [-1, 1] keeps its ends, so that a signal of -0.3 to 0.8 is shown as
    // -0.8 to 0.8 rather than as the full scale.
    const bool reachesBeyondOne = range.min < -1 || range.max > 1;
    if (! (range.max - range.min > 1 && reachesBeyondOne))
        return;

    if (! vemra::GraphTicks::isQuarterPiMultiple (range.min))
        range.min = std::floor (range.min);
    if (! vemra::GraphTicks::isQuarterPiMultiple (range.max))
        range.max = std::ceil (range.max);
}

void makeSymmetric (vemra::Axis& range)
{
    if (! (range.min < 0 && range.max > 0))
        return;

    const double magnitude = std::max (-range.min, range.max);
    range = { -magnitude, magnitude };
}

bool allFinite (std::initializer_list<double> values)
{
    return std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); });
}

/** Where the axes cross: the plot's edge for a range wholly on one side of zero. */
double shiftOf (double min, double max)
{
    if (min >= 0)
        return -min;
    if (max <= 0)
        return -max;
    return 0;
}

float clampedPixel (double pixel, float low, float high)
{
    if (std::isnan (pixel))
        return low;
    return (float) std::clamp (pixel, (double) low - PlotLayout::pixelMargin, (double) high + PlotLayout::pixelMargin);
}
} // namespace

juce::Rectangle<float> PlotLayout::plotArea (juce::Rectangle<int> bounds)
{
    return { (float) bounds.getX() + 30.0f, (float) bounds.getY() + 20.0f, (float) std::max (0, bounds.getWidth() - 60),
             (float) std::max (0, bounds.getHeight() - 40) };
}

vemra::Axes PlotLayout::chooseRanges (const vemra::Axes& set, const vemra::Axes& completed,
                                      const SeriesStatistics* first)
{
    if (set.x.isValid() && set.y.isValid())
        return set;

    vemra::Axes ranges = completed;
    if (! ranges.x.isValid())
        ranges.x = { -1, 1 };
    if (! ranges.y.isValid())
    {
        ranges.y = { -1, 1 };
        return ranges;
    }

    if (first != nullptr)
    {
        clampOutliers (ranges.y, *first);
        roundOutwards (ranges.y);
        makeSymmetric (ranges.y);
    }
    return ranges;
}

bool PlotLayout::arrange (juce::Rectangle<float> plot, const vemra::Axes& ranges)
{
    x = plot.getX();
    y = plot.getY();
    width = plot.getWidth();
    height = plot.getHeight();
    xMin = ranges.x.min;
    xMax = ranges.x.max;
    yMin = ranges.y.min;
    yMax = ranges.y.max;

    if (! allFinite ({ xMin, xMax, yMin, yMax }) || ! (xMin < xMax && yMin < yMax))
        return false;

    scaleX = (float) (width / (xMax - xMin));
    scaleY = (float) (height / (yMax - yMin));
    offsetX = (float) (zoomX * -xMin * scaleX);
    offsetY = (float) (scaleY * -yMin);
    originY = std::clamp (getBottom() - offsetY, y, getBottom());
    originX = std::clamp (x + offsetX, x, getRight());
    xShift = shiftOf (xMin, xMax);
    yShift = shiftOf (yMin, yMax);

    // A range too narrow for float pixels (a few ulps of a huge value) gives infinite
    // scales: nothing of it could be drawn, and nothing not finite may reach JUCE.
    return allFinite ({ scaleX, scaleY, offsetX, offsetY, originX, originY });
}

float PlotLayout::pixelX (double value) const noexcept
{
    return clampedPixel (originX + (double) scaleX * zoomX * (value + xShift), x, getRight());
}

float PlotLayout::pixelY (double value) const noexcept
{
    return clampedPixel (originY - (double) scaleY * (value + yShift), y, getBottom());
}
} // namespace Code
