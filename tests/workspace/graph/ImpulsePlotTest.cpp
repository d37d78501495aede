// The impulse plot: a recorded response cut into chunks (the smallest power of two that
// leaves at most 44,100 of them), each plotted at its start time with its peak, up to the
// last chunk that starts within the first second or still peaks at 0.001 or more.
#include "workspace/graph/GraphSeriesList.h"
#include "workspace/graph/ImpulsePlot.h"

#include <gtest/gtest.h>

#include <functional>

namespace WorkspaceTest
{
namespace
{
constexpr double rate = 48000;

/** channels x samples of level(channel, sample). */
juce::AudioBuffer<float> responseOf (int channels, int samples, const std::function<float (int, int)>& level)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, level (c, i));
    return buffer;
}

/** Loud (alternating 0.5 and -0.75) before sample end, 0.0005 after it. */
std::function<float (int, int)> loudUntil (int end)
{
    return [end] (int, int i) { return i < end ? (i % 2 == 0 ? 0.5f : -0.75f) : 0.0005f; };
}
} // namespace

TEST (ImpulsePlot, ThreeSecondsAt48kHzArePlottedInChunksOfFourUpToTheLastAudibleChunk)
{
    const int samples = 3 * (int) rate;
    const struct
    {
        const char* name;
        int loudSamples;
        int points;
    } cases[] = {
        { "audible to the end: every chunk, 144,000 / 4", samples, 36000 },
        { "audible up to sample 99,999: its chunk, starting at 99,996, is the last", 100000, 25000 },
        { "quiet after 0.2 s: the last chunk of the first second, at 47,996", 9600, 12000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Code::ImpulsePlot plot;
        plot.setSize (400, 200);
        plot.setImpulse (responseOf (1, samples, loudUntil (c.loudSamples)), rate);

        const auto& series = plot.getGraph().data.items[0];
        ASSERT_EQ ((int) series.count, c.points);
        EXPECT_EQ (plot.getGraph().data.count, 1u) << "one series per channel";
        EXPECT_EQ (series.items[1].x, 4 / rate) << "each point at the start of its chunk";
        EXPECT_EQ (series.items[c.points - 1].x, (c.points - 1) * 4 / rate);
        EXPECT_EQ (series.items[0].y, 0.75) << "the peak magnitude of the chunk";
        EXPECT_EQ (plot.getRenderCount(), 1);
        EXPECT_TRUE (plot.isEnabled());
        EXPECT_EQ (plot.getSeries().size(), 1) << "the plot draws the copies it took";
    }
}

TEST (ImpulsePlot, DoublesTheChunkUntilAtMost44100ChunksRemain)
{
    const struct
    {
        int samples, points;
    } cases[] = { { 1, 1 }, { 44100, 44100 }, { 44101, 22051 }, { 88200, 44100 }, { 88201, 44101 }, { 176401, 44101 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        Code::ImpulsePlot plot;
        // A rate so low that every chunk starts within the first second.
        plot.setImpulse (responseOf (1, c.samples, [] (int, int) { return 0.0f; }), 1e9);
        EXPECT_EQ ((int) plot.getGraph().data.items[0].count, c.points);
    }
}

TEST (ImpulsePlot, PlotsAtMostFourChannelsAndIgnoresAResponseWithoutSamples)
{
    Code::ImpulsePlot plot;
    plot.setSize (400, 200);
    plot.setImpulse (responseOf (6, 4800, [] (int c, int i) { return i == c ? 1.0f : 0.0f; }), rate);
    const auto& graph = plot.getGraph();
    EXPECT_EQ (graph.data.count, 4u);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ (graph.data.items[c].count, 4800u) << c;
        EXPECT_EQ (graph.data.items[c].items[c].y, 1.0) << c;
    }
    ASSERT_EQ (plot.getRenderCount(), 1);

    // No samples (or no usable rate): the plot stays as it was.
    plot.setImpulse (juce::AudioBuffer<float> (2, 0), rate);
    plot.setImpulse (responseOf (1, 100, [] (int, int) { return 1.0f; }), 0);
    EXPECT_EQ (graph.data.count, 4u);
    EXPECT_EQ (graph.data.items[0].count, 4800u);
    EXPECT_EQ (plot.getRenderCount(), 1);
}
} // namespace WorkspaceTest
