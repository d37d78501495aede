/*
 * Draws one analysis view. paint fills the background, writes the status line, then draws the
 * sonogram, the grid, the scope or spectrum curves clipped to the plot, and finally the hover
 * crosshair with its readout. It uses AnalysisLayout for geometry and AnalysisMapping for
 * positions and levels, reading the sample history ring, the smoothed spectra, the trails and the
 * sonogram from a BelmorAnalysis. Between calls the painter keeps two caches: a picture of the
 * spectrum trails, redrawn only when its key changes, and a plot-sized copy of the sonogram,
 * rescaled only where new columns have arrived.
 */
#include "editor/analysis/AnalysisPainter.h"

#include "editor/analysis/AnalysisLayout.h"
#include "editor/analysis/AnalysisMapping.h"
#include "editor/analysis/AnalysisText.h"
#include "editor/analysis/BelmorAnalysis.h"

#include <cmath>

namespace Ui
{
namespace
{
const juce::Colour outputColour (0xff47d7ff);
const juce::Colour debugColour (0xffffcf56);
const juce::Colour white (0xffffffff);
constexpr float quarters[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

/** One spectrum curve over the plot: per step the largest magnitude of the bins it covers. */
juce::Path spectrumCurve (const float* magnitudes, const AnalysisSettings& s, int n, double sampleRate, double gain,
                          juce::Rectangle<float> plot)
{
    juce::Path path;
    // One point per pixel column, between 2 and 1600 points. magnitudes must hold at least n/2 + 1
    // values, because binOf can return n/2.
    const int steps = juce::jlimit (2, 1600, (int) plot.getWidth());
    path.preallocateSpace (steps * 3 + 3);
    int previousBin = -1;
    float flatY = 0.0f, flatEnd = 0.0f;
    bool flat = false; // a run at flatY waits to be ended at flatEnd

    for (int j = 0; j < steps; ++j)
    {
        const double frequency = AnalysisMapping::frequencyAt (j / (double) (steps - 1), s.frequencyAxis, sampleRate,
                                                               s.zoom);
        const int bin = AnalysisMapping::binOf (frequency, n, sampleRate);
        // Each point takes the largest of every bin passed since the previous point, so a narrow
        // peak between two pixels is not lost. When bins are wider than pixels, from equals bin
        // and the same bin repeats.
        const int from = j == 0 ? bin : juce::jmin (previousBin + 1, bin);
        float value = 0.0f;
        for (int k = from; k <= bin; ++k)
            value = juce::jmax (value, magnitudes[k]);
        previousBin = bin;

        const float x = plot.getX() + (float) j * plot.getWidth() / (float) (steps - 1);
        const float y = plot.getBottom()
            - plot.getHeight() * (float) AnalysisMapping::displayLevel (value, s.amplitudeRange, gain);

        // A run of points at one height (the floor, mostly) is one segment: the stroke of
        // every joint along it would put thousands of edges on the same scanlines.
        if (j == 0)
        {
            path.startNewSubPath (x, y);
            flatY = y;
            continue;
        }
        // For heights 100, 100, 100, 80 at x0..x3, the middle points only move flatEnd to x2; at
        // x3 the path draws to (x2, 100) and then to (x3, 80).
        if (y == flatY)
        {
            flatEnd = x;
            flat = true;
            continue;
        }
        if (flat)
            path.lineTo (flatEnd, flatY);
        flat = false;
        path.lineTo (x, y);
        flatY = y;
    }
    if (flat)
        path.lineTo (flatEnd, flatY);
    return path;
}

/** Where the scope's window of n samples starts in the history, after the latch. */
int latchedStart (const BelmorAnalysis& analysis, const AnalysisSettings& s, int n)
{
    const auto* history = analysis.getHistory();
    const int mask = BelmorAnalysis::historySize - 1;
    // By default the window shows the newest n samples. Indices go through a mask of historySize -
    // 1, so negative values wrap into the ring.
    int start = analysis.getHistoryWriteIndex() - n;
    if (s.latch == AnalysisSettings::latchOff)
        return start;

    const bool debug = s.latch == AnalysisSettings::debugPeak || s.latch == AnalysisSettings::debugZeroCrossing;
    const auto value = [&] (int i) {
        const auto& r = history[i & mask];
        // For a debug latch, samples without the flag count as 0.
        return debug ? (r.flag ? r.debug : 0.0f) : r.output;
    };

    // The search covers only samples older than the default start, at most a quarter of the window
    // and never beyond the recorded history. A window of 800 samples can move back by up to 200;
    // if w is 0 or less, start is returned unchanged.
    const int w = juce::jmin (analysis.getHistoryCount() - n, n / 4);
    if (s.latch == AnalysisSettings::outputPeak || s.latch == AnalysisSettings::debugPeak)
    {
        float best = 0.0f;
        int at = start;
        // The strict comparison keeps the oldest of equal peaks, and since best starts at 0, a
        // window with no positive value keeps start.
        for (int i = start - w; i < start; ++i)
            if (value (i) > best)
            {
                best = value (i);
                at = i;
            }
        return at;
    }

    // The oldest rise from below zero to zero or above wins.
    for (int i = start - w + 1; i < start; ++i)
        if (value (i) >= 0.0f && value (i - 1) < 0.0f)
            return i;
    return start;
}

void paintScope (juce::Graphics& g, const BelmorAnalysis& analysis, const AnalysisSettings& s,
                 juce::Rectangle<float> plot)
{
    // The time span in samples, at least 2 and at most what the history holds: 10 ms at 48000 Hz
    // gives 480.
    const int n = juce::jmin ((int) juce::jmax (2L, std::lround (analysis.getSampleRate() * s.timeSpanMs / 1000.0)),
                              analysis.getHistoryCount());
    if (n < 2)
        return;

    const auto* history = analysis.getHistory();
    const int mask = BelmorAnalysis::historySize - 1;
    const int start = latchedStart (analysis, s, n);

    double gain = 1.0;
    if (s.normalise)
    {
        float largest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const auto& r = history[(start + i) & mask];
            largest = juce::jmax (largest, std::abs (r.output), r.flag ? std::abs (r.debug) : 0.0f);
        }
        gain = largest > 0.0f ? 1.0 / largest : 1.0;
    }

    const int count = juce::jlimit (2, 1600, (int) plot.getWidth());
    const float centre = plot.getCentreY();
    // Height in each direction is the display level scaled to 0.47 of the plot height, which
    // leaves a margin at full scale; the sign puts negative values below the centre.
    const auto yOf = [&] (float v) {
        const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
        return centre
            - sign * (float) AnalysisMapping::displayLevel (v, s.amplitudeRange, gain) * plot.getHeight() * 0.47f;
    };

    // Output is drawn first and debug second, so debug lies on top.
    for (const bool debug : { false, true })
    {
        // The segments are 1-pixel-wide rectangles: stroked as a path, each would add its
        // edges to every scanline it crosses.
        juce::RectangleList<float> segments;
        segments.ensureStorageAllocated (count);
        juce::Path midpoints;
        midpoints.preallocateSpace (count * 3);
        bool joined = false;

        for (int j = 0; j < count; ++j)
        {
            // Column j covers samples n*j/count to n*(j+1)/count, at least one sample, computed in
            // 64 bits against overflow. With 480 samples over 1200 columns, columns 0 to 2 all
            // show sample 0.
            const int from = (int) ((long long) n * j / count);
            const int to = juce::jmin (n, juce::jmax (from + 1, (int) ((long long) n * (j + 1) / count)));
            float low = 0.0f, high = 0.0f;
            bool any = false;
            for (int i = from; i < to; ++i)
            {
                const auto& r = history[(start + i) & mask];
                // Debug samples without the flag are left out; a column with none breaks both the
                // bars and the midpoint line.
                if (debug && ! r.flag)
                    continue;
                const float v = debug ? r.debug : r.output;
                low = any ? juce::jmin (low, v) : v;
                high = any ? juce::jmax (high, v) : v;
                any = true;
            }

            if (! any)
            {
                joined = false;
                continue;
            }

            const float x = plot.getX() + (float) j * plot.getWidth() / (float) (count - 1);
            // Each column draws a bar from its lowest to its highest value, plus a line through
            // their midpoints.
            const float top = yOf (high), bottom = yOf (low);
            if (bottom > top)
                segments.addWithoutMerging ({ x - 0.5f, top, 1.0f, bottom - top });
            const float mid = yOf ((low + high) / 2.0f);
            if (joined)
                midpoints.lineTo (x, mid);
            else
                midpoints.startNewSubPath (x, mid);
            joined = true;
        }

        g.setColour (debug ? debugColour : outputColour);
        g.fillRectList (segments);
        g.strokePath (midpoints, juce::PathStrokeType (1.4f));
    }
}

void paintGrid (juce::Graphics& g, const BelmorAnalysis& analysis, int index, const AnalysisSettings& s,
                juce::Rectangle<float> plot)
{
    const auto font = AnalysisLayout::font (10.0f);
    g.setFont (font);
    const auto line = white.withAlpha (0.12f), label = white.withAlpha (0.6f);

    // Amplitude grid for the scope and spectrum, with labels right-aligned in the left margin and
    // index 0 at the top.
    if (index != BelmorAnalysis::sonogramView)
    {
        const auto labels = AnalysisLayout::amplitudeLabels (index, s);
        for (int i = 0; i < 5; ++i)
        {
            const int y = juce::roundToInt (plot.getY() + quarters[i] * plot.getHeight());
            g.setColour (line);
            g.drawHorizontalLine (y, plot.getX(), plot.getRight());
            g.setColour (label);
            g.drawText (labels[i], juce::Rectangle<float> (2.0f, (float) y - 7.0f, plot.getX() - 8.0f, 14.0f),
                        juce::Justification::centredRight, false);
        }
    }

    const auto centredBelow = [&] (const juce::String& text, float x) {
        const float w = font.getStringWidthFloat (text) + 4.0f;
        g.setColour (label);
        g.drawText (text, juce::Rectangle<float> (x - w / 2.0f, plot.getBottom() + 3.0f, w, 16.0f),
                    juce::Justification::centred, false);
    };

    // Time grid for the scope and sonogram, with labels centred under each line.
    if (index != BelmorAnalysis::spectrumView)
    {
        const auto labels = AnalysisLayout::timeLabels (index, s, analysis.getHop(), analysis.getSampleRate());
        for (int i = 0; i < 5; ++i)
        {
            const int x = juce::roundToInt (plot.getX() + quarters[i] * plot.getWidth());
            g.setColour (line);
            g.drawVerticalLine (x, plot.getY(), plot.getBottom());
            centredBelow (labels[i], (float) x);
        }
    }

    // Frequency marks run vertically on the spectrum and horizontally on the sonogram.
    if (index != BelmorAnalysis::scopeView)
    {
        for (const auto& mark : AnalysisLayout::frequencyMarks (index, s, analysis.getSampleRate(), plot))
        {
            g.setColour (line);
            if (index == BelmorAnalysis::spectrumView)
            {
                g.drawVerticalLine (juce::roundToInt (mark.at), plot.getY(), plot.getBottom());
                centredBelow (mark.text, mark.at);
            }
            else
            {
                g.drawHorizontalLine (juce::roundToInt (mark.at), plot.getX(), plot.getRight());
                g.setColour (label);
                g.drawText (mark.text, juce::Rectangle<float> (2.0f, mark.at - 7.0f, plot.getX() - 8.0f, 14.0f),
                            juce::Justification::centredRight, false);
            }
        }
    }
}

bool scopeHasDebug (const BelmorAnalysis& analysis, const AnalysisSettings& s)
{
    // Checks the newest n samples for the debug flag; unlike paintScope, n has no lower bound of
    // 2.
    const int n = juce::jmin ((int) std::lround (analysis.getSampleRate() * s.timeSpanMs / 1000.0),
                              analysis.getHistoryCount());
    const auto* history = analysis.getHistory();
    for (int i = 1; i <= n; ++i)
        if (history[(analysis.getHistoryWriteIndex() - i) & (BelmorAnalysis::historySize - 1)].flag)
            return true;
    return false;
}

juce::String readoutText (const BelmorAnalysis& analysis, int index, const AnalysisSettings& s, double d, double e)
{
    const double rate = analysis.getSampleRate();
    if (index == BelmorAnalysis::scopeView)
    {
        const double range = AnalysisMapping::rangeDecibels (s.amplitudeRange);
        // In the scope, d picks the time and e picks the value 2e - 1. A decibel range measures
        // the distance from the centre line: at -60 dB, e = 0.75 gives (1 - 0.5) * -60 = -30 dB.
        return AnalysisText::fixed (d * s.timeSpanMs, 2) + " ms | "
            + (range != 0.0 ? AnalysisText::fixed ((1.0 - std::abs (2.0 * e - 1.0)) * range, 1) + " dB"
                            : AnalysisText::fixed (2.0 * e - 1.0, 3));
    }

    if (index == BelmorAnalysis::sonogramView)
        return AnalysisText::number (-(1.0 - d) * BelmorAnalysis::sonogramColumns * analysis.getHop() / rate, 2)
            + " s | "
            + AnalysisText::frequencyReadout (AnalysisMapping::frequencyAt (e, s.frequencyAxis, rate, s.zoom));

    const double f = AnalysisMapping::frequencyAt (d, s.frequencyAxis, rate, s.zoom);
    auto text = AnalysisText::frequencyReadout (f);
    // The level is read only when the prepared FFT size matches the setting, so bin indices refer
    // to the spectrum actually held.
    if (analysis.hasSpectrum() && analysis.getPreparedFftSize() == s.fftSize)
    {
        const double k = analysis.normalisationGain (index);
        const auto bin = (size_t) AnalysisMapping::binOf (f, s.fftSize, rate);
        const juce::String unit = s.normalise ? " dB rel" : " dBFS";
        const auto decibels = [&] (float magnitude) {
            return AnalysisText::fixed (20.0 * std::log10 (juce::jmax (k * magnitude, 1e-12)), 1) + unit;
        };
        text << " | " << decibels (analysis.getSmoothedOutput()[bin]);
        if (analysis.hasDebug())
            text << " | D " << decibels (analysis.getSmoothedDebug()[bin]);
    }
    return text;
}

void paintHover (juce::Graphics& g, const BelmorAnalysis& analysis, int index, const AnalysisSettings& s,
                 juce::Rectangle<float> plot, AnalysisPainter::Hover hover)
{
    // d and e are fractions across and up the plot, with 0 at the left and bottom edges.
    const double d = (hover.x - plot.getX()) / plot.getWidth();
    const double e = 1.0 - (hover.y - plot.getY()) / plot.getHeight();
    const auto text = readoutText (analysis, index, s, d, e);

    g.setColour (white.withAlpha (0.35f));
    g.drawVerticalLine (juce::roundToInt (hover.x), plot.getY(), plot.getBottom());
    g.drawHorizontalLine (juce::roundToInt (hover.y), plot.getX(), plot.getRight());

    if (index != BelmorAnalysis::scopeView)
    {
        const double rate = analysis.getSampleRate();
        const double base = AnalysisMapping::frequencyAt (index == BelmorAnalysis::spectrumView ? d : e,
                                                          s.frequencyAxis, rate, s.zoom);
        g.setColour (white.withAlpha (0.12f));
        // Guide lines at harmonics 2 to 5 of the frequency under the pointer; positions rise with
        // frequency, so the first one past the top of the axis ends the loop.
        for (int harmonic = 2; harmonic <= 5; ++harmonic)
        {
            const double p = AnalysisMapping::positionOf (base * harmonic, s.frequencyAxis, rate, s.zoom);
            if (p > 1.0)
                break;
            if (index == BelmorAnalysis::spectrumView)
                g.drawVerticalLine (juce::roundToInt (plot.getX() + (float) p * plot.getWidth()), plot.getY(),
                                    plot.getBottom());
            else
                g.drawHorizontalLine (juce::roundToInt (plot.getBottom() - (float) p * plot.getHeight()), plot.getX(),
                                      plot.getRight());
        }
    }

    const auto font = AnalysisLayout::font (11.0f);
    g.setFont (font);
    const auto box = AnalysisLayout::readoutBox (plot, font.getStringWidthFloat (text), hover.x, hover.y);
    g.setColour (white);
    g.drawText (text,
                juce::Rectangle<float> (box.getX() + 4.0f, box.getY(), juce::jmax (0.0f, box.getWidth() - 8.0f), 21.0f),
                juce::Justification::centredLeft, false);
}
} // namespace

void AnalysisPainter::paint (juce::Graphics& g, const BelmorAnalysis& analysis, int index, juce::Rectangle<int> bounds,
                             juce::Colour background, std::optional<Hover> hover)
{
    g.setColour (background);
    g.fillRect (bounds);

    // A view that is not the active one shows only a waiting message.
    if (analysis.getActiveView() != index)
    {
        g.setColour (juce::Colour (0xffd3d3d3));
        g.setFont (AnalysisLayout::font (14.0f));
        g.drawText ("Waiting for audio",
                    bounds.withSizeKeepingCentre (juce::jmax (0, bounds.getWidth() - 24),
                                                  juce::jmax (0, bounds.getHeight() - 24)),
                    juce::Justification::centred, false);
        return;
    }

    const auto& s = analysis.getSettings (index);
    const auto plot = AnalysisLayout::plotArea (index, s, analysis.getHop(), analysis.getSampleRate(), bounds);
    // Plots narrower or shorter than 10 pixels draw nothing beyond the status line.
    if (plot.getWidth() < 10.0f || plot.getHeight() < 10.0f)
        return;

    const auto font = AnalysisLayout::font (10.0f);
    g.setFont (font);
    const float top = (float) bounds.getY(), left = (float) bounds.getX();
    if (s.pause)
    {
        g.setColour (white.withAlpha (0.65f));
        g.drawText ("PAUSED", juce::Rectangle<float> (left + 6.0f, top + 3.0f, 50.0f, 16.0f),
                    juce::Justification::centredLeft, false);
    }

    const bool debug = index == BelmorAnalysis::scopeView ? scopeHasDebug (analysis, s) : analysis.hasDebug();
    if (debug)
    {
        g.setColour (debugColour);
        g.drawText ("DEBUG", juce::Rectangle<float> (left + (s.pause ? 62.0f : 6.0f), top + 3.0f, 45.0f, 16.0f),
                    juce::Justification::centredLeft, false);
    }

    juce::String information = index == BelmorAnalysis::scopeView ? AnalysisText::number (s.timeSpanMs, 1) + " ms"
                                                                  : juce::String (s.fftSize) + " FFT";
    if (s.normalise)
        information << " | normalised";
    information << " | " << AnalysisText::number (analysis.getSampleRate() / 1000.0, 1) << " kHz";
    // The right-aligned information starts after whichever tags are shown: PAUSED takes 6 to 56,
    // and DEBUG starts at 6 or 62.
    const float x0 = s.pause ? (debug ? 113.0f : 62.0f) : (debug ? 57.0f : 6.0f);
    g.setColour (white.withAlpha (0.5f));
    g.drawText (
        information,
        juce::Rectangle<float> (left + x0, top + 3.0f, juce::jmax (0.0f, (float) bounds.getWidth() - x0 - 6.0f), 16.0f),
        juce::Justification::centredRight, false);

    // The sonogram is drawn before the grid so the lines lie over it; other views release the
    // scaled copy.
    if (index == BelmorAnalysis::sonogramView)
        paintSonogram (g, analysis, plot);
    else
        scaledSonogram = {};

    if (s.gridLines)
        paintGrid (g, analysis, index, s, plot);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        // Clipping keeps wide strokes and trail curves from spilling into the label margins.
        g.reduceClipRegion (plot.getSmallestIntegerContainer());
        if (index == BelmorAnalysis::scopeView)
            paintScope (g, analysis, s, plot);
        else if (index == BelmorAnalysis::spectrumView && analysis.hasSpectrum()
                 && analysis.getPreparedFftSize() == s.fftSize)
            paintSpectrum (g, analysis, plot);
    }

