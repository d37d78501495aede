// The ticks and end labels of a graph view's two axes, laid out for a plot: where each tick
// stands and what each label says, where and how it is aligned. The ticks themselves come
// from the SDK's rules (vemra::GraphTicks); this places them on the view's pixels.
#pragma once

#include "workspace/graph/PlotLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Code
{
struct AxisMarks
{
    struct Label
    {
        juce::String text;
        float x = 0, baseline = 0; // where the text is anchored: its left, right or centre
        juce::Justification justification = juce::Justification::left;
    };

    std::vector<float> xTicks; // pixels along the x axis
    std::vector<float> yTicks; // pixels along the y axis
    std::vector<Label> xLabels, yLabels;

    /** The marks of a laid-out plot. X ticks every quarter of pi when both ends are such
        multiples, else on the whole multiples of a power of ten chosen from 3 times the
        range; labels under the axis at the first and last tick (one when they coincide,
        the ends without ticks), the lowest left-aligned when the y axis stands on the
        plot's left edge. Y ticks likewise from 4 times the range, with both end labels
        always drawn, right-aligned left of the axis. */
    static AxisMarks of (const PlotLayout& layout);
};
} // namespace Code
