// The frame of the library-against-hand benchmarks: a sound-like object with its state in
// members and a per-sample process() that a block loop calls through the virtual table, as
// the adapters call a sound. One block of 512 samples per iteration; items_per_second
// counts samples.
#pragma once

#include <vemra.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace BenchmarkSound
{
constexpr int blockSize = 512;

struct SoundLike
{
    vemra::signal in, out;

    virtual ~SoundLike() = default;
    virtual void process() = 0;
};

inline std::vector<float> noiseBlock()
{
    std::vector<float> block (blockSize);
    vemra::random (11u);
    for (auto& s : block)
        s = vemra::random (-1.0f, 1.0f);
    return block;
}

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
