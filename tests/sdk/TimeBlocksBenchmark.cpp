// Costs per sample of the delay line and the envelope against the same work written by hand,
// each inside a sound-like object whose process() a block loop calls once per sample, as the
// adapters do: the library form should cost no more than its hand-written twin (one block of
// 512 samples per iteration; items_per_second counts samples).
//
// Built with the project compiler into sdk_benchmarks and with clang++-14, the compiler of
// user sounds, into sdk_benchmarks_clang.
#include "TimeBlocksTwins.h"

#include "BenchmarkSound.h"

namespace
{
using namespace Twins;
using BenchmarkSound::run;

void delayLineFractional (benchmark::State& state) { run<FractionalDelay> (state); }
void delayLineFractionalByHand (benchmark::State& state) { run<FractionalDelayByHand> (state); }
void delayLineWholeTap (benchmark::State& state) { run<WholeTap> (state); }
void delayLineWholeTapByHand (benchmark::State& state) { run<WholeTapByHand> (state); }
void envelopeSegment (benchmark::State& state) { run<EnvelopeSegment> (state); }
void envelopeSegmentByHand (benchmark::State& state) { run<EnvelopeSegmentByHand> (state); }
void adsrSustaining (benchmark::State& state) { run<Sustaining> (state); }
void adsrSustainingByHand (benchmark::State& state) { run<SustainingByHand> (state); }

BENCHMARK (delayLineFractional);
BENCHMARK (delayLineFractionalByHand);
BENCHMARK (delayLineWholeTap);
BENCHMARK (delayLineWholeTapByHand);
BENCHMARK (envelopeSegment);
BENCHMARK (envelopeSegmentByHand);
BENCHMARK (adsrSustaining);
BENCHMARK (adsrSustainingByHand);
} // namespace
