/*
 * Builds the right-click menu for one analysis view, with each entry ticked from the current
 * settings. Item ids fall into bands, so whoever handles the chosen id can tell the setting from
 * the band and the value from the offset. Scope views get latch and time span entries, while the
 * other views get frequency axis and FFT entries, and the last entries change with whether the
 * view sits in a separate window.
 */
#include "editor/analysis/AnalysisMenu.h"

#include "editor/analysis/AnalysisWindows.h"
#include "editor/analysis/BelmorAnalysis.h"

namespace Ui
{
juce::PopupMenu AnalysisMenu::build (const AnalysisSettings& s, int viewIndex, int refreshRate, bool separate,
                                     bool closeEnabled)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Grid lines", true, s.gridLines);
    menu.addItem (2, "Pause", true, s.pause);
    menu.addItem (3, "Normalise", true, s.normalise);

    juce::PopupMenu rates;
    // Refresh rate items use the rate itself as their id.
    rates.addItem (30, "30 Hz", true, refreshRate == 30);
    rates.addItem (60, "60 Hz", true, refreshRate == 60);
    menu.addSubMenu ("Refresh rate", rates);

    juce::PopupMenu ranges;
    // Listed from shallow to deep, but the id is 100 plus the settings value, so the order on
    // screen differs from the order of the values.
    static const std::pair<int, const char*> rangeItems[] = { { 0, "Linear" },
                                                              { 1, "Logarithmic (-60 dB)" },
                                                              { 3, "Logarithmic (-90 dB)" },
                                                              { 2, "Logarithmic (-100 dB)" },
                                                              { 4, "Logarithmic (-120 dB)" } };
    for (const auto& [range, name] : rangeItems)
        ranges.addItem (100 + range, name, true, s.amplitudeRange == range);
    menu.addSubMenu ("Amplitude range", ranges);

    if (viewIndex != BelmorAnalysis::scopeView)
    {
        juce::PopupMenu axes;
        const char* axisNames[] = { "Linear", "Logarithmic (auto)", "Logarithmic (audio; base 10)",
                                    "Logarithmic (music; base 2)" };
        // Item i is ticked when frequencyAxis equals i, so the names must follow the order of the
        // axis values.
        for (int i = 0; i < 4; ++i)
            axes.addItem (300 + i, axisNames[i], true, s.frequencyAxis == i);
        menu.addSubMenu ("Frequency axis", axes);

        juce::PopupMenu windows;
        for (int i = 0; i < AnalysisWindows::count; ++i)
            windows.addItem (400 + i, AnalysisWindows::getName (i), true, s.fftWindow == i);
        menu.addSubMenu ("FFT window", windows);

        juce::PopupMenu sizes;
        // Sizes 256 to 65536 samples, with ids 508 to 516 holding the power of two.
        for (int power = 8; power <= 16; ++power)
            sizes.addItem (500 + power, juce::String (1 << power) + " samples", true, s.fftSize == (1 << power));
        menu.addSubMenu ("FFT size", sizes);

        juce::PopupMenu smoothing;
        const std::pair<const char*, float> times[] = {
            { "Off", 0.0f }, { "Fast", 0.025f }, { "Medium", 0.06f }, { "Slow", 0.18f }
        };
        for (int i = 0; i < 4; ++i)
            smoothing.addItem (600 + i, times[i].first, true, s.smoothingSeconds == times[i].second);
        menu.addSubMenu ("Smoothing", smoothing);

        if (viewIndex == BelmorAnalysis::sonogramView)
            menu.addItem (4, "Colour sonogram", true, s.colourSonogram);
    }
    else
    {
        juce::PopupMenu latch;
        const char* latchNames[] = { "Off", "Output peak", "Debug peak", "Output zero crossing",
                                     "Debug zero crossing" };
        for (int i = 0; i < 5; ++i)
            latch.addItem (200 + i, latchNames[i], true, s.latch == i);
        menu.addSubMenu ("Latch", latch);

        juce::PopupMenu spans;
        // Time spans get ids 210 to 217 in list order, just past the five latch ids 200 to 204.
        const int milliseconds[] = { 5, 10, 20, 50, 100, 200, 500, 1000 };
        for (int i = 0; i < 8; ++i)
            spans.addItem (210 + i, juce::String (milliseconds[i]) + " ms", true,
                           s.timeSpanMs == (double) milliseconds[i]);
        menu.addSubMenu ("Time span", spans);
    }

    menu.addItem (5, "Reset zoom / clear history");

    if (separate)
    {
        juce::PopupMenu plots;
        const char* plotNames[] = { "Scope", "Spectrum", "Sonogram" };
        // The plot item for index i is ticked when viewIndex is i, so the names follow the view
        // index order.
        for (int i = 0; i < 3; ++i)
            plots.addItem (firstPlotItem + i, plotNames[i], true, viewIndex == i);
        menu.addSubMenu ("Plot", plots);
    }
    else
    {
        menu.addItem (openWindowItem, "Open in analysis window");
    }

    menu.addItem (closeWindowItem, "Close analysis window", closeEnabled);
    return menu;
}
} // namespace Ui
