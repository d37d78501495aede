// A load that replaces the effect that plays, as a host meets it through the VST2 interface:
// the state the host restores names another mini-plugin (built by clang++-14), which is made
// ready beside the one that plays and then takes its place at the start of a block.
#include "EmptyUserFolders.h"
#include "support/SoundCompiler.h"
#include "support/Vst2TestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using TestSupport::Vst2TestHost;

// The probe effect plays in x 0.5 + OFFSET: for a constant input each build holds a level of
// its own, and a block of the input's level passed it through unprocessed.
constexpr float input = 0.25f;
constexpr float myEffectLevel = input * 0.5f + 0.5f;
constexpr float otherLevel = input * 0.5f - 0.5f;
constexpr float mixedLevel = 99.0f; // a block whose samples differ

constexpr int frames = 64;

/** The level every output sample of the block holds: the input's when any sample is the
    input's, mixedLevel when the samples differ otherwise. */
float levelOf (const float* const* outputs)
{
    const float first = outputs[0][0];
    float level = first;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            if (outputs[channel][i] == input)
                return input;
            else if (outputs[channel][i] != first)
                level = mixedLevel;
    return level;
}

class EffectExchange : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories (buildFolder);
        build ("MyEffect", "0.5f");
        build ("Other", "-0.5f");
    }

    void build (const std::string& name, const std::string& offset)
    {
        const auto result = TestSupport::buildSound (
            { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
              {},
              { "-O1", "-DOFFSET=" + offset },
              buildFolder / (name + ".so") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    /** Effect Belmor, playing the default MyEffect at 48 kHz in blocks of up to `largestBlock`. */
    static void startPlaying (Vst2TestHost& host, int largestBlock)
    {
        host.open();
        host.setSampleRate (48000.0f);
        host.setBlockSize (largestBlock);
        host.resume();
    }

    /** Restores a state naming the mini-plugin, as a host does on a thread of its own. */
    static void restoreNaming (Vst2TestHost& host, const juce::String& name)
    {
        juce::XmlElement settings ("MYPLUGINSETTINGS");
        settings.setAttribute ("plugin", name);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (settings, blob);
        host.setChunk (std::vector<char> ((const char*) blob.getData(), (const char*) blob.getData() + blob.getSize()));
    }

    static float playOneBlock (Vst2TestHost& host)
    {
        const auto output = host.process ({ std::vector<float> (frames, input), std::vector<float> (frames, input) },
                                          frames);
        const float* channels[] = { output[0].data(), output[1].data() };
        return levelOf (channels);
    }

    static fs::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

    EmptyUserFolders folders;
    fs::path buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
};
} // namespace

TEST_F (EffectExchange, ALoadWhileNoBlocksComeMakesTheExchangeItselfAndTheNewSoundPlaysFromTheNextBlock)
{
    Vst2TestHost host (effectBelmor());
    startPlaying (host, frames);
    ASSERT_EQ (playOneBlock (host), myEffectLevel);

    // The host has stopped calling: no block will take the load's exchange. The load waits
    // for one at most two periods (and at least 20 ms), then exchanges the two itself; one
    // that waited for a block would never return.
    restoreNaming (host, "Other");

    EXPECT_EQ (playOneBlock (host), otherLevel);
    EXPECT_EQ (playOneBlock (host), otherLevel);
    restoreNaming (host, "MyEffect");
    EXPECT_EQ (playOneBlock (host), myEffectLevel);
}

// The host's audio thread plays blocks back to back while its other thread restores states
// that name the two effects in turn: a block starts at almost every moment of a load, the
// exchange's moment included. Every block must be wholly the old sound or wholly the new one,
// in the order of the loads, and none may pass its input through: the exchange is the audio
// thread's own step at a block's start, which no block can meet half done.
TEST_F (EffectExchange, ALoadWhileBlocksRunIsTakenOverByTheAudioThreadWithoutABlockPassingItsInput)
{
    Vst2TestHost host (effectBelmor());
    // A largest block of 4096 frames bounds the load's wait for a block at 170 ms, which a
    // thread that plays back to back meets whatever the machine's load.
    startPlaying (host, 4096);

    // The levels heard in order, each once per run of blocks; kept by the audio thread in
    // memory reserved before it starts.
    std::vector<float> runs;
    runs.reserve (4096);
    std::atomic<int> played { 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        std::vector<float> in (frames, input), left (frames), right (frames);
        float* inputs[] = { in.data(), in.data() };
        float* outputs[] = { left.data(), right.data() };
        while (! stop.load())
        {
            host.processReplacing (inputs, outputs, frames);
            const float level = levelOf (outputs);
            if ((runs.empty() || runs.back() != level) && runs.size() < runs.capacity())
                runs.push_back (level);
            played.fetch_add (1);
        }
    });

    const auto awaitBlocks = [&played] (int count) {
        for (const int from = played.load(); played.load() < from + count;)
            std::this_thread::yield();
    };

    const juce::String names[] = { "Other", "MyEffect", "Other", "MyEffect", "Other" };
    for (const auto& name : names)
    {
        awaitBlocks (50);
        restoreNaming (host, name);
    }
    awaitBlocks (50);
    stop = true;
    audio.join();

    EXPECT_EQ (
        runs, (std::vector<float> { myEffectLevel, otherLevel, myEffectLevel, otherLevel, myEffectLevel, otherLevel }));
}
