#include "BlockPathFixture.h"

#include "support/FileIdentity.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

namespace
{
/** Frame i of the steps file: 16-bit values, exact in float and in sums of two of them. */
float step (int channel, int frame)
{
    // frame * 37 % 2000 - 1000 lies in [-1000, 999] and is negated on channel 1; for example frame
    // 1 gives -963/32768 on channel 0 and 963/32768 on channel 1.
    return (float) ((frame * 37 % 2000 - 1000) * (channel == 0 ? 1 : -1)) / 32768.0f;
}

/** A stereo 16-bit WAV file of `frames` steps at the rate. */
juce::File writeSteps (const std::filesystem::path& path, double rate, int frames)
{
    const juce::File file (path.string());
    juce::AudioBuffer<float> steps (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            steps.setSample (channel, i, step (channel, i));

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    // A failed write is only recorded as a failure, and the file is still returned, so the
    // caller's own checks show what followed from it.
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (steps, 0, frames))
        ADD_FAILURE() << "could not write " << path;
    return file;
}

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> block (2, numSamples);
    // A new juce::AudioBuffer holds undefined data, so it must be cleared to be silent.
    block.clear();
    return block;
}

// Same check as the host-level test, run in-process: blocks are processed in place at absolute
// frame offsets, and each sample must equal the reference fed in order.
void expectOutputOfTheComputation (const std::vector<int>& blockSizes, int preparedBlock)
{
    BlockPathFixture f;
    f.prepare (48000.0, preparedBlock);
    TestEffectHost::Computation reference;
    int first = 0;

    for (int numSamples : blockSizes)
    {
        auto buffer = BlockPathFixture::signal (first, numSamples);
        // Keep the input, because process overwrites the buffer.
        const auto input = buffer;
        f.process (buffer);

        for (int i = 0; i < numSamples; ++i)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (buffer.getSample (channel, i), reference.next (channel, input.getSample (channel, i)))
                    << "block of " << numSamples << " at frame " << first << ", sample " << i << ", channel "
                    << channel;
        first += numSamples;
    }
}
} // namespace

TEST (BlockPath, TheOutputIsTheEffectsComputationForEveryBlockSize)
{
    for (int size : { 1, 2, 63, 64, 511, 512, 513, 1500, 4096, 8192 })
    {
        SCOPED_TRACE (size);
        // Against a prepared size of 512, these sizes fall below it, match it and exceed it by one
        // and by many times.
        expectOutputOfTheComputation ({ size, size, size }, 512);
    }
}

TEST (BlockPath, TheOutputIsTheEffectsComputationWhenBlockSizesVaryBetweenCalls)
{
    expectOutputOfTheComputation ({ 1, 8192, 3, 512, 700, 64, 1, 1, 2048, 5000, 17 }, 512);
    // Prepared at 8192, no block here is larger than the prepared size.
    expectOutputOfTheComputation ({ 8192, 1, 4095, 8191, 2 }, 8192);
}

