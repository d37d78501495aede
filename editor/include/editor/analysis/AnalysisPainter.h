// Paints one analysis view from its analysis' state: the status texts, the grid, the
// scope's envelope, the spectrum's curves with their fading trails, the sonogram picture
// and the hover readout. Everything runs in a component's paint on the message thread.
//
// The trails change only when the analysis takes a snapshot (every fourth spectrum), yet
// they are twelve of a spectrum's fourteen curves: they are drawn once per snapshot into a
// picture of the plot's size, which each paint lays under the current curves. Likewise the
// sonogram is kept scaled to the plot, and a paint scales only the columns added since the
// last one; the picture is then laid in two unscaled parts, oldest column at the left.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Ui
{
class BelmorAnalysis;

class AnalysisPainter
{
public:
    struct Hover
    {
        float x = 0.0f, y = 0.0f;
    };

    /** Paints view `viewIndex` of the analysis into bounds, over the background colour. */
    void paint (juce::Graphics& g, const BelmorAnalysis& analysis, int viewIndex, juce::Rectangle<int> bounds,
                juce::Colour background, std::optional<Hover> hover);

    /** Drops the cached trails (a new look or size draws them again anyway). */
    void forgetTrails() noexcept { trailKey = {}; }

private:
    struct TrailKey
    {
        int snapshots = -1, count = 0, width = 0, height = 0, axis = 0, range = 0, fftSize = 0;
        float zoom = 0.0f;
        double gain = 0.0, sampleRate = 0.0;
        bool debug = false;

        bool operator== (const TrailKey& o) const noexcept
        {
            return snapshots == o.snapshots && count == o.count && width == o.width && height == o.height
                && axis == o.axis && range == o.range && fftSize == o.fftSize && zoom == o.zoom && gain == o.gain
                && sampleRate == o.sampleRate && debug == o.debug;
        }
    };

    void paintSpectrum (juce::Graphics& g, const BelmorAnalysis& analysis, juce::Rectangle<float> plot);
    void paintSonogram (juce::Graphics& g, const BelmorAnalysis& analysis, juce::Rectangle<float> plot);
    void scaleSonogramColumns (const BelmorAnalysis& analysis, int firstColumn, int columns);

    juce::Image trailPicture;
    TrailKey trailKey;

    juce::Image scaledSonogram;
    std::vector<int> sourceColumns, sourceRows; // of each pixel column and row of the scaled copy
    int scaledClears = -1, scaledWriteColumn = 0;
    std::int64_t scaledColumnsAdded = 0;
};
} // namespace Ui
