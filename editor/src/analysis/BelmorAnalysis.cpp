/*
 * Drives the analysis views from audio records that the engine writes into a shared ring. The main
 * analysis (the one with no main) owns the timer and the drain buffer; each tick it empties the
 * ring and feeds the same records to itself and to the separate window's analysis. Each analysis
 * feeds its highest-index visible view and keeps the samples in a history ring. Every hop it takes
 * an FFT, smooths the magnitudes, snapshots trails and, for the sonogram, paints one image column.
 * Menu choices and the mouse wheel change the per-view settings and clear what has built up.
 */
#include "editor/analysis/BelmorAnalysis.h"

#include "editor/analysis/AnalysisMapping.h"
#include "editor/analysis/BelmorAnalysisFloating.h"
#include "editor/analysis/AnalysisWindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ui
{
namespace
{
// Ring indices wrap by masking with this value.
constexpr std::uint32_t ringMask = Engine::AnalysisRing::mask;

/** v, or 0 when its exponent bits are all ones (an infinity or a NaN): such a sample would
    poison every spectrum that holds it. */
float finiteOrZero (float v) noexcept
{
    std::uint32_t bits = 0;
    // Copying into an integer reads the bit pattern without breaking aliasing rules.
    std::memcpy (&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : v;
}

/** Writes a pixel of an RGB picture without a graphics context (which would allocate). */
void setPixel (const juce::Image::BitmapData& data, int x, int y, juce::Colour c) noexcept
{
    // The sonogram image is built as RGB, so the pixel pointer is cast to PixelRGB.
    reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y))->set (c.getPixelARGB());
}
} // namespace

BelmorAnalysis::BelmorAnalysis (Engine::AnalysisRing* analysisRing, BelmorAnalysis* mainAnalysis)
    : ring (analysisRing), main (mainAnalysis), history ((size_t) historySize),
      sonogram (juce::Image::RGB, sonogramColumns, sonogramRows, false, juce::SoftwareImageType())
{
    // This is set before the copy in the separate branch, so a separate analysis takes the scope
    // range from its main.
    settings[scopeView].amplitudeRange = AnalysisSettings::linearRange;

    if (main == nullptr)
    {
        Engine::AnalysisRecord empty;
        empty.sampleRate = 44100.0;
        drain.assign ((size_t) drainSize, empty);
        // Only the main analysis runs a timer and holds a drain; a separate analysis is driven
        // from its main's tick.
        startTimerHz (refreshRate);
    }
    else
    {
        settings = main->settings;
        refreshRate = main->refreshRate;
        main->separate = this;
    }

    // Fills the sonogram with the background colour before anything is drawn.
    clearHistory();
}

BelmorAnalysis::~BelmorAnalysis()
{
    stopTimer();
    // Destroying the floating window first destroys its separate analysis, whose destructor clears
    // this->separate.
    floating.reset();

    if (main == nullptr && ring != nullptr)
        ring->enabled.store (false);
    if (main != nullptr && main->separate == this)
        main->separate = nullptr;
    if (separate != nullptr)
        separate->main = nullptr;
}

void BelmorAnalysis::setView (int index, AnalysisViewState* view) noexcept
{
    jassert (index >= 0 && index < viewCount);
    views[(size_t) index] = view;
}

void BelmorAnalysis::setBackground (juce::Colour colour) noexcept
{
    background = colour;
    clearHistory();
}

//==============================================================================================
void BelmorAnalysis::timerCallback() { tick (juce::Time::getMillisecondCounterHiRes()); }

