// The cost of a polyphonic synth per voice: sixteen saw voices played by the library's Synth
// (notes started with noteOn, rendered by process (samples, length) with the debug track
// live, as in a mini-plugin built with debug support) against the same voices written as a
// hand-made loop over arrays of phases. Both report items_per_second in voice-samples
// (blocks of 512 samples x 16 voices); their ratio is the library's overhead per voice:
// a virtual process() per sample, the debug track, and the check that keeps a faulty
// voice's samples out of the mix.
#include <vemra.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace vemra;

constexpr int voiceCount = 16;
constexpr int samplesPerBlock = 512;

float stepOf (int pitch) { return (float) (440.0 * std::exp2 ((pitch - 69) / 12.0) / 48000.0); }

struct SawVoice : Note
{
    float phase = 0, step = 0;

    event on (Pitch p, Velocity) override
    {
        step = stepOf ((int) p.value);
        phase = 0;
    }

    void process() override
    {
        out = (phase * 2 - 1) * velocity;
        phase += step;
        if (phase >= 1)
            phase -= 1;
    }
};

struct SawSynth : Synth
{
    SawSynth() { notes.add<SawVoice> (voiceCount); }
};

void finish (benchmark::State& state) { state.SetItemsProcessed (state.iterations() * samplesPerBlock * voiceCount); }

void polyphonicSynthWithTheLibrary (benchmark::State& state)
{
    fs = 48000;
    auto synth = std::make_unique<SawSynth>();
    for (int v = 0; v < voiceCount; ++v)
        synth->noteOn (40 + v * 3, 0.05f);

    std::vector<float> mix (samplesPerBlock);
    for (auto _ : state)
    {
        std::fill (mix.begin(), mix.end(), 0.0f);
        internal::DebugOutput<true>::Session session (nullptr, samplesPerBlock, internal::DebugOutput<true>::Synth);
        static_cast<Synth&> (*synth).process (mix.data(), samplesPerBlock);
        benchmark::DoNotOptimize (mix.data());
        benchmark::ClobberMemory();
    }
    finish (state);
}

void polyphonicSynthByHand (benchmark::State& state)
{
    float phase[voiceCount] {}, step[voiceCount], level[voiceCount];
    for (int v = 0; v < voiceCount; ++v)
    {
        step[v] = stepOf (40 + v * 3);
        level[v] = 0.05f;
    }

    std::vector<float> mix (samplesPerBlock);
    for (auto _ : state)
    {
        std::fill (mix.begin(), mix.end(), 0.0f);
        for (int v = 0; v < voiceCount; ++v)
        {
            float p = phase[v];
            for (int i = 0; i < samplesPerBlock; ++i)
            {
                mix[(size_t) i] += (p * 2 - 1) * level[v];
                p += step[v];
                if (p >= 1)
                    p -= 1;
            }
            phase[v] = p;
        }
        benchmark::DoNotOptimize (mix.data());
        benchmark::ClobberMemory();
    }
    finish (state);
}

BENCHMARK (polyphonicSynthWithTheLibrary);
BENCHMARK (polyphonicSynthByHand);
} // namespace
