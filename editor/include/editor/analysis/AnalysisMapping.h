// The mappings the analysis views share with the sonogram's columns: where a frequency sits
// on each frequency axis (with zoom) and back, how loud a value draws on each amplitude
// range, the gain that normalises a spectrum, and the sonogram's colours.
#pragma once

#include "editor/analysis/AnalysisSettings.h"

#include <juce_graphics/juce_graphics.h>

namespace Ui
{
class AnalysisMapping
{
public:
    /** The frequency at position p (0..1, clamped) of the axis, at zoom z. */
    static double frequencyAt (double p, int axis, double sampleRate, double zoom) noexcept;
    /** The position of frequency f on the axis, at zoom z (the inverse of frequencyAt). */
    static double positionOf (double f, int axis, double sampleRate, double zoom) noexcept;

    /** The range's floor in dB (negative), or 0 for the linear range. */
    static double rangeDecibels (int amplitudeRange) noexcept;
    /** How far up (0..1) a magnitude or sample value v draws with gain k. */
    static double displayLevel (double v, int amplitudeRange, double gain) noexcept;
    /** 1, or while normalise is on and a spectrum exists, one over the largest smoothed
        magnitude (of the output, and of the debug signal when it is present); 1 when that is 0. */
    static double normalisationGain (bool normalise, bool hasSpectrum, const float* output, const float* debug,
                                     int bins) noexcept;

    /** Bin round (n f / rate) of frequency f in an n-point spectrum, kept within 0..n/2. */
    static int binOf (double f, int n, double sampleRate) noexcept;

    /** The sonogram's colour for a level: with colour, hue 0.68 - 0.68 level at saturation 0.9
        and brightness level; otherwise grey at brightness level. */
    static juce::Colour levelColour (double level, bool colour) noexcept;
    /** c moved towards the debug colour 0xffffcf56 by 0.85 debugLevel. */
    static juce::Colour withDebug (juce::Colour c, double debugLevel) noexcept;
};
} // namespace Ui
