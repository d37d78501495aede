// What the instrument's synth path costs: 64-frame blocks with 32 sounding notes of the synth
// template (sdk/templates/MySynth.v through the VSynth adapter, built by clang++-14 at -O2)
// through the synth host (the voices' render, their sum and the synth object's process),
// against calling the same library's note and synth exports directly on the same data:
// "host_ns", "direct_ns" and their "ratio" (the goal: at most 1.2). With notes that do
// nothing (the known synth's trivial notes) the host's own cost per sounding voice and block
// is "per_voice_ns".
#include "engine/hosts/SynthPlugin.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <dlfcn.h>

namespace
{
constexpr int frames = 64;
constexpr int notes = 32;
constexpr float rate = 48000.0f;

std::filesystem::path builtSynth (const std::vector<std::filesystem::path>& sources,
                                  const std::vector<std::filesystem::path>& includes, std::vector<std::string> flags,
                                  const std::string& name)
{
    // One temporary folder holds both libraries for the whole run, and an existing output is
    // reused instead of being rebuilt.
    static const TestSupport::TemporaryFolder folder ("vemra-synth-benchmark");
    const auto output = folder.path() / (name + ".so");
    if (! std::filesystem::exists (output))
    {
        flags.push_back ("-O2");
        const auto result = TestSupport::buildSound ({ sources, includes, flags, output });
        // A failed build returns an empty path, and the caller sees the result through
        // PlayingHost::loaded.
        if (result.exitCode != 0)
            return {};
    }
    return output;
}

std::filesystem::path synthTemplate()
{
    return builtSynth ({ TestSupport::sdkIncludeFolder() / "VSynth.cpp" },
                       { TestSupport::sourceFolder() / "sdk" / "templates" }, { "-DPLUGIN_NAME=MySynth" }, "Template");
}

std::filesystem::path trivialSynth()
{
    return builtSynth ({ TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "KnownSynth.cpp" }, {},
                       { "-DTRIVIAL_NOTES" }, "Trivial");
}

/** The synth host with the library loaded and 32 notes started. */
struct PlayingHost
{
    explicit PlayingHost (const std::filesystem::path& library)
    {
        // loaded is kept so that the benchmarks can skip with an error instead of timing a host
        // without a library.
        loaded = synth.load (library.c_str(), true);
        synth.setSampleRate (rate);
        synth.prepareVoices (frames, 3);
        juce::MidiBuffer chord;
        // 32 notes, keys 40 to 71, all start at sample 0 at low velocity. The first render starts
        // them before any timing.
        for (int i = 0; i < notes; ++i)
            chord.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.02f), 0);
        render (chord);
    }

    void render (const juce::MidiBuffer& midi)
    {
        // The voice buffer is zeroed before each block, then the synth's process turns its first
        // two channels into out, with spare as a third output.
        voices.clear();
        synth.renderNextBlock (voices, midi, 0, frames);
        const float* inputs[] = { voices.getReadPointer (0), voices.getReadPointer (1) };
        float* outputs[] = { out[0], out[1], spare };
        synth.process (inputs, outputs, frames);
    }

    Engine::SynthPlugin synth;
    bool loaded = false;
    juce::AudioBuffer<float> voices { 3, frames };
    float out[2][frames] {}, spare[frames] {};
};

void templateSynth (benchmark::State& state)
{
    const auto library = synthTemplate();
    PlayingHost host (library);
    if (! host.loaded)
    {
        state.SkipWithError ("the synth template did not build or load");
        return;
    }

    // The baseline: the same exports on a synth of its own, the notes summed by hand.
    void* module = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto create = reinterpret_cast<MiniPlugin::Synth::CreateFunction> (::dlsym (module, "synthCreate"));
    auto destroy = reinterpret_cast<MiniPlugin::Synth::DestroyFunction> (::dlsym (module, "synthDestroy"));
    auto process = reinterpret_cast<MiniPlugin::Synth::ProcessFunction> (::dlsym (module, "synthProcess"));
    auto start = reinterpret_cast<MiniPlugin::Note::StartFunction> (::dlsym (module, "noteOnStart"));
    auto render = reinterpret_cast<MiniPlugin::Note::ProcessFunction> (::dlsym (module, "noteProcess"));
    // A second synth made from the same exports, so the direct path plays the same notes without
    // the host in between.
    auto* direct = static_cast<MiniPlugin::Synth*> (create (rate));
    for (int i = 0; i < notes; ++i)
        start (direct->notes[i], 40 + i, 0.02f);

    float voice[2][frames], sum[2][frames], out[2][frames];
    const juce::MidiBuffer none;
    using Clock = std::chrono::steady_clock;
    Clock::duration directTime {}, hostTime {};
    // Each timing covers 32 blocks, so the clock is read twice per path rather than twice per
    // block.
    constexpr int blocksPerRound = 32;

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        // The direct path zeroes each note's buffer, renders the note, sums it by hand and then
        // calls the synth's process on the sum.
        for (int b = 0; b < blocksPerRound; ++b)
        {
            std::fill_n (&sum[0][0], 2 * frames, 0.0f);
            for (int i = 0; i < notes; ++i)
            {
                std::fill_n (&voice[0][0], 2 * frames, 0.0f);
                float* channels[] = { voice[0], voice[1] };
                bool sounding = false;
                render (direct->notes[i], channels, frames, &sounding);
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < frames; ++s)
                        sum[c][s] += voice[c][s];
            }
            const float* inputs[] = { sum[0], sum[1] };
            float* outputs[] = { out[0], out[1] };
            process (direct, inputs, outputs, frames);
        }
        const auto t1 = Clock::now();
        // The host plays the same number of blocks with no MIDI, so both paths render the 32 notes
        // already sounding.
        for (int b = 0; b < blocksPerRound; ++b)
            host.render (none);
        const auto t2 = Clock::now();

        directTime += t1 - t0;
        hostTime += t2 - t1;
        // DoNotOptimize keeps both outputs live, so neither path's work can be dropped.
        benchmark::DoNotOptimize (out[0][0]);
        benchmark::DoNotOptimize (host.out[0][0]);
    }

    // The times are per-block averages. For example, 100 iterations × 32 blocks gives 3200 blocks.
    // A ratio above 1 means the host path is slower.
    const double blocks = (double) state.iterations() * blocksPerRound;
    const double directNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (directTime).count() / blocks;
    const double hostNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (hostTime).count() / blocks;
    state.counters["direct_ns"] = directNs;
    state.counters["host_ns"] = hostNs;
    state.counters["ratio"] = hostNs / directNs;

    // The synth is destroyed before the library is closed, because its destroy function lives in
    // that library.
    destroy (direct);
    ::dlclose (module);
}

void trivialNotes (benchmark::State& state)
{
    PlayingHost host (trivialSynth());
    if (! host.loaded)
    {
        state.SkipWithError ("the trivial synth did not build or load");
        return;
    }

    const juce::MidiBuffer none;
    using Clock = std::chrono::steady_clock;
    Clock::duration spent {};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        host.render (none);
        spent += Clock::now() - t0;
        benchmark::DoNotOptimize (host.out[0][0]);
    }

    // Each iteration is one block of 32 voices. For example, 10 iterations taking 32,000 ns give
    // 100 ns per voice and block.
    state.counters["per_voice_ns"] = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (spent).count()
        / ((double) state.iterations() * notes);
}

// The frame-reported time is in microseconds; the counters above stay in nanoseconds.
BENCHMARK (templateSynth)->Unit (benchmark::kMicrosecond);
BENCHMARK (trivialNotes)->Unit (benchmark::kMicrosecond);
} // namespace
