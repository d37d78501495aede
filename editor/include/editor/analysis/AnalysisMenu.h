// The right-click menu of an analysis view: its items and submenus with the current values
// ticked, by the identifiers BelmorAnalysis::choose answers (and the window items 6, 7 and
// 700 to 702 that the view acts on itself).
#pragma once

#include "editor/analysis/AnalysisSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
class AnalysisMenu
{
public:
    enum Item
    {
        openWindowItem = 6,
        closeWindowItem = 7,
        firstPlotItem = 700,
        lastPlotItem = 702
    };

    /** The menu of view `viewIndex` with settings s; `separate` in the analysis window, where
        "Plot" takes the place of "Open in analysis window"; closeEnabled for item 7. */
    static juce::PopupMenu build (const AnalysisSettings& s, int viewIndex, int refreshRate, bool separate,
                                  bool closeEnabled);
};
} // namespace Ui
