// The live analysis of the plug-in's output and the mini-plugin's debug signal: a timer on
// the message thread drains the processor's analysis ring into a history, computes windowed
// spectra, smooths them, keeps fading trails and paints sonogram columns, for whichever of
// its three views (0 scope, 1 spectrum, 2 sonogram) is on screen. A separate window's
// analysis is built with the main one as its main: it drains nothing itself and is fed by
// the main one's tick.
//
// Everything here runs on the message thread; the ring is the one place it meets the audio
// thread. Nothing allocates after construction but the FFT's preparation.
#pragma once

#include "editor/analysis/AnalysisSettings.h"
#include "editor/analysis/AnalysisViewState.h"
#include "editor/analysis/SpectrumTransform.h"
#include "engine/feed/AnalysisRing.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ui
{
class BelmorAnalysis : private juce::Timer
{
public:
    enum ViewIndex
    {
        scopeView = 0,
        spectrumView = 1,
        sonogramView = 2,
        viewCount = 3
    };

    static constexpr int historySize = 262144;
    static constexpr int drainSize = 32768;
    static constexpr int trailCapacity = 6;
    static constexpr int sonogramColumns = 768;
    static constexpr int sonogramRows = 384;
    static constexpr std::uint32_t defaultBackground = 0xff17191d;

    class View;     // a display on screen (BelmorAnalysisView.h)
    class Floating; // the separate analysis window (BelmorAnalysisFloating.h)

    struct HistoryRecord
    {
        float output = 0.0f;
        float debug = 0.0f;
        bool flag = false;
    };

    struct Trail
    {
        std::vector<float> output, debug;
        bool hasDebug = false;
    };

    /** The main analysis drains `ring` on its own 60 Hz timer (main null); a separate window's
        analysis names its main, which then feeds it (ring unused). */
    BelmorAnalysis (Engine::AnalysisRing* ring, BelmorAnalysis* main = nullptr);
    ~BelmorAnalysis() override;

    BelmorAnalysis (const BelmorAnalysis&) = delete;
    BelmorAnalysis& operator= (const BelmorAnalysis&) = delete;

    /** The view at index (scopeView .. sonogramView), or null to forget it. */
    void setView (int index, AnalysisViewState* view) noexcept;
    /** The colour an empty sonogram picture is filled with (the view's look). */
    void setBackground (juce::Colour colour) noexcept;

    /** One timer tick at the high-resolution millisecond time nowMs (main analysis only). */
    void tick (double nowMs) noexcept;

    /** What a choice of the view's menu does to the analysis (item identifiers as the menu
        has them); false for an item that is not the analysis' own (the separate window's). */
    bool choose (int viewIndex, int item);
    /** A wheel step over the view: the scope's time span or the others' zoom. */
    void wheel (int viewIndex, bool forwards);
    /** The timer's rate: the refresh rate, or while the separate window shows, the larger of
        this and its analysis' refresh rates. */
    void updateTimerRate();
    /** The timer's interval in milliseconds (0 while it is stopped). */
    int getTimerIntervalMs() const noexcept { return getTimerInterval(); }

    /** Empties history-derived state: spectra, trails, the sonogram picture. */
    void clearHistory() noexcept;
    /** Forgets the history itself too and waits for the next sample to start anew. */
    void reset() noexcept;

    //==========================================================================================
    AnalysisSettings& getSettings (int index) noexcept { return settings[(size_t) index]; }
    const AnalysisSettings& getSettings (int index) const noexcept { return settings[(size_t) index]; }
    int getActiveView() const noexcept { return activeView; }
    bool isFed() const noexcept { return fed; }
    bool isStarted() const noexcept { return started; }
    bool hasSpectrum() const noexcept { return spectrumReady; }
    bool hasDebug() const noexcept { return debugPresent; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getHop() const noexcept { return hop; }
    int getRefreshRate() const noexcept { return refreshRate; }
    std::uint64_t getLastPosition() const noexcept { return lastPosition; }
    int getSpectraComputed() const noexcept { return spectraComputed; }

    const HistoryRecord* getHistory() const noexcept { return history.data(); }
    int getHistoryWriteIndex() const noexcept { return historyWrite; }
    int getHistoryCount() const noexcept { return historyCount; }

    int getPreparedFftSize() const noexcept { return preparedSize; }
    int getPreparedWindow() const noexcept { return preparedWindow; }
    const std::vector<float>& getOutputMagnitudes() const noexcept { return outputMagnitudes; }
    const std::vector<float>& getDebugMagnitudes() const noexcept { return debugMagnitudes; }
    const std::vector<float>& getSmoothedOutput() const noexcept { return smoothedOutput; }
    const std::vector<float>& getSmoothedDebug() const noexcept { return smoothedDebug; }
    /** Snapshot i of the trail, oldest first (i < getTrailCount()). */
    const Trail& getTrail (int i) const noexcept;
    int getTrailCount() const noexcept { return trailCount; }

    const juce::Image& getSonogram() const noexcept { return sonogram; }
    int getSonogramWriteColumn() const noexcept { return sonogramColumn; }
    int getSonogramFilledColumns() const noexcept { return sonogramFilled; }
    /** Times the sonogram picture was cleared: a painter's scaled copy is stale when it moves. */
    int getSonogramClears() const noexcept { return sonogramClears; }
    /** Columns added since construction. */
    std::int64_t getSonogramColumnsAdded() const noexcept { return sonogramColumnsAdded; }

    /** The normalisation gain of the view's settings over the current smoothed spectrum. */
    double normalisationGain (int viewIndex) const noexcept;

    BelmorAnalysis* getMain() const noexcept { return main; }
    BelmorAnalysis* getSeparate() const noexcept { return separate; }

    /** The painted view at index, or null when that view is a test's or none. */
    View* getPaintedView (int index) const noexcept;

    /** Opens the separate window on view `index` (replacing an earlier one), then sets the
        timer's rate (main analysis only). */
    void openSeparateWindow (int index);
    /** Hides the separate window, then sets the timer's rate. */
    void hideSeparateWindow();
    /** The separate window, or null (main analysis only). */
    Floating* getFloating() const noexcept { return floating.get(); }
    /** Whether the separate window exists and is visible. */
    bool isSeparateWindowVisible() const noexcept;
    /** Where the separate window logs its states (none when empty). */
    void setWindowLogFile (const juce::File& file) { windowLogFile = file; }
    const juce::File& getWindowLogFile() const noexcept { return windowLogFile; }

    /** Trail snapshots taken since construction: a painter redraws the trails when it moves. */
    int getSnapshotsTaken() const noexcept { return snapshotsTaken; }

private:
    void timerCallback() override;

    /** Finds the view to feed this tick; true when it is fed (not paused). */
    bool findActiveView() noexcept;
    void prepareFft (int n, int window);
    void process (const Engine::AnalysisRecord* entries, int count, double nowMs) noexcept;
    void computeSpectrum() noexcept;
    void addSonogramColumn() noexcept;
    void repaintViews() noexcept;

    std::array<AnalysisSettings, viewCount> settings;
    Engine::AnalysisRing* ring = nullptr;
    std::array<AnalysisViewState*, viewCount> views {};
    BelmorAnalysis* main = nullptr;
    BelmorAnalysis* separate = nullptr;
    std::unique_ptr<Floating> floating;
    juce::File windowLogFile;

    std::vector<HistoryRecord> history;
    std::vector<Engine::AnalysisRecord> drain;

    SpectrumTransform fft;
    std::vector<float> outputInput, debugInput;
    std::vector<float> outputMagnitudes, debugMagnitudes, smoothedOutput, smoothedDebug;
    std::array<Trail, trailCapacity> trails;

    int historyWrite = 0, historyCount = 0;
    int samplesSinceSpectrum = 0;
    int preparedSize = 0, preparedWindow = -1;
    int sonogramColumn = 0, sonogramFilled = 0;
    int trailWrite = 0, trailCount = 0;
    int spectraSinceSnapshot = 0;
    int refreshRate = 60;
    int hop = 735;
    int activeView = -1;
    int spectraComputed = 0;
    int snapshotsTaken = 0;
    int sonogramClears = 0;
    std::int64_t sonogramColumnsAdded = 0;
    bool started = false, spectrumReady = false, debugPresent = false, fed = false;
    std::uint64_t lastPosition = 0;
    double sampleRate = 44100.0;
    double lastRepaint = 0.0;
    juce::Colour background { defaultBackground };
    juce::Image sonogram;
};
} // namespace Ui
