// Draws a graph view's picture: the rounded background and frame, the axes with their ticks
// and end labels, and each copied series in its colour, noting where every point of the last
// series landed for the hover readout. Message thread only (JUCE's graphics and fonts).
#pragma once

#include "workspace/graph/GraphSeriesList.h"
#include "workspace/graph/HoverPoint.h"
#include "workspace/graph/PlotLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Code
{
class PlotRender
{
public:
    enum Outcome
    {
        nothingToShow, // the graph uses no series and holds no point: the picture is left as it was
        undrawn,       // the ranges cannot be drawn (empty, reversed or not finite): the picture is cleared
        drawn
    };

    static constexpr juce::uint32 backgroundColour = 0xfffff8d0;
    static constexpr juce::uint32 readoutColour = 0xffff0000;

    /** The colour of the graph's series in this slot (0 to 3). */
    static juce::Colour seriesColour (int slot);
    /** The font of the labels and the readout: the serif font every machine here has (it
        has the pi character), at 10. */
    static juce::Font font();

    /** Renders into picture, whose pixels are component pixels times scale; bounds are the
        view's local bounds. layout keeps its zoom and receives the mapping; hoverPoints
        receives the last series drawn (it allocates nothing while its capacity holds a
        full series). */
    static Outcome render (juce::Image& picture, float scale, juce::Rectangle<int> bounds, const vemra::Graph& graph,
                           const GraphSeriesList& series, PlotLayout& layout, std::vector<HoverPoint>& hoverPoints);

private:
    static void drawAxes (juce::Graphics& g, const PlotLayout& layout);
    static void drawSeries (juce::Graphics& g, float scale, const GraphSeries& series, const PlotLayout& layout,
                            std::vector<HoverPoint>& hoverPoints);
};
} // namespace Code