    if (hover.has_value() && plot.contains (hover->x, hover->y))
        paintHover (g, analysis, index, s, plot, *hover);
}

void AnalysisPainter::paintSpectrum (juce::Graphics& g, const BelmorAnalysis& analysis, juce::Rectangle<float> plot)
{
    const auto& s = analysis.getSettings (BelmorAnalysis::spectrumView);
    const int n = analysis.getPreparedFftSize();
    const double rate = analysis.getSampleRate();
    const double gain = analysis.normalisationGain (BelmorAnalysis::spectrumView);
    const bool debug = analysis.hasDebug();
    const auto area = plot.getSmallestIntegerContainer();

    // The key holds every input that shapes the trail curves: a new snapshot, another trail, a new
    // size, axis, range, FFT size, zoom, gain, rate or debug state makes it differ and forces a
    // redraw.
    const TrailKey key { analysis.getSnapshotsTaken(),
                         analysis.getTrailCount(),
                         area.getWidth(),
                         area.getHeight(),
                         s.frequencyAxis,
                         s.amplitudeRange,
                         n,
                         s.zoom,
                         gain,
                         rate,
                         debug };
    if (! (key == trailKey) || ! trailPicture.isValid())
    {
        trailKey = key;
        // The image is reused and cleared when its size is unchanged, and it is never smaller than
        // 1 by 1.
        if (trailPicture.getWidth() != area.getWidth() || trailPicture.getHeight() != area.getHeight())
            trailPicture = juce::Image (juce::Image::ARGB, juce::jmax (1, area.getWidth()),
                                        juce::jmax (1, area.getHeight()), true, juce::SoftwareImageType());
        else
            trailPicture.clear (trailPicture.getBounds());

        juce::Graphics trails (trailPicture);
        // The curves are built in plot coordinates, so shifting by the area's origin lands them in
        // the image.
        trails.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
        for (int i = 0; i < analysis.getTrailCount(); ++i)
        {
            const auto& trail = analysis.getTrail (i);
            // Trail i is drawn at alpha 0.025 * (i + 1), so the fourth has alpha 0.1.
            const float alpha = 0.025f * (float) (i + 1);
            trails.setColour (outputColour.withAlpha (alpha));
            trails.strokePath (spectrumCurve (trail.output.data(), s, n, rate, gain, plot),
                               juce::PathStrokeType (1.0f));
            if (trail.hasDebug && debug)
            {
                trails.setColour (debugColour.withAlpha (alpha));
                trails.strokePath (spectrumCurve (trail.debug.data(), s, n, rate, gain, plot),
                                   juce::PathStrokeType (1.0f));
            }
        }
    }
    g.drawImageAt (trailPicture, area.getX(), area.getY());

    // The live smoothed curves go over the cached trails in a thicker stroke.
    g.setColour (outputColour);
    g.strokePath (spectrumCurve (analysis.getSmoothedOutput().data(), s, n, rate, gain, plot),
                  juce::PathStrokeType (1.5f));
    if (debug)
    {
        g.setColour (debugColour);
        g.strokePath (spectrumCurve (analysis.getSmoothedDebug().data(), s, n, rate, gain, plot),
                      juce::PathStrokeType (1.5f));
    }
}