TEST (BlockPath, AHaltedPluginIsNotCalledAndTheEffectOutputIsTheStoppedTestSource)
{
    BlockPathFixture f;
    f.prepare (44100.0, 128);
    f.processor.pluginHalted = true;

    auto buffer = BlockPathFixture::signal (0, 128);
    f.process (buffer);

    EXPECT_EQ (f.host->processCalls.load(), 0);
    // With no test file loaded, a halted plugin leaves the whole block at zero.
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (BlockPath, ABusyPluginLockLeavesTheMiniPluginUncalled)
{
    BlockPathFixture f;
    f.prepare (44100.0, 128);
    auto buffer = BlockPathFixture::signal (0, 128);
    const auto original = buffer;

    std::atomic<bool> held { false }, release { false };
    // The holder takes the plugin lock and keeps it until release is set. process runs while the
    // lock is held and must return, or join would never be reached.
    std::thread holder ([&] {
        const juce::ScopedLock lock (f.processor.getPluginLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();

    f.process (buffer);
    release = true;
    holder.join();

    EXPECT_EQ (f.host->processCalls.load(), 0);
    // With the mini-plugin skipped, the block passes through unchanged.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
}

TEST (BlockPath, OnlyStereoLayoutsAreAccepted)
{
    BlockPathFixture f;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());

    EXPECT_FALSE (f.processor.checkBusesLayoutSupported (mono));
    EXPECT_FALSE (f.processor.setBusesLayout (mono));
    // The refused layout leaves the processor on two output channels.
    EXPECT_EQ (f.processor.getTotalNumOutputChannels(), 2);
}

TEST (BlockPath, TheRecorderWaitsForSoundRecordsAnImpulseResponseAndStopsAfterOneQuietSecond)
{
    TestSupport::TemporaryFolder folder;
    const auto file = juce::File ((folder.path() / "take.wav").string());
    constexpr int n = 256;
    constexpr double rate = 8000.0; // the whole take fits the recorder's queue

    BlockPathFixture f;
    // Before prepare there is no sample rate: the start fails with an error text and creates no
    // file.
    const auto refused = f.processor.startRecording (file);
    EXPECT_FALSE (refused);
    EXPECT_NE (refused.error().find ("no sample rate"), std::string::npos) << refused.error();
    EXPECT_FALSE (file.exists()) << "no sample rate yet: nothing is recorded";

    f.prepare (rate, n);
    // States seen here: 0 before a start and after stopRecording, 1 after startRecording, 2 once
    // sound has arrived, 3 after an impulse request, 4 after the impulse's block, 5 after one
    // quiet second.
    EXPECT_EQ (f.processor.getRecorderState(), 0);
    ASSERT_TRUE (f.processor.startRecording (file));
    EXPECT_EQ (f.processor.getRecorderState(), 1);

    auto silent = [] {
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        return b;
    };
    for (int i = 0; i < 2; ++i)
    {
        auto block = silent();
        f.process (block);
    }
    EXPECT_EQ (f.processor.getRecorderState(), 1);
    // While the recorder waits for sound, silent blocks write nothing.
    EXPECT_EQ (f.processor.getSamplesWritten(), 0.0);
    f.processor.requestImpulse();
    // An impulse requested while still waiting for sound is ignored.
    EXPECT_EQ (f.processor.getRecorderState(), 1) << "an impulse needs a recording under way";

    for (int i = 0; i < 2; ++i)
    {
        auto block = BlockPathFixture::signal (i * n, n);
        f.process (block);
    }
    EXPECT_EQ (f.processor.getRecorderState(), 2);
    // Both sounding blocks are written: 2 * 256 = 512 samples.
    EXPECT_EQ (f.processor.getSamplesWritten(), 2.0 * n);

    f.processor.requestImpulse();
    EXPECT_EQ (f.processor.getRecorderState(), 3);
    auto impulseBlock = silent();
    f.process (impulseBlock);
    EXPECT_EQ (f.processor.getRecorderState(), 4);
    // The impulse is a 1.0 at the start of the next block's input, on both channels.
    EXPECT_EQ (f.host->firstInputSample[0], 1.0f);
    EXPECT_EQ (f.host->firstInputSample[1], 1.0f);
    const float previousInput = BlockPathFixture::signal (n, n).getSample (0, n - 1);
    // The previous input is the last channel-0 sample of the second sounding block (frame 511).
    // The effect's response of 0.5 to the current sample and 0.25 to the one before (read back in
    // the next test) then gives 0.5 * 1 + 0.25 * previous, times 0.1.
    EXPECT_FLOAT_EQ (impulseBlock.getSample (0, 0), 0.1f * (0.5f + 0.25f * previousInput))
        << "the response, scaled by 0.1";
    const double lastLoud = f.processor.getSamplesWritten();

    int quietBlocks = 0;
    // The 1000-block limit stops the loop if state 4 is never left.
    while (f.processor.getRecorderState() == 4 && quietBlocks < 1000)
    {
        auto block = silent();
        f.process (block);
        ++quietBlocks;
    }
    EXPECT_EQ (f.processor.getRecorderState(), 5);
    // At 8000 Hz with 256-frame blocks, one quiet second is ceil(31.25) = 32 blocks, so 8192
    // samples follow the impulse's block.
    EXPECT_EQ (f.processor.getSamplesWritten(), lastLoud + std::ceil (rate / n) * n);
    EXPECT_EQ (quietBlocks, (int) std::ceil (rate / n));

    f.processor.stopRecording();
    EXPECT_EQ (f.processor.getRecorderState(), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The file holds exactly the counted samples, and the empty console queue shows no drop report
    // (see the "NB: " test below).
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) f.processor.getSamplesWritten());
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (f.processor.getConsoleQueue().getNumPending(), 0) << "nothing was lost";
}

TEST (BlockPath, AnImpulseResponseStartedInOneStepIsMeasuredFromSilence)
{
    TestSupport::TemporaryFolder folder;
    const auto file = juce::File ((folder.path() / "impulse.wav").string());
    constexpr int n = 256;
    constexpr double rate = 8000.0;
    BlockPathFixture f;
    EXPECT_FALSE (f.processor.startImpulseResponse (file)) << "no sample rate yet";
    f.prepare (rate, n);

    ASSERT_TRUE (f.processor.startImpulseResponse (file));
    // startImpulseResponse goes straight to state 3, with no wait for sound.
    EXPECT_EQ (f.processor.getRecorderState(), 3) << "no sound is waited for";
    auto first = silence (n);
    f.process (first);
    EXPECT_EQ (f.processor.getRecorderState(), 4);
    EXPECT_EQ (f.host->firstInputSample[0], 1.0f);
    EXPECT_EQ (f.host->firstInputSample[1], 1.0f);

    int quietBlocks = 0;
    while (f.processor.getRecorderState() == 4 && quietBlocks < 1000)
    {
        auto block = silence (n);
        f.process (block);
        ++quietBlocks;
    }
    EXPECT_EQ (f.processor.getRecorderState(), 5);
    EXPECT_EQ (quietBlocks, (int) std::ceil (rate / n)) << "one quiet second after the impulse's block";
    f.processor.stopRecording();
    EXPECT_EQ (f.processor.getRecorderState(), 0);

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The impulse's block plus 32 quiet blocks: 256 + 32 * 256 = 8448 frames.
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) (n + quietBlocks * n));
    juce::AudioBuffer<float> response (2, 4);
    // Read the first 4 frames of the file, both channels, into response.
    reader->read (&response, 0, 4, 0, true, true);
    for (int channel = 0; channel < 2; ++channel)
    {
        // The file holds the unscaled response; the earlier recorder test saw the processed block
        // at 0.1 times it.
        EXPECT_EQ (response.getSample (channel, 0), 0.5f) << "the effect's response: 0.5, then 0.25";
        EXPECT_EQ (response.getSample (channel, 1), 0.25f);
        EXPECT_EQ (response.getSample (channel, 2), 0.0f);
    }
}

