// The signal-graph view: the line graph a sound draws (up to four series of points), plotted
// with axes, ticks, end labels and a readout of the point nearest the mouse. The code panel
// lays one over its first editor; the impulse plot is the same view fed from a recording.
//
// The window fills the view's own graph on the message thread (getGraph()) and then
// triggers the update. The update copies the series that hold points; only when they
// differ from the copies last rendered (or the axes the sound set changed) is the picture
// rendered again, so a graph redrawn unchanged on every block costs one comparison per
// pick-up. Between renders, painting only scales the picture.
//
// The enabled state says whether the view has something to show: a render disables it when
// no series holds a point and enables it after drawing, and a click near the top-right
// corner disables it until the graph changes. What a disabled view means is the panel's to
// decide. Message thread only.
#pragma once

#include "workspace/graph/GraphSeries.h"
#include "workspace/graph/HoverPoint.h"
#include "workspace/graph/HoverReadout.h"
#include "workspace/graph/PlotLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Code
{
class GraphSeriesList;

class Graph : public juce::Component, public juce::AsyncUpdater
{
public:
    using Series = GraphSeries;

    /** A click within this distance of the top-right corner closes the view. */
    static constexpr int closeDistance = 30;

    Graph();
    ~Graph() override;

    //==============================================================================
    /** The graph the view plots; fill it on the message thread, then trigger the update. */
    vemra::Graph& getGraph() noexcept { return *graph; }
    const vemra::Graph& getGraph() const noexcept { return *graph; }

    /** Empties the graph, the copies and the hover points, zeroes the render count and hides
        the view: what loading another mini-plugin does. */
    void reset();

    /** True when the last update copied a series holding points. */
    bool hasData() const noexcept;

    /** The copies last rendered. */
    const GraphSeriesList& getSeries() const noexcept { return *series; }
    const juce::Image& getPicture() const noexcept { return picture; }
    const PlotLayout& getLayout() const noexcept { return layout; }
    const std::vector<HoverPoint>& getHoverPoints() const noexcept { return hoverPoints; }
    /** The readout painted now: the drawn point nearest the mouse while it is over the
        view (index -1 otherwise). */
    HoverReadout getReadout() const;
    /** How many times the picture was drawn since construction or the last reset. */
    int getRenderCount() const noexcept { return renderCount; }

    //==============================================================================
    void handleAsyncUpdate() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

protected:
    explicit Graph (bool drawsCloseMark);

    /** Copies the graph's series, renders and repaints: after the graph was filled anew. */
    void showGraph();

private:
    std::unique_ptr<vemra::Graph> graph;
    juce::Image picture;
    std::unique_ptr<GraphSeriesList> series;
    PlotLayout layout;
    bool hovering = false;
    bool closeMark = true;
    std::vector<HoverPoint> hoverPoints;

    juce::Point<float> mousePosition; // from the last mouse event
    bool closed = false;              // by a click near the corner, until the graph changes
    int renderCount = 0;

    static float scaleFactor();
    void render();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};
} // namespace Code
