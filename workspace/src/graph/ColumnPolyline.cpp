#include "workspace/graph/ColumnPolyline.h"

#include <algorithm>
#include <cmath>

namespace Code
{
int ColumnPolyline::columnOf (juce::Point<float> point) const noexcept
{
    // Pixels lie within a margin of a few thousand around the plot: the column fits an int.
    return (int) std::floor (point.x * scale);
}

void ColumnPolyline::startAt (juce::Point<float> point)
{
    leaveColumn();
    path.startNewSubPath (point);
    enterColumn (point);
}

void ColumnPolyline::lineTo (juce::Point<float> point)
{
    if (! inColumn)
    {
        startAt (point);
        return;
    }

    if (columnOf (point) != column)
    {
        leaveColumn();
        path.lineTo (point);
        enterColumn (point);
        return;
    }

    ++count;
    low = std::min (low, point.y);
    high = std::max (high, point.y);
    last = point;
}

void ColumnPolyline::enterColumn (juce::Point<float> first)
{
    inColumn = true;
    column = columnOf (first);
    count = 1;
    low = high = first.y;
    last = first;
}

void ColumnPolyline::leaveColumn()
{
    if (! inColumn || count < 2)
        return;

    // The bar stands on the column's centre, as wide as the line and reaching half the
    // line's thickness beyond the extremes, as the stroke's ends would (rounded outwards to
    // whole pixels). The path goes on from where the line left the column.
    const int width = std::max (1, juce::roundToInt (scale));
    const int left = juce::roundToInt ((float) column + 0.5f - (float) width / 2.0f);
    const int top = (int) std::floor ((low - 0.5f) * scale);
    const int bottom = (int) std::ceil ((high + 0.5f) * scale);
    spans.push_back ({ left, top, width, bottom - top });
    path.startNewSubPath (last);
    count = 1;
}

void ColumnPolyline::finish()
{
    leaveColumn();
    inColumn = false;
}
} // namespace Code
