// Plot measures the echo's impulse response, which the "Impulse" tab shows as the headless
// block path computes it; Plot and Record refuse each other.
#include "TransportFixture.h"

#include <algorithm>

namespace
{
using B = Ui::PluginAudioProcessorEditor;
} // namespace

TEST_F (TransportTest, PlotMeasuresTheEchosImpulseResponseAndShowsItInTheImpulseTab)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    w.button (B::startButton).setButtonText ("Plot"); // as the source chooser's impulse item sets it
    auto& audio = w.play();                           // silence: the response alone
    audio.waitForBlocks (2);

    EXPECT_EQ (w.click (B::startButton), "Recording impulse response...");
    EXPECT_TRUE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse.wav" });
    ASSERT_TRUE (waitForRecorderState (w, 5)) << "the measurement never ended";
    audio.stop();

    // The timer collects it: the file is read, plotted and deleted.
    w.editor->timerCallback();
    EXPECT_EQ (w.status(), "Recording impulse response... complete.");
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (w.processor.getRecorderState(), 0);
    EXPECT_TRUE (temporary.recordingNames().empty()) << "no temporary file is left";

    auto& panel = w.editor->getWorkspace();
    auto& plot = panel.getImpulsePlot();
    EXPECT_TRUE (w.editor->isCodeVisible());
    EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Impulse");
    EXPECT_EQ (panel.getTabs().getCurrentContentComponent(), &plot);
    EXPECT_EQ (panel.getTabs().getTabBackgroundColour (panel.getTabs().getCurrentTabIndex()),
               juce::Colour (0xfff5f5f5));

    // Its points are the peaks of the offline response's chunks of two samples (the shortest
    // that leave at most 44,100 of a second and more), up to the end of the first second, as
    // 16-bit samples hold them.
    const auto& graph = plot.getGraph();
    ASSERT_EQ (graph.data.count, 2u);
    const int points = (int) graph.data.items[0].count;
    ASSERT_EQ (points, 24000);
    const auto offline = offlineResponse (2 * points);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& series = graph.data.items[channel];
        ASSERT_EQ ((int) series.count, points);
        for (int j = 0; j < points; ++j)
        {
            ASSERT_EQ (series.items[j].x, 2 * j / PacedAudioThread::sampleRate) << j;
            ASSERT_NEAR (series.items[j].y, offline.getMagnitude (channel, 2 * j, 2), 1.0 / 32768.0)
                << "point " << j << ", channel " << channel;
        }
        EXPECT_NEAR (series.items[0].y, 0.5, 1.0 / 32768.0) << "the direct sound";
        EXPECT_NEAR (series.items[echoDelay / 2].y, 0.25, 1.0 / 32768.0) << "the echo, 10 ms later";
    }
}

TEST_F (TransportTest, PlotAndRecordRefuseEachOtherAndASecondPlotMeasuresIntoANewFile)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    w.button (B::startButton).setButtonText ("Plot");
    auto& audio = w.play();

    // Plot during a take would end it unsaved.
    w.click (B::recordButton);
    EXPECT_EQ (w.click (B::startButton), "Stop the recording before plotting an impulse response.");
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_EQ (w.processor.getRecorderState(), 1) << "the take goes on";
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    w.click (B::recordButton);
    w.dialogs->answer ({});

    // Record during a measurement likewise.
    w.click (B::startButton);
    EXPECT_EQ (w.click (B::recordButton), "Wait for the impulse response to finish before recording.");
    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse.wav" });

    // A second Plot starts over in a new file; the unfinished one goes.
    w.click (B::startButton);
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "ImpulseResponse (2).wav" });
    EXPECT_GE (w.processor.getRecorderState(), 3);
    ASSERT_TRUE (waitForRecorderState (w, 5));
    w.editor->timerCallback();
    EXPECT_TRUE (temporary.recordingNames().empty());

    // Stop ends a measurement and drops its file; a later one finds the tab it made.
    w.click (B::startButton);
    w.click (B::stopButton);
    EXPECT_EQ (w.processor.getRecorderState(), 0);
    EXPECT_FALSE (w.button (B::startButton).getToggleState());
    EXPECT_TRUE (temporary.recordingNames().empty());
    w.click (B::startButton);
    ASSERT_TRUE (waitForRecorderState (w, 5));
    w.editor->timerCallback();
    const auto tabNames = w.editor->getWorkspace().getTabs().getTabNames();
    EXPECT_EQ (std::count (tabNames.begin(), tabNames.end(), juce::String ("Impulse")), 1);
    audio.stop();
}
