// The graph view fed from a recorded impulse response instead of a sound's graph: the peak
// of each chunk of samples over time, one series per channel (at most four), without the
// close mark (a click near the corner still closes it).
#pragma once

#include "workspace/graph/Graph.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Code
{
class ImpulsePlot : public Graph
{
public:
    /** A peak at or above this keeps its chunk in the plot. */
    static constexpr float audibleLevel = 0.001f;

    ImpulsePlot();

    /** Plots the response: chunks of K samples (K the smallest power of two that leaves at
        most 44,100 chunks), each at its start time in seconds with its peak magnitude,
        ending with the last chunk that starts within the first second or peaks at
        audibleLevel or above. A buffer without samples, or a sample rate that is not
        positive and finite, changes nothing. */
    void setImpulse (const juce::AudioBuffer<float>& buffer, double sampleRate);
};
} // namespace Code