void BelmorAnalysis::tick (double nowMs) noexcept
{
    // Only the main analysis drains the ring (one consumer); it feeds the separate window's.
    if (main != nullptr || drain.empty() || ring == nullptr)
        return;

    // Both analyses update their active view every tick, even when neither is fed, so view
    // switches and pauses take effect.
    const bool mainFed = findActiveView();
    const bool separateFed = separate != nullptr && separate->findActiveView();
    const bool wanted = mainFed || separateFed;

    // The flag is written only when it changes.
    if (ring->enabled.load (std::memory_order_relaxed) != wanted)
        ring->enabled.store (wanted, std::memory_order_relaxed);

    if (! wanted)
    {
        // While nothing is wanted, unread audio is dropped, so resuming starts from the present.
        ring->readIndex.store (ring->writeIndex.load (std::memory_order_acquire), std::memory_order_release);
        return;
    }

    // At most about a tenth of a second of audio per tick: after a stall the views jump to
    // the present instead of working through the past.
    const double rate = mainFed ? sampleRate : separate->sampleRate;
    // For example, 48000 Hz allows 4800 records, 8000 Hz is raised to 1024, and 192000 Hz is
    // capped at 16384.
    const auto allowed = (std::uint32_t) juce::jlimit (1024, 16384, (int) (rate * 0.1));
    const std::uint32_t write = ring->writeIndex.load (std::memory_order_acquire);
    std::uint32_t read = ring->readIndex.load (std::memory_order_relaxed);

    if (((write - read) & ringMask) > allowed)
    {
        read = (write - allowed) & ringMask;
        // Skipping audio breaks the sample sequence, so both histories start over.
        reset();
        if (separate != nullptr)
            separate->reset();
    }

    // More than drainSize records are left in the ring for the next tick.
    const int count = (int) std::min ((write - read) & ringMask, (std::uint32_t) drainSize);
    // The copy is split at the end of the ring: with read at capacity - 10 and count 30, ten
    // records come from the end and twenty from the start.
    const int firstPart = std::min (count, (int) (Engine::AnalysisRing::capacity - read));
    std::copy_n (ring->records + read, firstPart, drain.data());
    std::copy_n (ring->records, count - firstPart, drain.data() + firstPart);
    // Storing with release hands the consumed slots back to the producer.
    ring->readIndex.store ((read + (std::uint32_t) count) & ringMask, std::memory_order_release);

    if (mainFed)
        process (drain.data(), count, nowMs);
    if (separateFed)
        separate->process (drain.data(), count, nowMs);
}

bool BelmorAnalysis::findActiveView() noexcept
{
    int candidate = -1;
    // The search runs from the highest index down, so when several views are visible the last one
    // wins.
    for (int i = viewCount; --i >= 0;)
    {
        const auto* view = views[(size_t) i];
        if (view != nullptr && view->isShowingForAnalysis() && view->hasVisibleAreaForAnalysis())
        {
            candidate = i;
            break;
        }
    }

    if (candidate < 0)
    {
        if (activeView >= 0)
            reset();
        activeView = -1;
        fed = false;
        return false;
    }

    // Switching views discards state that was built for the previous view's settings.
    if (candidate != activeView)
    {
        reset();
        activeView = candidate;
    }

    // A paused view stays the active one and keeps its picture; it is only not fed.
    const auto& s = settings[(size_t) candidate];
    if (s.pause)
    {
        started = false;
        fed = false;
        return false;
    }

    // The scope needs no FFT. Spectral views prepare one lazily when their size or window differs
    // from the prepared one.
    if (candidate != scopeView && (s.fftSize != preparedSize || s.fftWindow != preparedWindow))
        prepareFft (s.fftSize, s.fftWindow);

    fed = true;
    return true;
}

void BelmorAnalysis::prepareFft (int n, int window)
{
    // Sizes from 256 to 65536 match the menu's FFT-size items 508 to 516.
    jassert (n >= 256 && n <= 65536 && juce::isPowerOfTwo (n));

    fft.prepare (n, window);
    outputInput.assign ((size_t) n, 0.0f);
    debugInput.assign ((size_t) n, 0.0f);

    // A real FFT of n samples has n / 2 + 1 bins, for example 513 for 1024.
    const auto bins = (size_t) (n / 2 + 1);
    for (auto* v : { &outputMagnitudes, &debugMagnitudes, &smoothedOutput, &smoothedDebug })
        v->assign (bins, 0.0f);
    for (auto& trail : trails)
    {
        trail.output.assign (bins, 0.0f);
        trail.debug.assign (bins, 0.0f);
        trail.hasDebug = false;
    }

    preparedSize = n;
    preparedWindow = window;
    // The smoothed spectra and the sonogram were built with the old size, so they are cleared.
    clearHistory();
}

