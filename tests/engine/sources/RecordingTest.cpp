// Recording the output to WAV while the audio thread runs: started, restarted and stopped
// from another thread, as the window does, and read back by an outside reader.
#include "BlockPathFixture.h"

#include "support/TemporaryFolder.h"
#include "support/WaveReadBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 256;

using TestSupport::readWithPython;

/** The blocks the audio thread played, kept in order, and whether each went through the
    mini-plugin (a block the message thread's lock made the path skip goes out as it came). */
struct PlayedBlocks
{
    explicit PlayedBlocks (int capacity)
        : left ((size_t) capacity * blockSize), right ((size_t) capacity * blockSize), processed ((size_t) capacity)
    {}

    void add (int index, const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
    {
        bool passedAsItCame = true;
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) (index * blockSize + i)] = output.getSample (0, i);
            right[(size_t) (index * blockSize + i)] = output.getSample (1, i);
            passedAsItCame = passedAsItCame && output.getSample (0, i) == input.getSample (0, i);
        }
        processed[(size_t) index] = ! passedAsItCame;
    }

    /** Whether frames [0, count) of the take equal block `first` on (processed blocks only),
        within one 16-bit step (the writer truncates); sets `next` to the block after the last one compared. */
    testing::AssertionResult match (const std::vector<int>& take, int count, int first, int& next) const
    {
        int block = first;
        for (int frame = 0; frame < count; frame += blockSize)
        {
            while (block < (int) processed.size() && ! processed[(size_t) block])
                ++block;
            if (block >= (int) processed.size())
                return testing::AssertionFailure() << "the take is longer than what was played";

            for (int i = 0; i < blockSize; ++i)
            {
                const auto at = (size_t) (block * blockSize + i);
                const auto in = (size_t) (2 * (frame + i));
                if (std::abs (take[in] - left[at] * 32768.0) > 1.0001
                    || std::abs (take[in + 1] - right[at] * 32768.0) > 1.0001)
                    return testing::AssertionFailure()
                        << "frame " << frame + i << " of the take is " << take[in] << ", " << take[in + 1] << "; block "
                        << block << " played " << left[at] * 32768.0 << ", " << right[at] * 32768.0;
            }
            ++block;
        }
        next = block;
        return testing::AssertionSuccess();
    }

    std::vector<float> left, right;
    std::vector<bool> processed;
};

/** The audio thread: plays blocks of BlockPathFixture::signal (silence until `sound` is set),
    paced so the recorder thread keeps up, until `stop` or capacity. */
class AudioThread
{
public:
    AudioThread (BlockPathFixture& fixture, PlayedBlocks& played, std::atomic<bool>& sound)
        : thread ([&fixture, &played, &sound, this] {
              for (int b = 0; b < (int) played.processed.size() && ! stop; ++b)
              {
                  const bool sounding = sound.load();
                  auto input = sounding ? BlockPathFixture::signal (b * blockSize, blockSize)
                                        : juce::AudioBuffer<float> (2, blockSize);
                  if (! sounding)
                      input.clear();
                  auto output = input;
                  fixture.process (output);
                  played.add (b, output, input);
                  if (sounding && firstSounding < 0)
                      firstSounding = b;
                  blocksDone = b + 1;
                  std::this_thread::sleep_for (std::chrono::microseconds (200));
              }
              ended = true;
          })
    {}

    ~AudioThread() { finish(); }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void waitForBlocks (int count) const
    {
        const int target = blocksDone + count;
        while (blocksDone < target && ! ended)
            std::this_thread::yield();
    }

    std::atomic<int> blocksDone { 0 }, firstSounding { -1 };

private:
    std::atomic<bool> stop { false }, ended { false };
    std::thread thread;
};
} // namespace

