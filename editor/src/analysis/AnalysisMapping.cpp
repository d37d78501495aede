/*
 * Converts between axis positions, frequencies, FFT bins, display levels and colours for the
 * analysis views. frequencyAt and positionOf are inverse mappings for each axis type, so a
 * position in 0..1 gives a frequency and back again, with zoom stretching the axis. displayLevel
 * turns a magnitude into a 0..1 height on a linear or decibel scale, and the colour functions turn
 * such levels into sonogram pixels.
 */
#include "editor/analysis/AnalysisMapping.h"

#include <algorithm>
#include <cmath>

namespace Ui
{
double AnalysisMapping::frequencyAt (double p, int axis, double sampleRate, double zoom) noexcept
{
    const double nyquist = sampleRate / 2.0;
    // The position is clamped first and then divided by zoom, so a zoom of 2 shows only the lower
    // half of each mapping. On the auto axis at 44100 Hz, p = 0.5 gives (6.325 - 1) / 39 * 22050,
    // about 3010 Hz.
    p = std::clamp (p, 0.0, 1.0) / zoom;

    switch (axis)
    {
        case AnalysisSettings::linearAxis: return nyquist * p;
        case AnalysisSettings::autoLogarithmicAxis: return (std::pow (40.0, p) - 1.0) / 39.0 * nyquist;
        case AnalysisSettings::base2Axis: return 8.0 * std::pow (std::max (std::min (nyquist, 10000.0) / 8.0, 1.0), p);
        default: return std::pow (std::max (nyquist, 1.0), p);
    }
}

// Not clamped: the result can fall outside 0..1, and callers drop such positions. On the base 10
// axis at 44100 Hz, 1000 Hz gives ln 1000 / ln 22050, about 0.69.
double AnalysisMapping::positionOf (double f, int axis, double sampleRate, double zoom) noexcept
{
    const double nyquist = sampleRate / 2.0;
    double p = 0.0;

    switch (axis)
    {
        case AnalysisSettings::linearAxis: p = f / nyquist; break;
        case AnalysisSettings::autoLogarithmicAxis:
            p = std::log10 (39.0 * f / nyquist + 1.0) / std::log10 (40.0);
            break;
        case AnalysisSettings::base2Axis:
            // The floor of 1.00001 keeps the logarithm in the divisor above zero, and frequencies
            // below 8 all map to position 0.
            p = std::log (std::max (f, 8.0) / 8.0) / std::log (std::max (std::min (nyquist, 10000.0) / 8.0, 1.00001));
            break;
        default: p = std::log (std::max (f, 1.0)) / std::log (std::max (nyquist, 1.00001)); break;
    }

    return p * zoom;
}

// The cases are not listed in depth order; 0 stands for the linear range.
double AnalysisMapping::rangeDecibels (int amplitudeRange) noexcept
{
    switch (amplitudeRange)
    {
        case AnalysisSettings::minus60Range: return -60.0;
        case AnalysisSettings::minus100Range: return -100.0;
        case AnalysisSettings::minus90Range: return -90.0;
        case AnalysisSettings::minus120Range: return -120.0;
        default: return 0.0;
    }
}

double AnalysisMapping::displayLevel (double v, int amplitudeRange, double gain) noexcept
{
    const double u = std::abs (v) * gain;
    const double range = rangeDecibels (amplitudeRange);
    // On a decibel range, 0 dB maps to 1 and the range itself to 0: at -60 dB, a magnitude of 0.1
    // (-20 dB) gives 1 - 20/60 = 0.667. The 1e-12 floor keeps a zero magnitude from reaching log10
    // (0).
    const double level = range == 0.0 ? u : 1.0 + 20.0 * std::log10 (std::max (u, 1e-12)) / std::abs (range);
    // A NaN level (a NaN value or gain) draws as nothing.
    return level >= 0.0 ? std::min (level, 1.0) : 0.0;
}

double AnalysisMapping::normalisationGain (bool normalise, bool hasSpectrum, const float* output, const float* debug,
                                           int bins) noexcept
{
    // The reciprocal of the largest magnitude among the first bins values of output and, if
    // present, of debug, so the loudest bin reaches 1.
    if (! normalise || ! hasSpectrum || bins <= 0)
        return 1.0;

    float largest = *std::max_element (output, output + bins);
    if (debug != nullptr)
        largest = std::max (largest, *std::max_element (debug, debug + bins));

    return largest > 0.0f ? 1.0 / largest : 1.0;
}

int AnalysisMapping::binOf (double f, int n, double sampleRate) noexcept
{
    // Rounds to the nearest bin and clamps to 0..n/2: n = 4096 at 48000 Hz gives 85.3, so 1000 Hz
    // falls in bin 85.
    const double bin = std::round (n * f / sampleRate);
    return bin >= n / 2 ? n / 2 : (bin > 0.0 ? (int) bin : 0);
}

juce::Colour AnalysisMapping::levelColour (double level, bool colour) noexcept
{
    const auto byte = [] (double x) { return (juce::uint8) std::lround (std::clamp (x, 0.0, 1.0) * 255.0); };

    if (! colour)
        return juce::Colour (byte (level), byte (level), byte (level));

    // Hue, saturation and brightness to red, green and blue, sector by sector.
    const double hue = 0.68 - 0.68 * level, saturation = 0.9, value = level;
    const double scaled = hue * 6.0;
    const int sector = (int) std::floor (scaled);
    const double f = scaled - sector;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));

    // The double modulo maps a negative sector, from a level above 1, back into 0..5.
    switch (((sector % 6) + 6) % 6)
    {
        case 0: return juce::Colour (byte (value), byte (t), byte (p));
        case 1: return juce::Colour (byte (q), byte (value), byte (p));
        case 2: return juce::Colour (byte (p), byte (value), byte (t));
        case 3: return juce::Colour (byte (p), byte (q), byte (value));
        case 4: return juce::Colour (byte (t), byte (p), byte (value));
        default: return juce::Colour (byte (value), byte (p), byte (q));
    }
}

juce::Colour AnalysisMapping::withDebug (juce::Colour c, double debugLevel) noexcept
{
    const juce::Colour target (0xffffcf56);
    // Blends each channel toward a fixed warm colour by up to 85 percent when debugLevel is 1; the
    // result is opaque.
    const double amount = 0.85 * debugLevel;
    const auto mix = [amount] (juce::uint8 from, juce::uint8 to) {
        return (juce::uint8) std::lround (std::clamp (from + (to - from) * amount, 0.0, 255.0));
    };
    return juce::Colour (mix (c.getRed(), target.getRed()), mix (c.getGreen(), target.getGreen()),
                         mix (c.getBlue(), target.getBlue()));
}
} // namespace Ui
