// Costs of the debug outputs on the audio path: plotting an unchanged function every block,
// printing into a console that is already full, tapping every sample into the debug buffer,
// and the plug-in's copy of a mini-plugin's graph after a block.
#define HAS_VEMRA_DEBUG 1
#include <vemra.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
float shape (float x, float k) { return x * k; }

void plotUnchangedFunction (benchmark::State& state)
{
    auto graph = std::make_unique<vemra::Graph>();
    graph->plot (shape, 0.5f);
    for (auto _ : state)
        benchmark::DoNotOptimize (graph->plot (shape, 0.5f));
}
BENCHMARK (plotUnchangedFunction);

void plotChangedFunction (benchmark::State& state)
{
    auto graph = std::make_unique<vemra::Graph>();
    float k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (graph->plot (shape, k += 1));
}
BENCHMARK (plotChangedFunction);

void printIntoAFullConsole (benchmark::State& state)
{
    auto debug = std::make_unique<vemra::Debug>();
    debug->console = std::string (10000, 'x').c_str();
    for (auto _ : state)
        debug->print ("sample %d = %f\n", 1, 0.5);
}
BENCHMARK (printIntoAFullConsole);

void tapABlockIntoTheDebugBuffer (benchmark::State& state)
{
    const int frames = 512;
    for (auto _ : state)
    {
        vemra::Debug::Session session (nullptr, frames, vemra::Debug::Effect);
        for (int i = 0; i < frames; ++i)
        {
            vemra::signal ((float) i) >> vemra::debug;
            vemra::Debug::advance();
        }
        benchmark::DoNotOptimize (session.getAudio());
    }
    state.SetItemsProcessed (state.iterations() * frames);
}
BENCHMARK (tapABlockIntoTheDebugBuffer);

void copyAForeignGraph (benchmark::State& state)
{
    auto source = std::make_unique<vemra::Graph>();
    source->plot (shape, 0.5f);
    for (int i = 0; i < 512; ++i)
        (*source)[1] += (double) i;
    auto destination = std::make_unique<vemra::Graph>();

    for (auto _ : state)
    {
        vemra::ForeignGraph (source.get()).copyTo (*destination);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (copyAForeignGraph);
} // namespace
