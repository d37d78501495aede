/*
 * Works out the geometry and label text that the analysis plots share: the axis labels for each
 * view, the plot rectangle left once label margins are taken out of a view's bounds, the frequency
 * grid marks with crowded labels dropped, and where the hover readout box sits. The painter builds
 * its margins from the same label functions it later draws with, so each margin fits the labels
 * shown. Frequencies become axis positions through AnalysisMapping, using the axis type and zoom
 * from the settings.
 */
#include "editor/analysis/AnalysisLayout.h"

#include "editor/analysis/AnalysisMapping.h"
#include "editor/analysis/AnalysisText.h"
#include "editor/analysis/BelmorAnalysis.h"

namespace Ui
{
namespace
{
constexpr float quarters[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
// Frequencies in hertz offered as axis labels; onAxis keeps only those that fit the current axis,
// sample rate and zoom.
constexpr double frequencyCandidates[] = { 0, 20, 100, 500, 1000, 2000, 5000, 10000, 20000 };

// Largest rendered width among the texts, or 0 for an empty array.
float widest (const juce::Font& f, const juce::StringArray& texts)
{
    float w = 0.0f;
    for (const auto& t : texts)
        w = juce::jmax (w, f.getStringWidthFloat (t));
    return w;
}

/** The candidates that lie on the axis, with their positions, before spacing. */
std::vector<std::pair<double, double>> onAxis (const AnalysisSettings& s, double sampleRate)
{
    std::vector<std::pair<double, double>> result;
    const double nyquist = sampleRate / 2.0;
    for (const double f : frequencyCandidates)
    {
        // A logarithmic axis cannot show 0 and the base 2 axis starts at 8, so those candidates
        // are skipped, as is anything above Nyquist. At 44100 Hz and zoom 2 on the linear axis,
        // 10000 lands at 0.907 and stays, while 20000 lands at 1.81 and is dropped.
        if ((s.frequencyAxis == AnalysisSettings::base10Axis && f < 1.0)
            || (s.frequencyAxis == AnalysisSettings::base2Axis && f < 8.0) || f > nyquist)
            continue;
        const double p = AnalysisMapping::positionOf (f, s.frequencyAxis, sampleRate, s.zoom);
        if (p >= 0.0 && p <= 1.0)
            result.emplace_back (f, p);
    }
    return result;
}
} // namespace

juce::Font AnalysisLayout::font (float height) { return juce::Font ("DejaVu Sans", height, juce::Font::plain); }

// Five labels from top to bottom: the scope reads 1 down to -1, a decibel range reads 0 down to
// the range (0, -15, -30, -45, -60 for -60 dB), and the linear range reads 1 down to 0.
juce::StringArray AnalysisLayout::amplitudeLabels (int viewIndex, const AnalysisSettings& s)
{
    juce::StringArray labels;
    const double range = AnalysisMapping::rangeDecibels (s.amplitudeRange);
    for (const float c : quarters)
    {
        if (viewIndex == BelmorAnalysis::scopeView)
            labels.add (AnalysisText::number (1.0 - 2.0 * c, 1));
        else if (range != 0.0)
            labels.add (AnalysisText::number (range * c, 0));
        else
            labels.add (AnalysisText::number (1.0 - c, 2));
    }
    return labels;
}

// Five labels from left to right: the scope counts 0 up to the time span in milliseconds, and the
// sonogram counts from minus its history length, sonogramColumns * hop / sampleRate seconds, up to
// 0 s.
juce::StringArray AnalysisLayout::timeLabels (int viewIndex, const AnalysisSettings& s, int hop, double sampleRate)
{
    juce::StringArray labels;
    for (const float c : quarters)
    {
        if (viewIndex == BelmorAnalysis::scopeView)
            labels.add (AnalysisText::number (c * s.timeSpanMs, 1));
        else
            labels.add (AnalysisText::number (-(1.0 - c) * BelmorAnalysis::sonogramColumns * hop / sampleRate, 1)
                        + " s");
    }
    return labels;
}

juce::Rectangle<float> AnalysisLayout::plotArea (int viewIndex, const AnalysisSettings& s, int hop, double sampleRate,
                                                 juce::Rectangle<int> bounds)
{
    const auto f = font (10.0f);
    float left = 6.0f, right = 8.0f;

    if (s.gridLines)
    {
        if (viewIndex == BelmorAnalysis::sonogramView)
        {
            juce::StringArray labels;
            for (const auto& [frequency, position] : onAxis (s, sampleRate))
                labels.add (AnalysisText::frequencyLabel (frequency));
            // The sonogram's vertical axis is frequency, so its margin must hold the frequency
            // labels; the other views put amplitude labels there.
            left = widest (f, labels) + 8.0f;
        }
        else
        {
            left = widest (f, amplitudeLabels (viewIndex, s)) + 8.0f;
        }

        // Time labels are centred under the outer grid lines, so half the first label must fit
        // left of the plot and half the last must fit right of it.
        if (viewIndex != BelmorAnalysis::spectrumView)
        {
            const auto times = timeLabels (viewIndex, s, hop, sampleRate);
            left = juce::jmax (left, f.getStringWidthFloat (times[0]) / 2.0f + 3.0f);
            right = juce::jmax (8.0f, f.getStringWidthFloat (times[times.size() - 1]) / 2.0f + 3.0f);
        }
    }

    const auto x = (float) bounds.getX() + left;
    // 23 pixels are kept above for the status line and 23 below for the labels under the plot; the
    // clamps turn a tiny view into an empty rectangle, never a negative one.
    const auto y = (float) bounds.getY() + 23.0f;
    const auto w = juce::jmax (0.0f, (float) bounds.getWidth() - left) - right;
    const auto h = juce::jmax (0.0f, (float) bounds.getHeight() - 23.0f) - 23.0f;
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Places each on-axis frequency along the plot, left to right for the spectrum and bottom to top
// for the sonogram, and drops any label that starts less than 6 pixels past the end of the last
// one kept; the first mark is always kept.
std::vector<AnalysisLayout::Mark> AnalysisLayout::frequencyMarks (int viewIndex, const AnalysisSettings& s,
                                                                  double sampleRate, juce::Rectangle<float> plot)
{
    const auto f = font (10.0f);
    const bool horizontal = viewIndex == BelmorAnalysis::spectrumView;
    std::vector<Mark> marks;
    float previousEnd = 0.0f;

    for (const auto& [frequency, position] : onAxis (s, sampleRate))
    {
        const auto text = AnalysisText::frequencyLabel (frequency);
        const float at = horizontal ? plot.getX() + (float) position * plot.getWidth()
                                    : plot.getBottom() - (float) position * plot.getHeight();
        const float half = horizontal ? f.getStringWidthFloat (text) / 2.0f : 5.0f;

        // Horizontal labels run left to right, vertical ones bottom to top: both measured
        // along the axis' own direction.
        const float start = horizontal ? at - half : -(at + half);
        // Horizontal example: a kept label ending at 110 and a next one spanning 104 to 120 give a
        // gap of -6, so the next one is skipped.
        if (! marks.empty() && start - previousEnd < 6.0f)
            continue;

        previousEnd = horizontal ? at + half : -(at - half);
        marks.push_back ({ at, text });
    }
    return marks;
}

// The box is the text width plus 8, at most the plot width, and sits 10 right of and 25 above the
// pointer, shifted left so it ends by the plot's right edge and down so it starts at or below the
// plot's top.
juce::Rectangle<float> AnalysisLayout::readoutBox (juce::Rectangle<float> plot, float textWidth, float mx, float my)
{
    const float b = juce::jmin (plot.getWidth(), textWidth + 8.0f);
    const float x = juce::jmin (mx + 10.0f, plot.getRight() - b);
    const float y = juce::jmax (my - 25.0f, plot.getY());
    return { x, y, b, 21.0f };
}
} // namespace Ui
