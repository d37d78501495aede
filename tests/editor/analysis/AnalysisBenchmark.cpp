// What the analysis costs. Budgets: the heaviest tick (the main and a separate window's
// analysis both at 65,536 with a debug signal, computing their spectra after the largest
// backlog a tick takes) at most 4 ms; a steady tick (48 kHz, 2048, 800 records, one view)
// at most 0.3 ms; the audio side's push of 64 frames at most 1 us; a view's paint, with the
// output and a debug signal fed at 60 Hz between paints (the spectrum with its six trails of
// both), at most 3 ms at 800 x 420 and 6 ms at 1280 x 720.
// Run: editor_benchmarks --benchmark_filter=Analysis
#include "AnalysisFixture.h"

#include "editor/analysis/AnalysisPainter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
struct TwoAnalyses
{
    explicit TwoAnalyses (double rate, int mainView, int separateView)
    {
        f.writer.rate = rate;
        f.show (mainView);
        f.analysis.getSettings (mainView).fftSize = 65536;
        separate.setView (separateView, &view);
        separate.getSettings (separateView).fftSize = 65536;
        view.showing = true;
        allowed = std::clamp ((int) (rate * 0.1), 1024, 16384);
        // A full history first.
        for (int i = 0; i < 80000 / allowed + 1; ++i)
            write();
    }

    void write()
    {
        f.writer.write (allowed, sineAt (1000.0, f.writer.rate), sineAt (3000.0, f.writer.rate, 0.25f));
        f.now += 100.0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AnalysisFixture f;
    Ui::BelmorAnalysis separate { f.ring.get(), &f.analysis };
    FakeAnalysisView view;
    int allowed = 0;
};

void BM_AnalysisHeaviestTick (benchmark::State& state)
{
    TwoAnalyses two ((double) state.range (0), (int) state.range (1), (int) state.range (2));
    for (auto _ : state)
    {
        // Only the ticks that compute spectra in both analyses count.
        for (;;)
        {
            two.write();
            const int before = two.f.analysis.getSpectraComputed() + two.separate.getSpectraComputed();
            const auto start = std::chrono::steady_clock::now();
            two.f.analysis.tick (two.f.now);
            const auto end = std::chrono::steady_clock::now();
            if (two.f.analysis.getSpectraComputed() + two.separate.getSpectraComputed() == before + 2)
            {
                state.SetIterationTime (std::chrono::duration<double> (end - start).count());
                break;
            }
        }
    }
}
BENCHMARK (BM_AnalysisHeaviestTick)
    ->ArgNames ({ "rate", "main", "separate" })
    ->Args ({ 48000, 1, 1 })
    ->Args ({ 48000, 2, 2 })
    ->Args ({ 192000, 1, 2 })
    ->Args ({ 192000, 2, 2 })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

void BM_AnalysisSteadyTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AnalysisFixture f;
    const int view = (int) state.range (0);
    f.show (view);
    f.play (4800, sineAt (1000.0));
    const auto signal = sineAt (1000.0);
    for (auto _ : state)
    {
        state.PauseTiming();
        f.writer.write (800, signal);
        f.now += 1000.0 / 60.0;
        state.ResumeTiming();
        f.analysis.tick (f.now);
    }
    state.counters["spectra"] = f.analysis.getSpectraComputed();
}
BENCHMARK (BM_AnalysisSteadyTick)->ArgName ("view")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_AnalysisRingPush64 (benchmark::State& state)
{
    auto ring = std::make_unique<Engine::AnalysisRing>();
    ring->enabled = state.range (0) != 0;
    float left[64], right[64], debug[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = debug[i] = 0.001f * (float) i;
    const float* channels[] = { left, right };

    for (auto _ : state)
    {
        ring->push (channels, 2, 64, debug, 64, 48000.0);
        // The reader keeps up, as the views' tick does.
        if (((ring->writeIndex.load() - ring->readIndex.load()) & Engine::AnalysisRing::mask) > 32768)
            ring->readIndex.store (ring->writeIndex.load());
    }
    state.counters["dropped"] = (double) ring->dropped.load();
}
void BM_AnalysisPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AnalysisFixture f;
    const int view = (int) state.range (0), width = (int) state.range (1), height = (int) state.range (2);
    f.show (view);
    const auto output = sineAt (1000.0), debug = sineAt (3000.0, 48000.0, 0.25f);
    f.play (48000, output, debug);
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    Ui::AnalysisPainter painter;

    for (auto _ : state)
    {
        state.PauseTiming();
        f.writer.write (800, output, debug);
        f.tick();
        state.ResumeTiming();
        juce::Graphics g (image);
        painter.paint (g, f.analysis, view, image.getBounds(), juce::Colour (0xff17191d), std::nullopt);
    }
}
BENCHMARK (BM_AnalysisPaint)
    ->ArgNames ({ "view", "width", "height" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 400 }, { 300 } })
    ->ArgsProduct ({ { 0, 1, 2 }, { 800 }, { 420 } })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1280 }, { 720 } })
    ->ArgsProduct ({ { 0, 1, 2 }, { 3840 }, { 2160 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_AnalysisRingPush64)->ArgName ("enabled")->Arg (0)->Arg (1)->Unit (benchmark::kNanosecond);
} // namespace
namespace
{
void BM_AnalysisTransform (benchmark::State& state)
{
    const int n = (int) state.range (0);
    Ui::SpectrumTransform fft;
    fft.prepare (n, 1);
    std::vector<float> a ((size_t) n), b ((size_t) n), m ((size_t) n / 2 + 1), d ((size_t) n / 2 + 1);
    for (int i = 0; i < n; ++i)
    {
        a[(size_t) i] = (float) std::sin (i * 0.1);
        b[(size_t) i] = (float) std::sin (i * 0.3);
    }
    for (auto _ : state)
    {
        fft.magnitudes (a.data(), b.data(), m.data(), d.data());
        benchmark::DoNotOptimize (m.data());
    }
}
BENCHMARK (BM_AnalysisTransform)->Arg (2048)->Arg (65536)->Unit (benchmark::kMicrosecond);
} // namespace
