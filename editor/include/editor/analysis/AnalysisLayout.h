// Where an analysis view draws: its plot rectangle, the grid's lines with their labels, and
// the hover readout's box. Kept apart from the painting so the labels and places can be
// checked as numbers.
#pragma once

#include "editor/analysis/AnalysisSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Ui
{
class BelmorAnalysis;

class AnalysisLayout
{
public:
    /** One grid line: its place on the view (x for vertical lines, y for horizontal ones)
        and its label. */
    struct Mark
    {
        float at = 0.0f;
        juce::String text;
    };

    /** The views' font (DejaVu Sans, so pictures do not change with the machine's fonts). */
    static juce::Font font (float height);

    /** The amplitude labels (scope and spectrum), top to bottom, at c = 0, 0.25 .. 1. */
    static juce::StringArray amplitudeLabels (int viewIndex, const AnalysisSettings& s);
    /** The time labels (scope and sonogram), left to right; the sonogram's from its hop. */
    static juce::StringArray timeLabels (int viewIndex, const AnalysisSettings& s, int hop, double sampleRate);

    /** The plot rectangle of a view of that size. */
    static juce::Rectangle<float> plotArea (int viewIndex, const AnalysisSettings& s, int hop, double sampleRate,
                                            juce::Rectangle<int> bounds);

    /** The frequency lines that get a label, on the spectrum's horizontal axis or the
        sonogram's vertical one, none nearer than 6 pixels to the one before. */
    static std::vector<Mark> frequencyMarks (int viewIndex, const AnalysisSettings& s, double sampleRate,
                                             juce::Rectangle<float> plot);

    /** The readout's box for a text of that width, with the mouse at (mx, my). */
    static juce::Rectangle<float> readoutBox (juce::Rectangle<float> plot, float textWidth, float mx, float my);
};
} // namespace Ui
