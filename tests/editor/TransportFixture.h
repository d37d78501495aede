// The transport row on a real processor and window, with a known echo built by clang++-14
// and blocks played from a host's audio thread at 48 kHz: what the transport's tests share.
#pragma once

#include "TransportWindow.h"

#include "../engine/BlockPathFixture.h"
#include "../engine/EmptyUserFolders.h"
#include "support/WaveReadBack.h"

#include <filesystem>
#include <fstream>
#include <string>

inline constexpr int n = PacedAudioThread::blockFrames;
inline constexpr int echoDelay = 480;

inline std::string textOf (const std::filesystem::path& file)
{
    std::ifstream in (file);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

/** A test source of 4,800 frames at the host's rate whose every frame has a value of its own,
    in 16-bit steps; played sample for sample and looped. */
inline constexpr int rampFrames = 4800;

inline float ramp (int channel, long frame)
{
    const float value = (float) (frame % rampFrames - rampFrames / 2) / 32768.0f;
    return channel == 0 ? value : -value;
}

inline juce::File writeRamp (const std::filesystem::path& path)
{
    juce::AudioBuffer<float> frames (2, rampFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < rampFrames; ++i)
            frames.setSample (channel, i, ramp (channel, i));

    const juce::File file (path.string());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        file.createOutputStream().release(), PacedAudioThread::sampleRate, 2, 16, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (frames, 0, rampFrames))
        ADD_FAILURE() << "could not write " << path;
    return file;
}

/** What the block path made of the played input: the mini-plugin's input is the host's input
    plus the test source from frame sourceFrom on (none when negative). */
struct Played
{
    const PacedAudioThread& audio;
    long sourceFrom = -1;

    float x (int channel, long frame) const
    {
        if (frame < 0)
            return 0.0f;
        const float in = audio.input ((int) (frame / n), channel, (int) (frame % n));
        return sourceFrom >= 0 && frame >= sourceFrom ? in + ramp (channel, frame - sourceFrom) : in;
    }

    /** Whether the block's output is the echo of x, exactly. */
    testing::AssertionResult echoed (int block) const
    {
        return compare (block, [this] (int channel, long frame) {
            return 0.5f * x (channel, frame) + 0.25f * x (channel, frame - echoDelay);
        });
    }

    /** Whether the block's output is x itself: the input with the source on it. */
    testing::AssertionResult bypassed (int block) const
    {
        return compare (block, [this] (int channel, long frame) { return x (channel, frame); });
    }

    template <typename Expected>
    testing::AssertionResult compare (int block, Expected expected) const
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
            {
                const long frame = (long) block * n + i;
                if (audio.output (block, channel, i) != expected (channel, frame))
                    return testing::AssertionFailure()
                        << "block " << block << ", frame " << i << ", channel " << channel << ": "
                        << audio.output (block, channel, i) << " instead of " << expected (channel, frame);
            }
        return testing::AssertionSuccess();
    }
};

/** Whether a take read back holds the blocks' output from block `first` on, each sample within
    the one 16-bit step the writer's truncation may take. */
inline testing::AssertionResult holdsOutput (const TestSupport::WaveReadBack& take, const PacedAudioThread& audio,
                                             int first)
{
    if (take.channels != 2 || take.sampleWidth != 2 || take.rate != 48000)
        return testing::AssertionFailure()
            << "format " << take.channels << " x " << take.sampleWidth << " bytes at " << take.rate;
    if (take.frames % n != 0 || first + take.frames / n > audio.blocksPlayed())
        return testing::AssertionFailure() << take.frames << " frames are not whole played blocks";

    for (int frame = 0; frame < take.frames; ++frame)
        for (int channel = 0; channel < 2; ++channel)
        {
            const double played = audio.output (first + frame / n, channel, frame % n) * 32768.0;
            const int sample = take.samples[(size_t) (2 * frame + channel)];
            if (std::abs (sample - played) > 1.0)
                return testing::AssertionFailure() << "frame " << frame << ", channel " << channel << " is " << sample
                                                   << "; the block played " << played;
        }
    return testing::AssertionSuccess();
}

/** The echo's response to a unit impulse on both channels, played through the headless
    block path (the default mini-plugin of the user's build folder, no window, no recorder)
    in blocks of 256 at 48 kHz. */
inline juce::AudioBuffer<float> offlineResponse (int frames)
{
    const auto build = std::filesystem::path (std::getenv ("HOME")) / "Documents" / "Vemra Projects" / "build";
    std::filesystem::create_directories (build);
    std::filesystem::copy_file (echoEffect(), build / "MyEffect.so", std::filesystem::copy_options::overwrite_existing);

    BlockPathFixture f { BlockPathFixture::RealHost {} };
    EXPECT_TRUE (f.processor.isPluginLoaded());
    f.prepare (PacedAudioThread::sampleRate, n);

    juce::AudioBuffer<float> response (2, frames);
    for (int first = 0; first < frames; first += n)
    {
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        if (first == 0)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, 0, 1.0f);
        f.process (block);
        for (int channel = 0; channel < 2; ++channel)
            response.copyFrom (channel, first, block, channel, 0, juce::jmin (n, frames - first));
    }
    return response;
}

class TransportTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (std::filesystem::exists (echo)); }

    /** Waits for blocks until the recorder reaches the state (at most 2,000 blocks). */
    static bool waitForRecorderState (TransportWindow& w, int state)
    {
        for (int i = 0; i < 2000 && w.processor.getRecorderState() != state; ++i)
            w.audio->waitForBlocks (1);
        return w.processor.getRecorderState() == state;
    }

    // Built before TMPDIR points at the test's own area, which goes with the test.
    const std::filesystem::path echo = echoEffect();
    EmptyUserFolders folders;
    OwnTemporaryArea temporary;
};
