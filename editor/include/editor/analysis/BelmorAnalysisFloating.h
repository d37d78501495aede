// The separate analysis window ("Vemra Belmor - Analysis"): a top-level window of its own
// with a native title bar, holding an analysis that its main analysis feeds and showing one
// of that analysis' three views. Its close button only hides it.
//
// The window manager may draw the title bar dark or light as the desktop theme says: the
// window carries _GTK_THEME_VARIANT, set again when the theme changes and whenever JUCE
// creates a new native window for it. When the window comes onto another display or scale
// it is repainted whole, and both events go to the window log.
#pragma once

#include "editor/analysis/BelmorAnalysis.h"
#include "editor/analysis/BelmorAnalysisView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace Ui
{
class BelmorAnalysis::Floating : public juce::DocumentWindow, private juce::DarkModeSettingListener
{
public:
    static constexpr std::uint32_t backgroundColour = 0xff24272d;

    /** Opens on the main's view `viewIndex`, 800 x 420, centred on that view, and shows it. */
    Floating (BelmorAnalysis& main, int viewIndex);
    ~Floating() override;

    BelmorAnalysis& getAnalysis() noexcept { return *analysis; }
    View& getView (int i) noexcept { return *views[(size_t) i]; }
    /** The view the window shows. */
    View& getShownView() noexcept { return *views[(size_t) shown]; }
    void showView (int viewIndex);

    /** The dark flag last set on the native window, and whether setting it worked. */
    bool getAppliedDark() const noexcept { return appliedDark; }
    bool wasThemeApplied() const noexcept { return themeApplied; }

    /** Where the window's events are logged (no log when empty). */
    void setLogFile (const juce::File& file) { logFile = file; }
    /** The window is now on this display (or its scale changed): repaint it whole, log
        "monitor-redraw", and "paint" at the next paint. Moves call it with JUCE's display. */
    void displayChanged (const juce::Displays::Display& display);

    void closeButtonPressed() override;
    void paintOverChildren (juce::Graphics& g) override;
    void moved() override;
    void resized() override;

private:
    class PeerWatch;

    void darkModeSettingChanged() override;
    void applyTheme();
    void checkDisplay();
    void log (const char* event, juce::Rectangle<int> painted);

    BelmorAnalysis& main;
    std::unique_ptr<BelmorAnalysis> analysis;
    std::array<std::unique_ptr<View>, viewCount> views;
    std::unique_ptr<PeerWatch> peerWatch;
    int shown = 0;
    bool appliedDark = false, themeApplied = false;
    juce::File logFile;
    juce::Rectangle<int> lastDisplayArea;
    double lastDisplayScale = 0.0;
    bool redrawPending = false, paintLogPending = false;

    JUCE_DECLARE_NON_COPYABLE (Floating)
};
} // namespace Ui
