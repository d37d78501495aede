/*
 * Draws a graph into an image and records each drawn point's screen position for hover readouts.
 * render chooses the axis ranges, lays out the plot and paints the background and border. It then
 * draws the axes with ticks and labels, and finally each copied series as a line. It returns
 * nothingToShow for an inactive graph, undrawn when the ranges cannot be laid out, and drawn
 * otherwise. Axes and text are drawn in logical units scaled by scale, and series directly in
 * image pixels.
 */
#include "workspace/graph/PlotRender.h"

#include "workspace/graph/AxisMarks.h"
#include "workspace/graph/ColumnPolyline.h"

#include <cmath>
#include <limits>

namespace Code
{
namespace
{
/** Where an infinite value is drawn (the pixels then stay within the plot's margin). */
constexpr double drawnInfinity = 2147483647.0;
} // namespace

juce::Colour PlotRender::seriesColour (int slot)
{
    static const juce::uint32 colours[] = { 0xffff0000, 0xff008000, 0xff0000ff, 0xffffa500 };
    // Slots beyond 3, or below 0, are clamped, so they share the colour at the nearer end of the
    // table.
    return juce::Colour (colours[(std::size_t) juce::jlimit (0, 3, slot)]);
}

juce::Font PlotRender::font() { return juce::Font ("DejaVu Serif", 10.0f, juce::Font::plain); }

PlotRender::Outcome PlotRender::render (juce::Image& picture, float scale, juce::Rectangle<int> bounds,
                                        const vemra::Graph& graph, const GraphSeriesList& series, PlotLayout& layout,
                                        std::vector<HoverPoint>& hoverPoints)
{
    if (! graph.isActive())
        return nothingToShow;

    // Ranges the graph sets fully are used as they are. Otherwise the graph fills in the missing
    // ones into completed, and chooseRanges may tidy the y range with the first series'
    // statistics.
    const auto& set = graph.getAxes();
    vemra::Axes completed = set;
    if (! set.x.isValid() || ! set.y.isValid())
        graph.getAxes (completed);
    const auto ranges = PlotLayout::chooseRanges (set, completed, series.isEmpty() ? nullptr : &series[0].statistics);

    // Both are emptied before layout, so an undrawn outcome leaves a clear image and no stale
    // hover points.
    hoverPoints.clear();
    picture.clear (picture.getBounds());
    if (! layout.arrange (PlotLayout::plotArea (bounds), ranges))
        return undrawn;

    juce::Graphics g (picture);
    const auto area = picture.getBounds().toFloat();
    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (area, 16.0f);
    g.setColour (juce::Colours::black);
    // On a picture under 8 pixels wide or high, the inset border shrinks to zero rather than going
    // negative.
    g.drawRoundedRectangle (area.getX() + 4.0f, area.getY() + 4.0f, std::max (0.0f, area.getWidth() - 8.0f),
                            std::max (0.0f, area.getHeight() - 8.0f), 10.0f, 8.0f);

    {
        // The saved state ends at the closing brace, so the scale transform and font apply only to
        // the axes.
        const juce::Graphics::ScopedSaveState scaled (g);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setFont (font());
        drawAxes (g, layout);
    }
    // The series stay in picture pixels: their bars fill whole pixels, which JUCE does
    // fastest without a transform.
    for (const auto& copy : series)
        drawSeries (g, scale, copy, layout, hoverPoints);
    return drawn;
}

void PlotRender::drawAxes (juce::Graphics& g, const PlotLayout& layout)
{
    g.setColour (juce::Colours::black);
    // The axis lines cross at originX and originY, which arrange keeps within the plot.
    g.drawLine (layout.x, layout.originY, layout.getRight(), layout.originY);
    g.drawLine (layout.originX, layout.y, layout.originX, layout.getBottom());

    const auto marks = AxisMarks::of (layout);
    for (const float at : marks.xTicks)
        g.drawLine (at, layout.originY, at, layout.originY + 4.0f, 0.5f);
    for (const float at : marks.yTicks)
        g.drawLine (layout.originX - 4.0f, at, layout.originX, at, 0.5f);

    for (const auto* labels : { &marks.xLabels, &marks.yLabels })
        for (const auto& label : *labels)
            g.drawSingleLineText (label.text, juce::roundToInt (label.x), juce::roundToInt (label.baseline),
                                  label.justification);
}

void PlotRender::drawSeries (juce::Graphics& g, float scale, const GraphSeries& series, const PlotLayout& layout,
                             std::vector<HoverPoint>& hoverPoints)
{
    const int n = series.size();
    const float notDrawn = std::numeric_limits<float>::quiet_NaN();
    // Every index starts as not drawn (a NaN screen position), so hoverPoints lines up with items
    // by index. Each call replaces the whole vector, so after render it holds the points of the
    // last series.
    hoverPoints.assign ((std::size_t) n, HoverPoint { notDrawn, notDrawn, 0.0, 0.0 });

    ColumnPolyline line (scale);
    bool joined = false;
    for (int i = 0; i < n; ++i)
    {
        const auto& point = series.items[i];
        double y = point.y;
        // Infinities are placed at plus or minus drawnInfinity, which the layout clamps into the
        // plot's margin, so a spike to infinity still shows.
        if (std::isinf (y))
            y = y > 0 ? drawnInfinity : -drawnInfinity;

        // A point that is not drawn breaks the line; a NaN x is outside every range.
        if (std::isnan (y) || ! (point.x >= layout.xMin && point.x <= layout.xMax))
        {
            joined = false;
            continue;
        }

        const auto at = layout.pixelOf (point.x, y);
        // The hover point records the y actually drawn, so an infinite value reads as
        // drawnInfinity.
        hoverPoints[(std::size_t) i] = { at.x, at.y, point.x, y };
        // The first point after a break starts a new piece of the polyline rather than joining
        // across the gap.
        if (joined)
            line.lineTo (at);
        else
            line.startAt (at);
        joined = true;
    }

    g.setColour (seriesColour (series.slot));
    line.finish();
    // One rectangle at a time: JUCE fills a list of them through one edge table, which
    // sorts all their edges line by line.
    for (const auto& span : line.getSpans())
        g.fillRect (span);
    g.strokePath (line.getPath(), juce::PathStrokeType (scale), juce::AffineTransform::scale (scale));
}
} // namespace Code