void BelmorAnalysis::process (const Engine::AnalysisRecord* entries, int count, double nowMs) noexcept
{
    if (activeView < 0)
        return;

    const auto& s = settings[(size_t) activeView];
    const bool spectral = activeView != scopeView;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = entries[i];

        // A gap in frame positions or a change of rate restarts the history, so a spectrum never
        // spans audio that was not contiguous.
        if (! started || entry.framePosition != lastPosition + 1 || entry.sampleRate != sampleRate)
        {
            reset();
            // The rate is kept at least 1, because hop and the smoothing factor divide by it.
            sampleRate = std::max (1.0, entry.sampleRate);
        }
        started = true;
        lastPosition = entry.framePosition;

        history[(size_t) historyWrite] = { finiteOrZero (entry.mono), finiteOrZero (entry.debug), entry.hasDebug };
        historyWrite = (historyWrite + 1) & (historySize - 1);
        historyCount = std::min (historyCount + 1, historySize);

        // hop is at least a quarter of the FFT and at least one repaint's worth of samples. At
        // 48000 Hz and 60 Hz, that is max(1024, 800) = 1024 for a 4096-point FFT.
        hop = std::max (s.fftSize / 4, (int) std::lround (sampleRate / refreshRate));

        // No spectrum is taken until the history holds a full FFT frame.
        if (spectral && ++samplesSinceSpectrum >= hop && historyCount >= preparedSize)
        {
            samplesSinceSpectrum = 0;
            computeSpectrum();
            if (activeView == sonogramView)
                addSonogramColumn();
        }
    }

    // The timer counts whole milliseconds (16 at 60 Hz) and its ticks come a little early or
    // late, so waiting for a full 1000 / rate would skip every other tick: half a tick of
    // slack keeps one repaint per interval of the analysis' own rate.
    const auto* timer = main != nullptr ? main : this;
    // Integer division, so 60 Hz gives 16 ms and slack is 8, and a repaint happens once at least 8
    // ms have passed.
    const double interval = (double) (1000 / refreshRate);
    const double slack = timer->getTimerInterval() / 2.0;
    if (nowMs - lastRepaint >= interval - slack)
    {
        lastRepaint = nowMs;
        views[(size_t) activeView]->repaintForAnalysis();
    }
}

void BelmorAnalysis::computeSpectrum() noexcept
{
    const int n = preparedSize;
    // The window covers the newest n samples, ending just before historyWrite.
    const int start = (historyWrite - n) & (historySize - 1);
    bool anyDebug = false;

    for (int i = 0; i < n; ++i)
    {
        const auto& record = history[(size_t) ((start + i) & (historySize - 1))];
        outputInput[(size_t) i] = record.output;
        // Samples without the flag contribute zero to the debug input.
        debugInput[(size_t) i] = record.flag ? record.debug : 0.0f;
        anyDebug = anyDebug || record.flag;
    }

    // Passing nullptr skips the debug transform when no sample in the frame carries debug data.
    fft.magnitudes (outputInput.data(), anyDebug ? debugInput.data() : nullptr, outputMagnitudes.data(),
                    debugMagnitudes.data());

    const double smoothing = settings[(size_t) activeView].smoothingSeconds;
    // The first spectrum after a clear is taken whole. After that a one-pole factor applies: hop
    // 1024, 0.06 s and 48000 Hz give 1 - exp(-0.356), about 0.30.
    const float a = ! spectrumReady || smoothing <= 0.0 ? 1.0f
                                                        : (float) (1.0 - std::exp (-hop / (smoothing * sampleRate)));
    const int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        smoothedOutput[(size_t) k] += (outputMagnitudes[(size_t) k] - smoothedOutput[(size_t) k]) * a;
        smoothedDebug[(size_t) k] += (debugMagnitudes[(size_t) k] - smoothedDebug[(size_t) k]) * a;
    }

    spectrumReady = true;
    debugPresent = anyDebug;
    ++spectraComputed;

    // Every fourth spectrum is copied into the trail ring, overwriting the oldest once
    // trailCapacity is reached.
    if (++spectraSinceSnapshot >= 4)
    {
        spectraSinceSnapshot = 0;
        auto& trail = trails[(size_t) trailWrite];
        std::copy (smoothedOutput.begin(), smoothedOutput.end(), trail.output.begin());
        std::copy (smoothedDebug.begin(), smoothedDebug.end(), trail.debug.begin());
        trail.hasDebug = debugPresent;
        trailWrite = (trailWrite + 1) % trailCapacity;
        trailCount = std::min (trailCount + 1, trailCapacity);
        ++snapshotsTaken;
    }
}