TEST (BlockPath, ARecordingThatCannotStartSaysWhyAndChangesNothing)
{
    TestSupport::TemporaryFolder folder;
    const auto missing = folder.path() / "missing" / "take.wav";
    BlockPathFixture f;
    f.prepare (48000.0, 256);

    for (const bool impulse : { false, true })
    {
        const auto file = juce::File (missing.string());
        // Both ways of starting are tried: the error names the path and the system's "No such
        // file" text, and the recorder stays at state 0.
        const auto started = impulse ? f.processor.startImpulseResponse (file) : f.processor.startRecording (file);
        EXPECT_FALSE (started);
        EXPECT_NE (started.error().find (missing.string()), std::string::npos) << started.error();
        EXPECT_NE (started.error().find ("No such file"), std::string::npos) << started.error();
        EXPECT_EQ (f.processor.getRecorderState(), 0);
    }
}

TEST (BlockPath, ARecordingKeepsTheFileItIsGivenAndReplacesItsContent)
{
    TestSupport::TemporaryFolder folder;
    const auto path = folder.write ("claimed.wav", "a name claimed for the recording, not yet written");
    const auto claimed = TestSupport::fileIdentity (path);
    BlockPathFixture f;
    f.prepare (48000.0, 256);

    ASSERT_TRUE (f.processor.startRecording (juce::File (path.string())));
    // The file's identity is the same after the start and after the stop, so the recorder writes
    // into the existing file instead of replacing it.
    EXPECT_EQ (TestSupport::fileIdentity (path), claimed) << "never deleted: another instance could take the name";
    auto block = BlockPathFixture::signal (0, 256);
    f.process (block);
    f.processor.stopRecording();

    EXPECT_EQ (TestSupport::fileIdentity (path), claimed);
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (juce::File (path.string()).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The placeholder text is replaced: the file reads back as one 256-frame block.
    EXPECT_EQ (reader->lengthInSamples, 256);
}

TEST (BlockPath, ABypassedEffectIsNotCalledAndOutputsTheInputWithTheTestSourceOnIt)
{
    constexpr int n = 256;
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    f.prepare (48000.0, n);
    // A source at the host's rate is played sample for sample.
    ASSERT_TRUE (f.processor.loadTestFile (writeSteps (folder.path() / "steps.wav", 48000.0, 4 * n).getFullPathName()));
    f.processor.getTestTransport().setPosition (0.0);
    f.processor.getTestTransport().start();

    f.processor.setBypassed (true);
    int frame = 0;
    // Three bypassed blocks: the output is the input plus the file's steps. The comparison is
    // exact because steps, and sums of two of them, are exact in float.
    for (; frame < 3 * n; frame += n)
    {
        auto block = BlockPathFixture::signal (frame, n);
        const auto input = block;
        f.process (block);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (block.getSample (channel, i), input.getSample (channel, i) + step (channel, frame + i))
                    << "frame " << frame + i << ", channel " << channel;
    }
    // While bypassed, the mini-plugin is never called.
    EXPECT_EQ (f.host->processCalls.load(), 0);

    // Bypass off: the effect gets the same sum again.
    f.processor.setBypassed (false);
    auto block = BlockPathFixture::signal (frame, n);
    const auto input = block;
    f.process (block);
    EXPECT_EQ (f.host->processCalls.load(), 1);
    TestEffectHost::Computation effect;
    // frame is now 3 * 256 = 768, and the file's fourth block of steps is the one mixed in here;
    // only channel 0 is compared.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (block.getSample (0, i), effect.next (0, input.getSample (0, i) + step (0, frame + i))) << i;
}

TEST (BlockPath, ABlockTheRecorderCannotTakeIsCountedAndReported)
{
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    // One block larger than the recorder's whole queue can never fit.
    f.prepare (44100.0, 40000);
    ASSERT_TRUE (f.processor.startRecording (juce::File ((folder.path() / "take.wav").string())));

    auto block = BlockPathFixture::signal (0, 40000);
    f.process (block);
    f.processor.stopRecording();

    // The failure is reported on the console as text starting with "NB: " that names the
    // 40000-frame block.
    const auto text = f.processor.getConsoleQueue().take();
    EXPECT_TRUE (text.startsWith ("NB: ")) << text;
    EXPECT_TRUE (text.contains ("40000")) << text;
}

TEST (BlockPath, TheAnalysisRingReceivesWhatWasPlayedWithTheDebugSamples)
{
    BlockPathFixture f;
    f.prepare (48000.0, 64);
    auto& ring = f.processor.getAnalysisRing();

    auto ignored = BlockPathFixture::signal (0, 100);
    f.process (ignored);
    EXPECT_EQ (ring.writeIndex.load(), 0u) << "nothing is written while the views are closed";
    // The frame position advances by the 100 frames even with nothing written.
    EXPECT_EQ (ring.framePosition.load(), 100u);

    ring.enabled = true;
    auto block = BlockPathFixture::signal (100, 150);
    const auto input = block;
    f.process (block);

    ASSERT_EQ (ring.writeIndex.load(), 150u);
    for (int i = 0; i < 150; ++i)
    {
        const auto& record = ring.records[i];
        ASSERT_EQ (record.mono, (block.getSample (0, i) + block.getSample (1, i)) * 0.5f) << i;
        ASSERT_TRUE (record.hasDebug);
        ASSERT_EQ (record.debug, -input.getSample (0, i));
        ASSERT_EQ (record.framePosition, 100u + (std::uint64_t) i);
        ASSERT_EQ (record.sampleRate, 48000.0);
    }
}

TEST (BlockPath, AFullAnalysisRingDropsTheRestOfTheBlockAndCountsIt)
{
    BlockPathFixture f;
    f.prepare (48000.0, 512);
    auto& ring = f.processor.getAnalysisRing();
    ring.enabled = true;
    ring.writeIndex = 65530;
    ring.readIndex = 2; // 7 records fit: 65,530 to 65,535 and 0

    auto block = BlockPathFixture::signal (0, 20);
    f.process (block);

    // The 7 records take the write index from 65530 past 65535 to 1, and the other 20 - 7 = 13 are
    // dropped.
    EXPECT_EQ (ring.writeIndex.load(), 1u);
    EXPECT_EQ (ring.dropped.load(), 13u);
    // The frame position counts the whole block, dropped records included.
    EXPECT_EQ (ring.framePosition.load(), 20u);
}

TEST (BlockPath, TheConsoleTextArrivesWhileLessThanTenThousandCharactersArePending)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    const std::string line (3000, 'x');
    f.host->printEachBlock = line.c_str();
    auto& queue = f.processor.getConsoleQueue();

    auto block = BlockPathFixture::signal (0, 64);
    f.process (block);
    EXPECT_EQ (queue.getNumPending(), 0) << "without a window the text stays in the mini-plugin";
    EXPECT_EQ (f.host->console->size(), 3000);

    f.openEditor();
    // The first block moves the 3000 characters left from before plus 3000 new ones. Text is added
    // while fewer than 10000 characters are pending, so 9000 becomes 12000 and after that nothing
    // is added, though the console is still drained.
    const int pendingAfter[] = { 6000, 9000, 12000, 12000, 12000 };
    for (int expected : pendingAfter)
    {
        f.process (block);
        EXPECT_EQ (queue.getNumPending(), expected);
        EXPECT_FALSE (f.host->console->hasText()) << "drained whether or not the text was taken";
    }

    const auto text = queue.take();
    EXPECT_EQ (text.length(), 12000);
    EXPECT_EQ (queue.getNumPending(), 0);

    f.process (block);
    // After the take only the newest block's 3000 arrive; the text drained while full does not
    // come back.
    EXPECT_EQ (queue.getNumPending(), 3000);
}