TEST (Recording, ARecordingStartedAndStoppedFromAnotherThreadHoldsTheOutputFromTheFirstSoundingBlockOn)
{
    TestSupport::TemporaryFolder folder;
    const auto file = folder.path() / "take.wav";
    BlockPathFixture f;
    f.prepare (48000.0, blockSize);
    PlayedBlocks played (3000);
    std::atomic<bool> sound { false };

    AudioThread audio (f, played, sound);
    audio.waitForBlocks (5);
    ASSERT_TRUE (f.processor.startRecording (juce::File (file.string())));
    audio.waitForBlocks (5);
    EXPECT_EQ (f.processor.getRecorderState(), 1) << "armed: silence is not recorded";

    sound = true;
    audio.waitForBlocks (40);
    f.processor.stopRecording();
    audio.waitForBlocks (5);
    audio.finish();

    const auto take = readWithPython (file);
    EXPECT_EQ (take.channels, 2);
    EXPECT_EQ (take.sampleWidth, 2);
    EXPECT_EQ (take.rate, 48000);
    ASSERT_EQ ((int) take.samples.size(), 2 * take.frames);
    EXPECT_GE (take.frames, 39 * blockSize) << "the block under way when the sound began may still be silent";
    EXPECT_EQ (take.frames % blockSize, 0) << "whole blocks";

    ASSERT_GE (audio.firstSounding.load(), 5);
    int next = 0;
    EXPECT_TRUE (played.match (take.samples, take.frames, audio.firstSounding, next));
    EXPECT_EQ (f.processor.getConsoleQueue().getNumPending(), 0) << f.processor.getConsoleQueue().take();
}

TEST (Recording, RestartingWhileRecordingHandsEveryProcessedBlockToExactlyOneTake)
{
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    f.prepare (48000.0, blockSize);
    PlayedBlocks played (6000);
    std::atomic<bool> sound { true };
    constexpr int takes = 250;
    std::vector<juce::File> files;
    for (int i = 0; i < takes; ++i)
        files.emplace_back ((folder.path() / ("take" + std::to_string (i) + ".wav")).string());

    AudioThread audio (f, played, sound);
    audio.waitForBlocks (3);
    for (int i = 0; i < takes; ++i)
    {
        ASSERT_TRUE (f.processor.startRecording (files[(size_t) i]));
        audio.waitForBlocks (i % 4); // sometimes no block at all between two starts
    }
    audio.waitForBlocks (2);
    f.processor.stopRecording();
    audio.finish();

    // On a machine loaded enough to starve the disk writer, blocks are lost and the console
    // says so (the test below covers that case); then there is no unbroken run to check.
    const auto console = f.processor.getConsoleQueue().take();
    if (console.contains ("the recording lost"))
        GTEST_SKIP() << console;

    // Read back in order, the takes are one unbroken run of what the mini-plugin played,
    // from the first block after the first start.
    juce::WavAudioFormat wav;
    int next = -1;
    int totalFrames = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << "every take is a complete WAV file";
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->bitsPerSample, 16u);

        const int frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> samples (2, juce::jmax (1, frames));
        reader->read (&samples, 0, frames, 0, true, true);
        std::vector<int> take;
        for (int i = 0; i < frames; ++i)
        {
            take.push_back ((int) std::lround (samples.getSample (0, i) * 32768.0f));
            take.push_back ((int) std::lround (samples.getSample (1, i) * 32768.0f));
        }

        if (next < 0 && frames > 0)
        {
            // The first block of the first non-empty take: find it among the played blocks.
            for (int b = 0; b < (int) played.processed.size() && next < 0; ++b)
                if (played.processed[(size_t) b]
                    && std::abs (take[0] - played.left[(size_t) (b * blockSize)] * 32768.0) <= 1.0001)
                {
                    int after = 0;
                    if (played.match (take, frames, b, after))
                        next = b;
                }
            ASSERT_GE (next, 0) << "the first take matches no played block";
        }

        if (frames > 0)
        {
            ASSERT_TRUE (played.match (take, frames, next, next));
        }
        totalFrames += frames;
    }

    EXPECT_GT (totalFrames, takes * blockSize);
    EXPECT_EQ (f.processor.getRecorderState(), 0);
    EXPECT_TRUE (console.isEmpty()) << console;
}

TEST (Recording, StartsAndStopsInQuickSuccessionWhileBlocksRunLeaveValidFiles)
{
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    f.prepare (48000.0, blockSize);
    std::atomic<bool> stop { false };

    // An unpaced audio thread: what the recorder thread cannot take is dropped and reported.
    std::thread audio ([&] {
        auto block = BlockPathFixture::signal (0, blockSize);
        while (! stop)
            f.process (block);
    });

    const auto file = juce::File ((folder.path() / "take.wav").string());
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE (f.processor.startRecording (file));
        if (i % 3 == 0)
            f.processor.stopRecording();
    }
    f.processor.stopRecording();
    stop = true;
    audio.join();

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples % blockSize, 0);
    EXPECT_EQ (f.processor.getRecorderState(), 0);
}
