/*
 * Turns an audio buffer into a plot of per-chunk peak levels against time, with one series per
 * channel up to GRAPH_SERIES, and cuts off the quiet tail after the first second.
 */
#include "workspace/graph/ImpulsePlot.h"

#include <cmath>

namespace Code
{
ImpulsePlot::ImpulsePlot() : Graph (false) {}

void ImpulsePlot::setImpulse (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int length = buffer.getNumSamples();
    if (length <= 0 || ! (sampleRate > 0 && std::isfinite (sampleRate)))
        return;

    auto& target = getGraph();
    target.clear();

    // Chunks double until at most 44100 remain: 100000 samples give chunk 4 and 25000 points per
    // channel.
    int chunk = 1;
    while (length / chunk > 44100)
        chunk *= 2;

    const int channels = juce::jmin (buffer.getNumChannels(), GRAPH_SERIES);
    target.data.count = (std::uint32_t) channels;

    int last = -1;
    int index = 0;
    // start is 64-bit, so adding chunk past the last sample cannot overflow.
    for (juce::int64 start = 0; start < length; start += chunk, ++index)
    {
        const int from = (int) start;
        const int size = juce::jmin (chunk, length - from);
        float loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const float peak = buffer.getMagnitude (c, from, size);
            target.data.items[c].add (vemra::Point { (double) from / sampleRate, (double) peak });
            loudest = juce::jmax (loudest, peak);
        }

        // A chunk is kept when it begins within the first second or any channel reaches
        // audibleLevel. Every series is then cut after the last kept chunk.
        if ((double) from < sampleRate || loudest >= audibleLevel)
            last = index;
    }

    for (int c = 0; c < channels; ++c)
        if (auto& points = target.data.items[c]; (int) points.count > last + 1)
            points.count = (std::uint32_t) (last + 1);

    showGraph();
}
} // namespace Code
