// One analysis display on screen: the scope, spectrum or sonogram of its analysis, painted
// from the analysis' state; the mouse shows a readout, the wheel zooms, a right click opens
// the view's menu. The analysis sees it through AnalysisViewState.
//
// A repaint the analysis asks for waits until at least four times the last paint's duration
// has passed since that paint began: a large view on a slow machine then paints less often
// instead of taking the whole message thread.
#pragma once

#include "editor/analysis/AnalysisPainter.h"
#include "editor/analysis/BelmorAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class BelmorAnalysis::View : public juce::Component, public AnalysisViewState
{
public:
    View (BelmorAnalysis& analysis, int index);
    ~View() override;

    int getIndex() const noexcept { return index; }
    BelmorAnalysis& getAnalysis() const noexcept { return analysis; }

    /** The colour behind the display and of an empty sonogram (the window's look). */
    void setBackground (juce::Colour colour);
    juce::Colour getBackground() const noexcept { return background; }

    bool isShowingForAnalysis() const override;
    bool hasVisibleAreaForAnalysis() const override;
    void repaintForAnalysis() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** What choosing a menu item does (the menu's callback; tests call it directly). */
    void choose (int item);
    /** The view's menu as the right click shows it. */
    juce::PopupMenu createMenu() const;

    /** Paints so far, and how long the last one took (milliseconds). */
    int getPaintCount() const noexcept { return paints; }
    double getLastPaintDuration() const noexcept { return lastPaintDuration; }

private:
    BelmorAnalysis& analysis;
    const int index;
    juce::Point<int> lastMouse;
    bool hovering = false;
    juce::Colour background { defaultBackground };
    AnalysisPainter painter;
    double lastPaintStart = 0.0, lastPaintDuration = 0.0;
    int paints = 0;

    JUCE_DECLARE_NON_COPYABLE (View)
};
} // namespace Ui