void AnalysisPainter::paintSonogram (juce::Graphics& g, const BelmorAnalysis& analysis, juce::Rectangle<float> plot)
{
    constexpr int columns = BelmorAnalysis::sonogramColumns, rows = BelmorAnalysis::sonogramRows;
    const int w = juce::roundToInt (plot.getWidth()), h = juce::roundToInt (plot.getHeight());
    if (w < 1 || h < 1)
        return;

    // Columns added to the source sonogram since the last scaling.
    const std::int64_t added = analysis.getSonogramColumnsAdded() - scaledColumnsAdded;
    // A full rebuild happens when the size or the clear count has changed, or when at least a full
    // width of new columns has arrived, since by then every column has been overwritten.
    if (! scaledSonogram.isValid() || scaledSonogram.getWidth() != w || scaledSonogram.getHeight() != h
        || scaledClears != analysis.getSonogramClears() || added >= columns)
    {
        // Nearest neighbours, as the picture drawn with low resampling quality would take.
        scaledSonogram = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        sourceColumns.resize ((size_t) w);
        sourceRows.resize ((size_t) h);
        for (int x = 0; x < w; ++x)
            sourceColumns[(size_t) x] = juce::jmin (columns - 1, (int) ((x + 0.5) * columns / w));
        for (int y = 0; y < h; ++y)
            sourceRows[(size_t) y] = juce::jmin (rows - 1, (int) ((y + 0.5) * rows / h));
        scaleSonogramColumns (analysis, 0, columns);
    }
    else if (added > 0)
    {
        // Only the columns written since the last call are rescaled, starting from the previous
        // write column.
        scaleSonogramColumns (analysis, scaledWriteColumn, (int) added);
    }
    scaledClears = analysis.getSonogramClears();
    scaledColumnsAdded = analysis.getSonogramColumnsAdded();
    scaledWriteColumn = analysis.getSonogramWriteColumn();

    // Columns m..767 (the oldest) at the left, 0..m-1 after them.
    const int m = scaledWriteColumn;
    // The source is a ring of columns whose write column m holds the oldest data, so scaled
    // columns from split onward go to the left and those before split follow them.
    int split = 0; // the first scaled column that shows picture column m or later
    while (split < w && sourceColumns[(size_t) split] < m)
        ++split;
    const int x = juce::roundToInt (plot.getX()), y = juce::roundToInt (plot.getY());
    const int older = w - split;
    if (older >= 1)
        g.drawImage (scaledSonogram, x, y, older, h, split, 0, older, h);
    if (split >= 1)
        g.drawImage (scaledSonogram, x + older, y, split, h, 0, 0, split, h);
}

void AnalysisPainter::scaleSonogramColumns (const BelmorAnalysis& analysis, int firstColumn, int count)
{
    constexpr int columns = BelmorAnalysis::sonogramColumns;
    const juce::Image::BitmapData source (analysis.getSonogram(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (scaledSonogram, juce::Image::BitmapData::writeOnly);

    for (int x = 0; x < scaledSonogram.getWidth(); ++x)
    {
        const int column = sourceColumns[(size_t) x];
        // Copies only target pixels whose source column lies in the circular range starting at
        // firstColumn: with firstColumn two before the end and count 4, the last two columns and
        // columns 0 and 1 are copied.
        if ((column - firstColumn + columns) % columns >= count)
            continue;
        for (int y = 0; y < scaledSonogram.getHeight(); ++y)
            *reinterpret_cast<juce::PixelRGB*> (target.getPixelPointer (x, y)) =
                *reinterpret_cast<const juce::PixelRGB*> (source.getPixelPointer (column, sourceRows[(size_t) y]));
    }
}
} // namespace Ui
