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
        // would move it. Only a stall of this thread may: behind by more than a tenth of a
        // second of audio, the analysis jumps to the present by design (a loaded machine
        // under a sanitizer stalls now and then). The loop drains the ring itself besides
        // the analysis' timer, whose thread may be starved too, so a move must follow a
        // pause of this loop at least about that long.
        std::vector<std::uint64_t> starts;
        int jumpsAfterStalls = 0, movesWithoutStall = 0;
        const auto dropped = ring.dropped.load();
        {
            PacedAudioThread audio (processor, 300); // 1.6 s
            auto lastLook = std::chrono::steady_clock::now();
            while (audio.blocksPlayed() < 300)
            {
                dispatchPendingMessages();
                analysis.tick (juce::Time::getMillisecondCounterHiRes());
                const auto now = std::chrono::steady_clock::now();
                if (analysis.getHistoryCount() > 0 && analysis.isFed())
                {
                    const auto start = analysis.getLastPosition() + 1 - (std::uint64_t) analysis.getHistoryCount();
                    if (! starts.empty() && start != starts.back())
                        ++(now - lastLook >= std::chrono::milliseconds (60) ? jumpsAfterStalls : movesWithoutStall);
                    starts.push_back (start);
                }
                lastLook = now;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        ASSERT_GT (starts.size(), 100u);
        EXPECT_EQ (movesWithoutStall, 0) << jumpsAfterStalls << " moves after stalls";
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