TEST (BlockPath, TheGraphIsPostedForTheWindowOnlyWhenItChanged)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    auto& editor = f.openEditor();
    auto block = BlockPathFixture::signal (0, 64);

    f.process (block);
    EXPECT_FALSE (editor.takeGraph()) << "an empty graph is not posted";

    f.host->plotEachBlock = true;
    f.process (block);
    EXPECT_TRUE (editor.takeGraph());
    f.process (block);
    EXPECT_TRUE (editor.takeGraph());
    // Each plotting call adds a point: two calls so far, and the second take sees both.
    EXPECT_EQ (editor.copy->data.items[0].count, 2u);
    EXPECT_FALSE (f.host->graph->dirty) << "the block path clears the flag once it posted the graph";

    f.host->plotEachBlock = false;
    f.process (block);
    // Only the two changed graphs were taken.
    EXPECT_FALSE (editor.takeGraph()) << "an unchanged graph is not posted again";
    EXPECT_EQ (editor.graphsTaken, 2);
}

// Until the window takes the graph it was posted, no block copies the mini-plugin's: its
// flag stays set, and the newest graph goes with the first block after the take.
TEST (BlockPath, AGraphTheWindowHasNotTakenHoldsBackTheCopiesAndTheNewestGoesWithTheFirstBlockAfterTheTake)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    auto& editor = f.openEditor();
    auto block = BlockPathFixture::signal (0, 64);
    auto& mailbox = f.processor.getGraphMailbox();

    f.host->plotEachBlock = true;
    f.process (block);
    ASSERT_TRUE (mailbox.hasGraph());
    // The first plotted block posts a graph holding one point.
    EXPECT_EQ (mailbox.getPostCount(), 1u);

    f.process (block);
    f.process (block);
    EXPECT_EQ (mailbox.getPostCount(), 1u) << "a block copied while the window had not taken the last";
    EXPECT_TRUE (f.host->graph->dirty) << "the graph the blocks did not copy stays dirty";

    EXPECT_TRUE (editor.takeGraph());
    EXPECT_EQ (editor.copy->data.items[0].count, 1u) << "the window takes the graph that was posted";
    EXPECT_FALSE (mailbox.hasGraph());

    f.host->plotEachBlock = false;
    f.process (block);
    EXPECT_TRUE (editor.takeGraph());
    // The newest graph holds the points of all three plotted blocks.
    EXPECT_EQ (editor.copy->data.items[0].count, 3u) << "the first block after the take posts the newest";
    EXPECT_FALSE (f.host->graph->dirty);
    EXPECT_EQ (mailbox.getPostCount(), 2u);
}