void BelmorAnalysis::addSonogramColumn() noexcept
{
    const auto& s = settings[sonogramView];
    const int n = preparedSize;
    const double gain = normalisationGain (sonogramView);
    const juce::Image::BitmapData data (sonogram, sonogramColumn, 0, 1, sonogramRows,
                                        juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < sonogramRows; ++row)
    {
        // Row 0 is the top and maps to position 1, the highest frequency on the axis.
        const double position = 1.0 - row / (double) (sonogramRows - 1);
        const double frequency = AnalysisMapping::frequencyAt (position, s.frequencyAxis, sampleRate, s.zoom);
        const auto bin = (size_t) AnalysisMapping::binOf (frequency, n, sampleRate);
        const double level = AnalysisMapping::displayLevel (smoothedOutput[bin], s.amplitudeRange, gain);
        auto colour = AnalysisMapping::levelColour (level, s.colourSonogram);
        // When debug data is present, its level tints the colour of the output level.
        if (debugPresent)
            colour = AnalysisMapping::withDebug (
                colour, AnalysisMapping::displayLevel (smoothedDebug[bin], s.amplitudeRange, gain));
        setPixel (data, 0, row, colour);
    }

    // The column index wraps around the image. sonogramFilled stops at the image width.
    sonogramColumn = (sonogramColumn + 1) % sonogramColumns;
    sonogramFilled = std::min (sonogramFilled + 1, sonogramColumns);
    ++sonogramColumnsAdded;
}

//==============================================================================================
void BelmorAnalysis::clearHistory() noexcept
{
    samplesSinceSpectrum = 0;
    sonogramColumn = 0;
    sonogramFilled = 0;
    trailCount = 0;
    spectrumReady = false;
    debugPresent = false;
    ++sonogramClears;

    const juce::Image::BitmapData data (sonogram, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < sonogramRows; ++y)
        for (int x = 0; x < sonogramColumns; ++x)
            setPixel (data, x, y, background);

    // These are zeroed together with spectrumReady being false, so the next spectrum replaces them
    // whole.
    std::fill (smoothedOutput.begin(), smoothedOutput.end(), 0.0f);
    std::fill (smoothedDebug.begin(), smoothedDebug.end(), 0.0f);
}

void BelmorAnalysis::reset() noexcept
{
    historyWrite = 0;
    historyCount = 0;
    started = false;
    clearHistory();
}

const BelmorAnalysis::Trail& BelmorAnalysis::getTrail (int i) const noexcept
{
    jassert (i >= 0 && i < trailCount);
    // Index 0 is the oldest snapshot. With a capacity of 8, trailWrite 2 and trailCount 8, i = 0
    // maps to slot 2.
    return trails[(size_t) ((trailWrite - trailCount + i + trailCapacity) % trailCapacity)];
}

double BelmorAnalysis::normalisationGain (int viewIndex) const noexcept
{
    return AnalysisMapping::normalisationGain (settings[(size_t) viewIndex].normalise, spectrumReady,
                                               smoothedOutput.data(), debugPresent ? smoothedDebug.data() : nullptr,
                                               (int) smoothedOutput.size());
}

