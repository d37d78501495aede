#define VEMRA 1 // as the adapter units define it: debug support on
// The adapters' block loops against hand-written loops of the same processing (the pairs of
// AdapterTwins.h): a mono Sound's gain through VSound, a stereo Effect's gain through
// VEffect, and eight sine voices under an ADSR through VSynth's notes. Goal: each pair's
// ratio at most 1.10 at the flags of a user build (see docs/PERFORMANCE.md).
#include "AdapterTwins.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace AdapterTwins;

template <class Player>
void play (benchmark::State& state)
{
    Player player;

    for (auto _ : state)
    {
        player.play();
        benchmark::DoNotOptimize (player.outputs[0].data());
        benchmark::DoNotOptimize (player.outputs[1].data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void soundGainThroughAdapter (benchmark::State& state) { play<SoundGainThroughAdapter> (state); }
void soundGainByHand (benchmark::State& state) { play<SoundGainByHand> (state); }
void effectGainThroughAdapter (benchmark::State& state) { play<EffectGainThroughAdapter> (state); }
void effectGainByHand (benchmark::State& state) { play<EffectGainByHand> (state); }
void synthVoicesThroughAdapter (benchmark::State& state) { play<SynthThroughAdapter> (state); }
void synthVoicesByHand (benchmark::State& state) { play<SynthByHand> (state); }

BENCHMARK (soundGainThroughAdapter);
BENCHMARK (soundGainByHand);
BENCHMARK (effectGainThroughAdapter);
BENCHMARK (effectGainByHand);
BENCHMARK (synthVoicesThroughAdapter);
BENCHMARK (synthVoicesByHand);
} // namespace