// A host block larger than the prepared size runs the mini-plugin in pieces, each followed
// by a request for debug data: still one copy per pick-up at most, never two in one block.
TEST (BlockPath, ASoundThatRedrawsEveryBlockIsCopiedOncePerPickUpAndNeverTwiceInOneBlock)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    auto& editor = f.openEditor();
    auto& mailbox = f.processor.getGraphMailbox();
    f.host->plotEachBlock = true;

    // Each call of the mini-plugin adds a point: the graph posted holds as many points as
    // there were calls up to the first after the take.
    const int blocksBetweenTakes[] = { 1, 2, 5, 1, 17 };
    int calls = 0;
    for (int taken = 0; taken < (int) std::size (blocksBetweenTakes); ++taken)
    {
        SCOPED_TRACE (taken);
        // Each round's graph holds points up to the first mini-plugin call after the previous
        // take; in the first round that is call 1.
        const int firstCallAfterTheTake = calls + 1;
        for (int i = 0; i < blocksBetweenTakes[taken]; ++i)
        {
            // With a prepared size of 64, 1000 frames run as 15 pieces of 64 and one of 40.
            auto block = BlockPathFixture::signal (0, 1000); // 16 calls of the mini-plugin
            f.process (block);
            calls += 16;
            // Within a round, only the first piece of the first block posts, so the count rises by
            // one per take.
            EXPECT_EQ (mailbox.getPostCount(), (std::uint64_t) taken + 1);
        }

        ASSERT_TRUE (editor.takeGraph());
        EXPECT_EQ (editor.copy->data.items[0].count, (std::uint32_t) firstCallAfterTheTake);
    }
    EXPECT_EQ (editor.graphsTaken, (int) std::size (blocksBetweenTakes));
}

