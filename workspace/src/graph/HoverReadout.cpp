/*
 * Finds the drawn point nearest the mouse and formats its x and y, each with a number of decimals
 * suited to its axis range; an index of -1 means no point was drawn.
 */
#include "workspace/graph/HoverReadout.h"

#include <vemra/graphticks.h>

#include <cmath>
#include <limits>

namespace Code
{
int HoverReadout::decimalsFor (double range)
{
    // A zero, negative, infinite or NaN range falls back to two decimals.
    if (! (range > 0 && std::isfinite (range)))
        return 2;

    const double magnitude = std::log10 (range);
    // Below 100, smaller ranges get more decimals: 1 gives -trunc(0 - 2) = 2, 0.01 gives -trunc(-2
    // - 2) = 4 and 50 gives -trunc(1.7 - 2) = 0, while ranges of 100 and above get 2.
    return magnitude < 2 ? -(int) std::trunc (magnitude - 2) : 2;
}

juce::String HoverReadout::format (double value, double range)
{
    return juce::String::fromUTF8 (vemra::GraphTicks::fixed (value, decimalsFor (range)).c_str());
}

int HoverReadout::nearest (const std::vector<HoverPoint>& points, juce::Point<float> position)
{
    int found = -1;
    // Squared distances pick the same point as true distances without a square root; on a tie the
    // earlier point stays.
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];
        // Points whose screen position was never set by drawing are skipped.
        if (! point.isDrawn())
            continue;

        const float dx = point.screenX - position.x, dy = point.screenY - position.y;
        if (const float distance = dx * dx + dy * dy; distance < best)
        {
            best = distance;
            found = (int) i;
        }
    }
    return found;
}

HoverReadout HoverReadout::at (const std::vector<HoverPoint>& points, juce::Point<float> position, double xRange,
                               double yRange)
{
    HoverReadout readout;
    readout.index = nearest (points, position);
    if (readout.index < 0)
        return readout;

    const auto& point = points[(std::size_t) readout.index];
    readout.xText = format (point.x, xRange);
    readout.yText = format (point.y, yRange);
    return readout;
}
} // namespace Code
