// An analysis on a ring of its own, with views a test shows and hides, and a writer that
// plays the audio side: records of consecutive positions at a rate, each sample a function
// of its position.
#pragma once

#include "editor/analysis/BelmorAnalysis.h"

#include <cmath>
#include <functional>
#include <memory>

struct FakeAnalysisView : Ui::AnalysisViewState
{
    bool showing = false, area = true;
    int repaints = 0;

    bool isShowingForAnalysis() const override { return showing; }
    bool hasVisibleAreaForAnalysis() const override { return area; }
    void repaintForAnalysis() override { ++repaints; }
};

struct RingWriter
{
    using Signal = std::function<float (std::uint64_t)>;

    Engine::AnalysisRing& ring;
    std::uint64_t position = 1000;
    double rate = 48000.0;

    /** Appends frames as the audio side does, whether or not the views want them. */
    void write (int frames, const Signal& output, const Signal& debug = {})
    {
        auto w = ring.writeIndex.load();
        for (int i = 0; i < frames; ++i, ++position)
        {
            auto& record = ring.records[w];
            record.mono = output (position);
            record.hasDebug = (bool) debug;
            record.debug = debug ? debug (position) : 0.0f;
            record.sampleRate = rate;
            record.framePosition = position;
            w = (w + 1) & Engine::AnalysisRing::mask;
        }
        ring.writeIndex.store (w);
    }

    std::uint32_t waiting() const
    {
        return (ring.writeIndex.load() - ring.readIndex.load()) & Engine::AnalysisRing::mask;
    }
};

inline RingWriter::Signal sineAt (double frequency, double rate = 48000.0, float amplitude = 0.5f)
{
    return [=] (std::uint64_t p) {
        return amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * frequency * (double) p / rate);
    };
}

struct AnalysisFixture
{
    AnalysisFixture()
    {
        for (int i = 0; i < Ui::BelmorAnalysis::viewCount; ++i)
            analysis.setView (i, &views[i]);
    }

    /** Shows only view index (or none with -1). */
    void show (int index)
    {
        for (int i = 0; i < Ui::BelmorAnalysis::viewCount; ++i)
            views[i].showing = i == index;
    }

    /** One tick, 1000 / 60 ms after the last. */
    void tick()
    {
        now += 1000.0 / 60.0;
        analysis.tick (now);
    }

    /** Writes frames and ticks, in steps of at most `step` frames per tick. */
    void play (int frames, const RingWriter::Signal& output, const RingWriter::Signal& debug = {}, int step = 800)
    {
        for (int done = 0; done < frames; done += step)
        {
            writer.write (std::min (step, frames - done), output, debug);
            tick();
        }
    }

    std::unique_ptr<Engine::AnalysisRing> ring = std::make_unique<Engine::AnalysisRing>();
    RingWriter writer { *ring };
    Ui::BelmorAnalysis analysis { ring.get() };
    FakeAnalysisView views[Ui::BelmorAnalysis::viewCount];
    double now = 100000.0;
};