TEST (BlockPath, AfterALoadAnUnloadOrAModeSwitchTheOldSoundsUntakenGraphIsGone)
{
    struct Case
    {
        const char* what;
        std::function<void (BlockPathFixture&)> change;
    };
    const Case cases[] = {
        { "a load", [] (BlockPathFixture& f) { EXPECT_TRUE (f.processor.loadPlugin ("MyEffect", true)); } },
        { "an unload", [] (BlockPathFixture& f) { f.processor.unloadPlugin(); } },
        { "a mode switch",
          [] (BlockPathFixture& f) {
        // Only a closed window lets the mode change.
        f.processor.editorClosing (f.openedEditor);
        // editorClosing comes first, then the editor is deleted and openedEditor cleared, so the
        // fixture keeps no pointer to it.
        delete std::exchange (f.openedEditor, nullptr);
        f.processor.setMode (Engine::PluginAudioProcessor::modeSound);
        ASSERT_EQ (f.processor.getMode(), Engine::PluginAudioProcessor::modeSound);
        } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BlockPathFixture f;
        f.prepare (44100.0, 64);
        f.openEditor();
        f.host->plotEachBlock = true;
        auto block = BlockPathFixture::signal (0, 64);
        f.process (block);
        ASSERT_TRUE (f.processor.getGraphMailbox().hasGraph());

        c.change (f);

        EXPECT_FALSE (f.processor.getGraphMailbox().hasGraph());
        auto window = std::make_unique<vemra::Graph>();
        // take also finds nothing, not just hasGraph.
        EXPECT_FALSE (f.processor.getGraphMailbox().take (*window));
    }
}

TEST (BlockPath, WhatTheMiniPluginPrintedWhileLoadingReachesAnOpenWindow)
{
    BlockPathFixture f;
    *f.host->console += "loaded\n";
    EXPECT_TRUE (f.processor.loadPlugin ("MyEffect", true));
    // Without an open window, the text printed during the load stays in the mini-plugin's console.
    EXPECT_EQ (f.processor.getConsoleQueue().getNumPending(), 0) << "no window: the text stays";

    f.openEditor();
    EXPECT_TRUE (f.processor.loadPlugin ("MyEffect", true));
    // Once a window is open, the next load delivers the earlier text exactly once.
    EXPECT_EQ (f.processor.getConsoleQueue().take(), "loaded\n");
}