//==============================================================================================
bool BelmorAnalysis::choose (int viewIndex, int item)
{
    jassert (viewIndex >= 0 && viewIndex < viewCount);
    auto& s = settings[(size_t) viewIndex];
    static constexpr double timeSpans[] = { 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0 };
    static constexpr float smoothingTimes[] = { 0.0f, 0.025f, 0.06f, 0.18f };
    bool clears = true;

    if (item == 1)
    {
        s.gridLines = ! s.gridLines;
        clears = false;
    }
    else if (item == 2)
    {
        s.pause = ! s.pause;
        // Resuming after a pause always starts a new sequence, because process resets when started
        // is false.
        started = false;
        clears = false;
    }
    else if (item == 3)
        s.normalise = ! s.normalise;
    else if (item == 4)
        s.colourSonogram = ! s.colourSonogram;
    else if (item == 5)
    {
        s.zoom = 1.0f;
        s.timeSpanMs = 20.0;
        reset();
    }
    else if (item == 30 || item == 60)
    {
        // Items 30 and 60 are the refresh rates themselves.
        refreshRate = item;
        updateTimerRate();
    }
    else if (item >= 100 && item <= 104)
        s.amplitudeRange = item - 100;
    else if (item >= 200 && item <= 204)
    {
        s.latch = item - 200;
        clears = false;
    }
    else if (item >= 210 && item <= 217)
    {
        s.timeSpanMs = timeSpans[item - 210];
        clears = false;
    }
    else if (item >= 300 && item <= 303)
    {
        s.frequencyAxis = item - 300;
        s.zoom = 1.0f;
    }
    else if (item >= 400 && item < 400 + AnalysisWindows::count)
        s.fftWindow = item - 400;
    else if (item >= 508 && item <= 516)
        s.fftSize = 1 << (item - 500);
    else if (item >= 600 && item <= 603)
        s.smoothingSeconds = smoothingTimes[item - 600];
    else if (item >= 700 && item <= 702 && main != nullptr)
        reset(); // the separate window shows the chosen view
    else
        return false;

    if (clears)
        clearHistory();

    repaintViews();
    return true;
}

void BelmorAnalysis::wheel (int viewIndex, bool forwards)
{
    auto& s = settings[(size_t) viewIndex];

    // The scope time span changes by 0.8 or 1.25 per step, so 20 ms scrolled forwards becomes 16
    // ms. The span stays between 2 and 1000 ms.
    if (viewIndex == scopeView)
        s.timeSpanMs = juce::jlimit (2.0, 1000.0, s.timeSpanMs * (forwards ? 0.8 : 1.25));
    else
        s.zoom = juce::jlimit (1.0f, 50.0f, forwards ? s.zoom * 1.1f : s.zoom / 1.1f);

    clearHistory();
    if (auto* view = views[(size_t) viewIndex])
        view->repaintForAnalysis();
}

void BelmorAnalysis::updateTimerRate()
{
    // Only the main analysis owns the timer.
    if (main != nullptr)
        return main->updateTimerRate();

    int rate = refreshRate;
    if (separate != nullptr)
    {
        bool shown = false;
        for (const auto* view : separate->views)
            shown = shown || (view != nullptr && view->isShowingForAnalysis());
        // A shown separate window can raise the rate to its own, but never lower it.
        if (shown)
            rate = std::max (rate, separate->refreshRate);
    }

    // The timer restarts only when the whole-millisecond interval actually changes.
    if (getTimerInterval() != 1000 / rate)
        startTimerHz (rate);
}

BelmorAnalysis::View* BelmorAnalysis::getPaintedView (int index) const noexcept
{
    // Returns nullptr for any registered view that is not a View.
    return dynamic_cast<View*> (views[(size_t) index]);
}

void BelmorAnalysis::openSeparateWindow (int index)
{
    if (main != nullptr)
        return main->openSeparateWindow (index);

    // The old window and its separate analysis are destroyed before the new one registers as
    // separate.
    floating.reset();
    floating = std::make_unique<Floating> (*this, index);
    updateTimerRate();
}

void BelmorAnalysis::hideSeparateWindow()
{
    if (main != nullptr)
        return main->hideSeparateWindow();

    // The window is hidden, not destroyed, so its views and settings survive.
    if (floating != nullptr)
        floating->setVisible (false);
    updateTimerRate();
}

bool BelmorAnalysis::isSeparateWindowVisible() const noexcept
{
    const auto* owner = main != nullptr ? main : this;
    return owner->floating != nullptr && owner->floating->isVisible();
}

void BelmorAnalysis::repaintViews() noexcept
{
    // The menu's changes show in every view of the analysis and in the separate window's.
    for (auto* analysis : { this, separate })
        if (analysis != nullptr)
            for (auto* view : analysis->views)
                if (view != nullptr)
                    view->repaintForAnalysis();
}
} // namespace Ui
