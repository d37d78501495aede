// What a graph view shows of the point nearest the mouse: which point, and its x and y as
// text with as many decimals as their axis' range calls for.
#pragma once

#include "workspace/graph/HoverPoint.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Code
{
struct HoverReadout
{
    int index = -1; // the nearest drawn point, -1 when none
    juce::String xText, yText;

    /** The decimals for a value on an axis of this range: -trunc(log10(range) - 2) while
        log10(range) is below 2, else 2; 2 for a range that is not positive and finite. */
    static int decimalsFor (double range);

    /** The value with decimalsFor(range) decimals, trailing zeros and a trailing point
        removed, "-0" written as "0", whatever the locale. */
    static juce::String format (double value, double range);

    /** The index of the drawn point nearest to the position (squared distance; the first of
        equal distances), -1 when no point was drawn. */
    static int nearest (const std::vector<HoverPoint>& points, juce::Point<float> position);

    /** The readout at the position, over the given ranges. */
    static HoverReadout at (const std::vector<HoverPoint>& points, juce::Point<float> position, double xRange,
                            double yRange);
};
} // namespace Code
