// A graph view drawing four full series (44,101 points each) at 1280 x 720: the render
// alone (what a resize or a zoom costs) and a changed graph taken in and rendered (the
// comparison, the copies with their statistics and the render: what a window tick costs
// when the sound's graph changed). Goal: well within one 50 ms tick of the window.
// Run under a display: xvfb-run -a workspace_benchmarks --benchmark_filter=Graph
#include "workspace/graph/Graph.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct FourFullSeries
{
    juce::ScopedJuceInitialiser_GUI juce;
    Code::Graph view;

    FourFullSeries()
    {
        auto& graph = view.getGraph();
        const int points = (int) vemra::Graph::Series::capacity();
        juce::Random random (42);
        for (int slot = 0; slot < 4; ++slot)
            for (int i = 0; i < points; ++i)
            {
                // Signals that swing over the whole height many times a pixel column: the
                // densest lines a sound may draw.
                const double wave = std::sin (i * 0.05 * (slot + 1)) * (0.5 + 0.1 * slot);
                graph[slot] += vemra::Point { (double) i, wave + 0.2 * (random.nextDouble() - 0.5) };
            }
        view.setSize (1280, 720);
        view.handleAsyncUpdate();
    }
};

void BM_GraphRenderOfFourFullSeries (benchmark::State& state)
{
    FourFullSeries fixture;
    for (auto _ : state)
        fixture.view.resized();
    state.counters["renders"] = fixture.view.getRenderCount();
}

void BM_GraphChangedGraphTakenAndRendered (benchmark::State& state)
{
    FourFullSeries fixture;
    auto& point = fixture.view.getGraph().data.items[3].items[100];
    for (auto _ : state)
    {
        point.y = -point.y;
        fixture.view.handleAsyncUpdate();
    }
    state.counters["renders"] = fixture.view.getRenderCount();
}
} // namespace

BENCHMARK (BM_GraphRenderOfFourFullSeries)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GraphChangedGraphTakenAndRendered)->Unit (benchmark::kMillisecond);
