/*
 * A component that draws one view index of an analysis through its painter. It registers itself
 * with the analysis when constructed and unregisters when destroyed. Repaints requested by the
 * analysis are throttled by how long the last paint took. Hover, the popup menu and the mouse
 * wheel are routed back to the analysis, or to the separate window.
 */
#include "editor/analysis/BelmorAnalysisView.h"

#include "editor/analysis/AnalysisMenu.h"
#include "editor/analysis/BelmorAnalysisFloating.h"

namespace Ui
{
BelmorAnalysis::View::View (BelmorAnalysis& owner, int viewIndex) : analysis (owner), index (viewIndex)
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    analysis.setView (index, this);
}

BelmorAnalysis::View::~View()
{
    // The slot is cleared only if this view still holds it, so a view that has taken the index
    // since is not removed.
    if (analysis.views[(size_t) index] == this)
        analysis.setView (index, nullptr);
}

void BelmorAnalysis::View::setBackground (juce::Colour colour)
{
    // A theme change that keeps the colour keeps what the analysis shows.
    if (colour == background)
        return;
    background = colour;
    // Changing the background clears the analysis's history and the painter's trails, because both
    // were drawn on the old colour.
    analysis.setBackground (colour);
    painter.forgetTrails();
    repaint();
}

bool BelmorAnalysis::View::isShowingForAnalysis() const { return isShowing(); }

bool BelmorAnalysis::View::hasVisibleAreaForAnalysis() const
{
    // The part of the view its parents do not clip away.
    auto area = getLocalBounds();
    // Each ancestor's bounds are mapped into this view and intersected with the area. The loop
    // stops early once nothing is left.
    for (auto* parent = getParentComponent(); parent != nullptr && ! area.isEmpty();
         parent = parent->getParentComponent())
        area = getLocalArea (parent, parent->getLocalBounds()).getIntersection (area);
    return ! area.isEmpty();
}

void BelmorAnalysis::View::repaintForAnalysis()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // If the last paint took 5 ms, analysis repaints within 20 ms of its start are skipped.
    // Mouse-driven repaints are not throttled.
    if (now - lastPaintStart < 4.0 * lastPaintDuration)
        return;
    repaint();
}

void BelmorAnalysis::View::paint (juce::Graphics& g)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    std::optional<AnalysisPainter::Hover> hover;
    if (hovering)
        hover = AnalysisPainter::Hover { (float) lastMouse.x, (float) lastMouse.y };
    painter.paint (g, analysis, index, getLocalBounds(), background, hover);

    lastPaintStart = start;
    lastPaintDuration = juce::Time::getMillisecondCounterHiRes() - start;
    ++paints;
}

void BelmorAnalysis::View::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.getPosition();
    hovering = true;
    repaint();
}

void BelmorAnalysis::View::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void BelmorAnalysis::View::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    auto menu = createMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<View> (this)] (int item) {
        if (safe != nullptr && item != 0)
            safe->choose (item);
    });
}

void BelmorAnalysis::View::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // A positive deltaY counts as forwards: it zooms in, or shortens the scope span.
    analysis.wheel (index, wheel.deltaY > 0.0f);
    painter.forgetTrails();
    repaint();
}

juce::PopupMenu BelmorAnalysis::View::createMenu() const
{
    // An analysis that has a main belongs to a separate window.
    const bool separateWindow = analysis.getMain() != nullptr;
    return AnalysisMenu::build (analysis.getSettings (index), index, analysis.getRefreshRate(), separateWindow,
                                separateWindow || analysis.isSeparateWindowVisible());
}

void BelmorAnalysis::View::choose (int item)
{
    if (item == AnalysisMenu::openWindowItem)
        return analysis.openSeparateWindow (index);
    if (item == AnalysisMenu::closeWindowItem)
        return analysis.hideSeparateWindow();

    // In a separate window, plot items switch the view its floating window shows, and
    // analysis.choose still runs afterwards.
    if (item >= AnalysisMenu::firstPlotItem && item <= AnalysisMenu::lastPlotItem && analysis.getMain() != nullptr)
        if (auto* floating = analysis.getMain()->getFloating())
            floating->showView (item - AnalysisMenu::firstPlotItem);

    analysis.choose (index, item);
}
} // namespace Ui
