// The analysis on the real block path: a built effect playing a 1 kHz test source on a paced
// audio thread at 48 kHz, the analysis draining the processor's ring on its own timer on the
// message thread. Nothing is dropped, positions stay consecutive, and the spectra peak at
// the test source's bin, for the output and the debug track alike.
#include "AnalysisFixture.h"

#include "engine/processor/PluginAudioProcessor.h"

#include "FixtureSounds.h"
#include "GuiEnvironment.h"
#include "PacedAudioThread.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
/** The block-path effect: out = 0.5 in + 0.25 the previous input; its debug track is its
    left input. Built once per program. */
std::filesystem::path blockPathEffect() { return fixtureSound ("engine/fixtures/BlockPathEffect.cpp"); }

/** One second of a 1 kHz sine at 48 kHz: a whole number of cycles, so its loop is seamless. */
juce::File oneKilohertz (const TestSupport::TemporaryFolder& folder)
{
    const juce::File file ((folder.path() / "1kHz.wav").string());
    juce::AudioBuffer<float> tone (1, 48000);
    for (int i = 0; i < 48000; ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * i / 48000.0));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}

int peakBin (const std::vector<float>& magnitudes)
{
    return (int) (std::max_element (magnitudes.begin() + 1, magnitudes.end()) - magnitudes.begin());
}
} // namespace

TEST (AnalysisOnTheBlockPath, SeesA1kHzTestSourceAtItsBinWithNothingDroppedAndPositionsConsecutive)
{
    const TestSupport::TemporaryFolder folder ("vemra-analysis-block-path");
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.setRateAndBufferSizeDetails (PacedAudioThread::sampleRate, PacedAudioThread::blockFrames);
    processor.prepareToPlay (PacedAudioThread::sampleRate, PacedAudioThread::blockFrames);
    ASSERT_TRUE (processor.loadPlugin (blockPathEffect().string().c_str(), true));
    ASSERT_TRUE (processor.loadTestFile (oneKilohertz (folder).getFullPathName()));
    processor.getTestTransport().start();

    auto& ring = processor.getAnalysisRing();
    for (const int view : { Ui::BelmorAnalysis::spectrumView, Ui::BelmorAnalysis::sonogramView })
    {
        SCOPED_TRACE (view);
        ring.readIndex.store (ring.writeIndex.load()); // what the last analysis left
        Ui::BelmorAnalysis analysis (&ring);
        FakeAnalysisView views[3];
        for (int i = 0; i < 3; ++i)
            analysis.setView (i, &views[i]);
        views[view].showing = true;

        // The position the history starts from, as each repaint finds it: a gap or a reset
        // would move it.
        std::vector<std::uint64_t> starts;
        const auto dropped = ring.dropped.load();
        {
            PacedAudioThread audio (processor, 300); // 1.6 s
            while (audio.blocksPlayed() < 300)
            {
                dispatchPendingMessages();
                if (analysis.getHistoryCount() > 0 && analysis.isFed())
                    starts.push_back (analysis.getLastPosition() + 1 - (std::uint64_t) analysis.getHistoryCount());
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        ASSERT_GT (starts.size(), 100u);
        EXPECT_TRUE (std::all_of (starts.begin(), starts.end(), [&] (auto s) { return s == starts.front(); }));
        EXPECT_EQ (ring.dropped.load(), dropped);
        EXPECT_TRUE (ring.enabled.load());
        EXPECT_GT (views[view].repaints, 30);
        EXPECT_EQ (analysis.getSampleRate(), 48000.0);

        ASSERT_TRUE (analysis.hasSpectrum());
        ASSERT_TRUE (analysis.hasDebug());
        const int bin = (int) std::lround (1000.0 * 2048 / 48000.0);
        EXPECT_EQ (peakBin (analysis.getSmoothedOutput()), bin);
        EXPECT_EQ (peakBin (analysis.getSmoothedDebug()), bin);
        if (view == Ui::BelmorAnalysis::sonogramView)
        {
            EXPECT_GT (analysis.getSonogramFilledColumns(), 30);
        }
    }
    EXPECT_FALSE (ring.enabled.load());
}
