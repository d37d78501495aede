// What an analysis needs to know of one of its views: whether it is on screen with an area
// to draw in, and how to ask it to draw again. The painted view answers from its component;
// a test answers as it likes.
#pragma once

namespace Ui
{
class AnalysisViewState
{
public:
    virtual ~AnalysisViewState() = default;

    /** The view and all its parents are visible (and it is on the desktop). */
    virtual bool isShowingForAnalysis() const = 0;
    /** Some part of the view is not clipped away. */
    virtual bool hasVisibleAreaForAnalysis() const = 0;
    /** Asks the view to paint the analysis' current state. */
    virtual void repaintForAnalysis() = 0;
};
} // namespace Ui
