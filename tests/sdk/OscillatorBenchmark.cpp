// Costs per sample of each oscillator family against a hand-written loop of the same formula
// on plain members, inside the sound-like frame of BenchmarkSound.h (goal: at most 5 % slower);
// each also called directly, which leaves out the flow's dispatch.
//
// Built with the project compiler into sdk_benchmarks and with clang++-14, the compiler of
// user sounds, into sdk_benchmarks_clang.
#include "OscillatorTwins.h"

#include "BenchmarkSound.h"

namespace
{
using namespace Twins;
using BenchmarkSound::run;

void basicSine (benchmark::State& state) { run<Playing<Basic::Sine>> (state); }
void basicSineByHand (benchmark::State& state) { run<BasicSineByHand> (state); }
void basicSaw (benchmark::State& state) { run<Playing<Basic::Saw>> (state); }
void basicSawByHand (benchmark::State& state) { run<BasicSawByHand> (state); }
void fastSine (benchmark::State& state) { run<Playing<Fast::Sine>> (state); }
void fastSineByHand (benchmark::State& state) { run<FastSineByHand> (state); }
void osmSaw (benchmark::State& state) { run<Playing<OSM::Saw>> (state); }
void osmSawByHand (benchmark::State& state) { run<OsmSawByHand> (state); }
void polyBlepSaw (benchmark::State& state) { run<Playing<PolyBLEP::Saw>> (state); }
void polyBlepSawByHand (benchmark::State& state) { run<PolyBlepSawByHand> (state); }
void wavetableSine (benchmark::State& state) { run<Playing<Wavetables::Sine>> (state); }
void wavetableSineByHand (benchmark::State& state) { run<WavetableByHand> (state); }

// Each library form called directly: the oscillator's own cost against the same twins.
void basicSineCalled (benchmark::State& state) { run<Called<Basic::Sine>> (state); }
void basicSawCalled (benchmark::State& state) { run<Called<Basic::Saw>> (state); }
void fastSineCalled (benchmark::State& state) { run<Called<Fast::Sine>> (state); }
void osmSawCalled (benchmark::State& state) { run<Called<OSM::Saw>> (state); }
void polyBlepSawCalled (benchmark::State& state) { run<Called<PolyBLEP::Saw>> (state); }
void wavetableSineCalled (benchmark::State& state) { run<Called<Wavetables::Sine>> (state); }

BENCHMARK (basicSine);
BENCHMARK (basicSineByHand);
BENCHMARK (basicSaw);
BENCHMARK (basicSawByHand);
BENCHMARK (fastSine);
BENCHMARK (fastSineByHand);
BENCHMARK (osmSaw);
BENCHMARK (osmSawByHand);
BENCHMARK (polyBlepSaw);
BENCHMARK (polyBlepSawByHand);
BENCHMARK (wavetableSine);
BENCHMARK (wavetableSineByHand);
BENCHMARK (basicSineCalled);
BENCHMARK (basicSawCalled);
BENCHMARK (fastSineCalled);
BENCHMARK (osmSawCalled);
BENCHMARK (polyBlepSawCalled);
BENCHMARK (wavetableSineCalled);
} // namespace
