// The timing loop of the library-against-hand benchmarks: one block of 512 samples of the
// frame of SoundLike.h per iteration; items_per_second counts samples.
#pragma once

#include "SoundLike.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace BenchmarkSound
{
template <class Sound>
void run (benchmark::State& state)
{
    const auto input = noiseBlock();
    std::vector<float> output (blockSize);
    std::unique_ptr<SoundLike> sound (new Sound());
    benchmark::DoNotOptimize (sound.get());
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            sound->in = input[(size_t) i];
            sound->process();
            output[(size_t) i] = sound->out;
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace BenchmarkSound
