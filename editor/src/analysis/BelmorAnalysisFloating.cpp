/*
 * A floating document window that holds its own separate analysis and one View for each view
 * index, showing one view at a time. It borrows the look-and-feel and background from the main
 * analysis's scope view. It applies the native light or dark theme whenever its peer is replaced,
 * its visibility changes or the desktop's dark mode changes. When a log file is set, it also
 * records display changes and the paint that follows them.
 */
#include "editor/analysis/BelmorAnalysisFloating.h"

#include "editor/analysis/NativeWindow.h"
#include "editor/analysis/WindowLog.h"

#include <unistd.h>

namespace Ui
{
/** Hears JUCE replace the window's native window (a peer made anew carries no properties). */
class BelmorAnalysis::Floating::PeerWatch : public juce::ComponentMovementWatcher
{
public:
    explicit PeerWatch (Floating& w) : juce::ComponentMovementWatcher (&w), window (w) {}

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { window.applyTheme(); }
    void componentVisibilityChanged() override { window.applyTheme(); }

private:
    Floating& window;
};

// The analysis is built with the main analysis, so its constructor registers it as the main's
// separate analysis.
BelmorAnalysis::Floating::Floating (BelmorAnalysis& mainAnalysis, int viewIndex)
    : juce::DocumentWindow ("Vemra Belmor - Analysis", juce::Colour (backgroundColour), allButtons, true),
      main (mainAnalysis), analysis (std::make_unique<BelmorAnalysis> (nullptr, &mainAnalysis)),
      logFile (mainAnalysis.getWindowLogFile())
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);

    // It looks as the main's first view does: its look-and-feel and background.
    auto* first = main.getPaintedView (scopeView);
    if (first != nullptr)
        setLookAndFeel (&first->getLookAndFeel());

    for (int i = 0; i < viewCount; ++i)
    {
        // Each View registers itself with this window's analysis.
        views[(size_t) i] = std::make_unique<View> (*analysis, i);
        if (first != nullptr)
            views[(size_t) i]->setBackground (first->getBackground());
    }

    // The watcher exists before the window is shown, so a new peer receives the theme.
    peerWatch = std::make_unique<PeerWatch> (*this);
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    showView (viewIndex);

    // The window is 800 by 420. It is centred on the view that opened it, or on the primary
    // display's user area.
    auto area = juce::Rectangle<int> (800, 420);
    if (auto* opener = main.getPaintedView (viewIndex); opener != nullptr && opener->isShowing())
        area = area.withCentre (opener->getScreenBounds().getCentre());
    else
        area = area.withCentre (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre());
    setBounds (area);
    setVisible (true);
    applyTheme();
}

BelmorAnalysis::Floating::~Floating()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    peerWatch.reset();
    // The content is not owned, so it is detached before the views it points to are destroyed.
    clearContentComponent();
    for (auto& view : views)
        view.reset();
    // The views are destroyed before the analysis, because each View's destructor unregisters from
    // it.
    analysis.reset();
    setLookAndFeel (nullptr);
}

void BelmorAnalysis::Floating::showView (int viewIndex)
{
    shown = juce::jlimit (0, viewCount - 1, viewIndex);
    // Passing false keeps the window's size instead of resizing it to the view.
    setContentNonOwned (views[(size_t) shown].get(), false);
}

void BelmorAnalysis::Floating::closeButtonPressed()
{
    setVisible (false);
    // A hidden window no longer raises the timer rate.
    main.updateTimerRate();
}

void BelmorAnalysis::Floating::darkModeSettingChanged() { applyTheme(); }

void BelmorAnalysis::Floating::applyTheme()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    appliedDark = juce::Desktop::getInstance().isDarkModeActive();
    // themeApplied records whether the native call succeeded.
    themeApplied = NativeWindow::setThemeVariant ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                  appliedDark);
}

void BelmorAnalysis::Floating::moved()
{
    juce::DocumentWindow::moved();
    checkDisplay();
}

void BelmorAnalysis::Floating::resized()
{
    juce::DocumentWindow::resized();
    checkDisplay();
}

void BelmorAnalysis::Floating::checkDisplay()
{
    if (! isOnDesktop() || getWidth() <= 0)
        return;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        displayChanged (*display);
}

void BelmorAnalysis::Floating::displayChanged (const juce::Displays::Display& display)
{
    // lastDisplayScale is 0 only before the first display is seen. That first call just records
    // the display and triggers no redraw.
    const bool first = lastDisplayScale == 0.0;
    if (display.totalArea == lastDisplayArea && display.scale == lastDisplayScale)
        return;

    lastDisplayArea = display.totalArea;
    lastDisplayScale = display.scale;
    if (first)
        return;

    // A new display or scale: everything is painted again, as it will be shown there.
    redrawPending = true;
    // The flag makes the next paintOverChildren log the paint that results.
    paintLogPending = true;
    log ("monitor-redraw", {});
    repaint();
}

void BelmorAnalysis::Floating::paintOverChildren (juce::Graphics& g)
{
    if (! paintLogPending)
        return;
    paintLogPending = false;
    redrawPending = false;
    log ("paint", g.getClipBounds());
}

void BelmorAnalysis::Floating::log (const char* event, juce::Rectangle<int> painted)
{
    // A default File means logging is off.
    if (logFile == juce::File())
        return;

    WindowLog::Entry entry;
    entry.milliseconds = juce::Time::getMillisecondCounter();
    entry.pid = (std::int64_t)::getpid();
    entry.event = event;
    entry.clientWidth = getWidth();
    entry.clientHeight = getHeight();
    entry.display = lastDisplayArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        entry.dpi = display->dpi;
    entry.pending = redrawPending;
    entry.painted = painted;
    if (auto* peer = getPeer())
    {
        entry.window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        entry.iconic = peer->isMinimised();
        if (const auto state = NativeWindow::describe (entry.window))
        {
            entry.rect = state->rect;
            entry.mapped = state->mapped;
        }
    }
    WindowLog::append (logFile, WindowLog::format (entry));
}
} // namespace Ui
