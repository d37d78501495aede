#include "workspace/graph/AxisMarks.h"

#include <vemra/graphticks.h>

namespace Code
{
namespace
{
juce::String labelText (double value, bool withPi)
{
    // The library's label text is read as UTF-8, so characters outside ASCII survive the
    // conversion.
    return juce::String::fromUTF8 (vemra::GraphTicks::label (value, withPi).c_str());
}
} // namespace

// Tick positions and labels are taken from vemra::GraphTicks over each axis's range. Only the
// lowest and highest ticks are labelled.
AxisMarks AxisMarks::of (const PlotLayout& layout)
{
    AxisMarks marks;

    const auto xTicks = vemra::GraphTicks::over (layout.xMin, layout.xMax, 3);
    for (int i = 0; i < xTicks.count; ++i)
        marks.xTicks.push_back (layout.pixelX (xTicks.at (i)));

    // X labels sit 12 pixels below the horizontal axis.
    const float baseline = layout.originY + 12.0f;
    // When the vertical axis lies on the plot's left edge, the low label is left-aligned 4 pixels
    // inside instead of centred on its tick, which would cut off half of it.
    if (layout.originX == layout.x)
        marks.xLabels.push_back (
            { labelText (xTicks.low, xTicks.pi), layout.x + 4.0f, baseline, juce::Justification::left });
    else
        marks.xLabels.push_back ({ labelText (xTicks.low, xTicks.pi), layout.pixelX (xTicks.low), baseline,
                                   juce::Justification::horizontallyCentred });
    // A single tick is labelled only once.
    if (xTicks.high != xTicks.low)
        marks.xLabels.push_back ({ labelText (xTicks.high, xTicks.pi), layout.pixelX (xTicks.high), baseline,
                                   juce::Justification::horizontallyCentred });

    const auto yTicks = vemra::GraphTicks::over (layout.yMin, layout.yMax, 4);
    for (int i = 0; i < yTicks.count; ++i)
        marks.yTicks.push_back (layout.pixelY (yTicks.at (i)));
    // Y labels are right-aligned 6 pixels left of the vertical axis, with a baseline 3 pixels
    // below the tick. Both are added even when low equals high.
    for (const double value : { yTicks.low, yTicks.high })
        marks.yLabels.push_back ({ labelText (value, yTicks.pi), layout.originX - 6.0f, layout.pixelY (value) + 3.0f,
                                   juce::Justification::right });
    return marks;
}
} // namespace Code
