/*
 * A component that shows a vemra::Graph as an image drawn by PlotRender. It renders again when the
 * data differs from the series last shown, when it is resized and when the wheel zooms. It is
 * enabled only while something is drawn and the mark in the top-right corner has not closed it.
 * The hover points filled in by each render are used to paint a red readout at the point nearest
 * the mouse.
 */
#include "workspace/graph/Graph.h"

#include "workspace/graph/GraphSeriesList.h"
#include "workspace/graph/PlotRender.h"

namespace Code
{
Graph::Graph() : Graph (true) {}

Graph::Graph (bool drawsCloseMark)
    : graph (std::make_unique<vemra::Graph>()), series (std::make_unique<GraphSeriesList>()), closeMark (drawsCloseMark)
{
    // The first image is 100 logical pixels square in physical pixels, so a scale of 2 gives 200
    // by 200, and never less than 1.
    const int side = juce::jmax (1, juce::roundToInt (100.0f * scaleFactor()));
    picture = juce::Image (juce::Image::ARGB, side, side, true);
    // Reserving the series capacity lets a render fill the points without reallocating, up to that
    // capacity.
    hoverPoints.reserve ((std::size_t) vemra::Graph::Series::capacity());
    setEnabled (false); // nothing to show yet
}

// A pending update must not run on a component that is being destroyed.
Graph::~Graph() { cancelPendingUpdate(); }

float Graph::scaleFactor() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }

bool Graph::hasData() const noexcept { return ! series->isEmpty(); }

void Graph::reset()
{
    // A pending update is cancelled first, so old data is not shown again after the clear.
    cancelPendingUpdate();
    graph->clear();
    series->clear();
    hoverPoints.clear();
    renderCount = 0;
    closed = false;
    setEnabled (false);
    setVisible (false);
    repaint();
}

//==============================================================================
void Graph::handleAsyncUpdate()
{
    // Data equal to what is already shown needs no new render.
    if (series->matches (*graph))
        return;
    showGraph();
}

void Graph::showGraph()
{
    series->assign (*graph);
    // New data lifts a close, so the graph can be enabled again.
    closed = false;
    render();
    repaint();
}

void Graph::render()
{
    const auto outcome = PlotRender::render (picture, scaleFactor(), getLocalBounds(), *graph, *series, layout,
                                             hoverPoints);
    // With nothing to show, the graph is disabled. Any outcome other than nothing or drawn leaves
    // the state and count as they are.
    if (outcome == PlotRender::nothingToShow)
    {
        setEnabled (false);
        return;
    }

    if (outcome == PlotRender::drawn)
    {
        ++renderCount;
        // A closed graph stays disabled even when it has been drawn.
        if (! closed)
            setEnabled (true);
    }
}

void Graph::resized()
{
    const float scale = scaleFactor();
    // The image is kept in physical pixels: 300 by 200 at scale 1.5 gives 450 by 300.
    picture = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), true);
    render();
    repaint();
}

//==============================================================================
HoverReadout Graph::getReadout() const
{
    // An empty readout is returned when the mouse is not over the component.
    if (! hovering || ! getLocalBounds().toFloat().contains (mousePosition))
        return {};
    return HoverReadout::at (hoverPoints, mousePosition, layout.xMax - layout.xMin, layout.yMax - layout.yMin);
}

void Graph::paint (juce::Graphics& g)
{
    // The physical-size image is drawn into the logical bounds.
    g.drawImage (picture, getLocalBounds().toFloat());

    const float right = (float) getWidth();
    // The close mark is a small cross between 15 and 20 pixels from the top-right corner.
    if (closeMark)
    {
        g.setColour (juce::Colours::black);
        g.drawLine (right - 20.0f, 15.0f, right - 15.0f, 20.0f);
        g.drawLine (right - 20.0f, 20.0f, right - 15.0f, 15.0f);
    }

    const auto readout = getReadout();
    // A negative index means no point is near enough to show.
    if (readout.index < 0)
        return;

    const auto& point = hoverPoints[(std::size_t) readout.index];
    const juce::Colour red (PlotRender::readoutColour);
    g.setColour (red);
    g.fillEllipse (point.screenX - 2.0f, point.screenY - 2.0f, 4.0f, 4.0f);
    g.setColour (red.withAlpha (0.25f));
    g.drawLine (layout.originX, point.screenY, point.screenX, point.screenY);
    g.drawLine (point.screenX, layout.originY, point.screenX, point.screenY);

    g.setColour (red);
    g.setFont (PlotRender::font());
    const int yBaseline = juce::roundToInt (point.screenY + 3.0f);
    // The y value goes on the side of the vertical axis away from the point: to the right of the
    // axis when the point lies left of it, otherwise to the left.
    if (point.screenX < layout.originX)
        g.drawSingleLineText (readout.yText, juce::roundToInt (layout.originX + 6.0f), yBaseline,
                              juce::Justification::left);
    else
        g.drawSingleLineText (readout.yText, juce::roundToInt (layout.originX - 6.0f), yBaseline,
                              juce::Justification::right);

    // The x value goes below the horizontal axis when the point is above it, otherwise above the
    // axis.
    const float xBaseline = point.screenY < layout.originY ? layout.originY + 12.0f : layout.originY - 6.0f;
    g.drawSingleLineText (readout.xText, juce::roundToInt (point.screenX), juce::roundToInt (xBaseline),
                          juce::Justification::horizontallyCentred);
}

//==============================================================================
void Graph::mouseEnter (const juce::MouseEvent& e)
{
    hovering = true;
    mousePosition = e.position;
}

void Graph::mouseExit (const juce::MouseEvent& e)
{
    hovering = false;
    mousePosition = e.position;
    repaint();
}

void Graph::mouseMove (const juce::MouseEvent& e)
{
    mousePosition = e.position;
    if (hovering)
        repaint();
}

void Graph::mouseDown (const juce::MouseEvent& e)
{
    juce::Component::mouseDown (e);

    const auto corner = juce::Point<int> (getWidth(), 0);
    // A click within closeDistance of the top-right corner closes the graph. It stays disabled
    // through renders until new data arrives or reset() runs.
    if (e.getPosition().getDistanceFrom (corner) <= closeDistance)
    {
        closed = true;
        setEnabled (false);
    }
}

void Graph::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Each notch multiplies or divides the zoom by 1.5: 1 becomes 1.5, then 2.25.
    const float zoom = wheel.deltaY > 0 ? layout.zoomX * 1.5f : layout.zoomX / 1.5f;
    // A zoom that would leave the floats (after some two hundred turns) stays where it is.
    if (zoom == layout.zoomX || ! std::isfinite (zoom) || zoom <= 0.0f)
        return;

    // Only the zoom changes, and the image is rendered again at once.
    layout.zoomX = zoom;
    render();
    repaint();
}
} // namespace Code
