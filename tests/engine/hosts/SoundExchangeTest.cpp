// A Sound rebuilt while the host plays: the processor in Sound mode makes the new build
// ready beside the one that plays, and the audio thread exchanges the two at the start of a
// block, so the old build plays until the new one is in, with no silent block between them.
#include "engine/processor/PluginAudioProcessor.h"

#include "SoundPluginFixture.h"

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each build plays a level of its own on both channels; a block whose samples differ is
// neither build's.
constexpr float firstLevel = 0.25f;
constexpr float secondLevel = -0.5f;
constexpr float silentLevel = 0.0f;
constexpr float mixedLevel = 99.0f;

float levelOf (const juce::AudioBuffer<float>& buffer)
{
    const float first = buffer.getSample (0, 0);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != first)
                return mixedLevel;
    return first;
}

class SoundExchange : public SoundPluginTest
{
protected:
    /** The build playing level, whose constructor says that it has begun, then waits until
        the gate opens: a load of it lasts until the test lets it end. */
    fs::path buildPlaying (float level)
    {
        return hostedSound (
            { "-DGATE_FOLDER=\"" + gate.path().string() + "\"", "-DCONSTANT=" + std::to_string (level) + "f" });
    }

    void closeGate()
    {
        fs::remove (gate.path() / "open");
        fs::remove (gate.path() / "creating");
    }

    void openGate() { std::ofstream (gate.path() / "open") << ""; }

    void awaitCreation()
    {
        while (! fs::exists (gate.path() / "creating"))
            std::this_thread::yield();
    }

    TestSupport::TemporaryFolder gate { "vemra-sound-gate" };
};
} // namespace

// The host's audio thread plays blocks back to back while the window rebuilds MySound four
// times, two builds in turn. Each load is held in the new build's constructor until the
// audio thread has played twenty more blocks: before the exchange was the audio thread's own
// step, the load held the plug-in lock meanwhile and every such block went out silent.
TEST_F (SoundExchange, ARebuiltSoundPlaysTheOldBuildUntilTheNewOneTakesOverWithNoSilentBlockBetween)
{
    const fs::path builds[] = { buildPlaying (firstLevel), buildPlaying (secondLevel) };
    const float levels[] = { firstLevel, secondLevel };
    constexpr int rebuilds = 4;
    juce::ScopedJuceInitialiser_GUI juce;

    for (const int frames : { 64, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (frames));
        openGate();
        fs::copy_file (builds[0], buildFolder / "MySound.so", fs::copy_options::overwrite_existing);

        Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
        processor.setMode (Engine::PluginAudioProcessor::modeSound);
        // A largest block of 4096 frames bounds a load's wait for a block at 170 ms, which a
        // thread that plays back to back meets whatever the machine's load.
        processor.setRateAndBufferSizeDetails (48000.0, 4096);
        processor.prepareToPlay (48000.0, 4096);
        processor.transportPlaying = true;
        processor.liveInput = true;
        ASSERT_TRUE (processor.getPlugin()->isLoaded());
        // Every reload of MySound keeps the value of a control that still matches.
        processor.setControlValue (1, 440.0f, false);

        // The levels heard in order, each once per run of blocks; kept by the audio thread in
        // memory reserved before it starts.
        std::vector<float> runs;
        runs.reserve (4096);
        std::atomic<int> played { 0 }, silent { 0 };
        std::atomic<float> lastLevel { silentLevel };
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, frames);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                const float level = levelOf (buffer);
                if (level == silentLevel)
                    silent.fetch_add (1);
                if ((runs.empty() || runs.back() != level) && runs.size() < runs.capacity())
                    runs.push_back (level);
                lastLevel = level;
                played.fetch_add (1);
            }
        });

        const auto awaitBlocks = [&played] (int count) {
            for (const int from = played.load(); played.load() < from + count;)
                std::this_thread::yield();
        };

        const auto passedBefore = processor.getBlocksLeftAsPassed();
        awaitBlocks (20);
        for (int rebuild = 1; rebuild <= rebuilds; ++rebuild)
        {
            const int next = rebuild % 2;
            fs::copy_file (builds[next], buildFolder / "MySound.so", fs::copy_options::overwrite_existing);
            closeGate();
            auto loading = std::async (std::launch::async,
                                       [&processor] { return processor.loadPlugin ("MySound", true); });

            awaitCreation();
            awaitBlocks (20);
            openGate();
            EXPECT_TRUE (loading.get());

            // The exchange was made at the start of a block before the load returned: the
            // second block from now started after it, and plays the new build.
            awaitBlocks (2);
            EXPECT_EQ (lastLevel.load(), levels[next]) << "rebuild " << rebuild;
        }

        stop = true;
        audio.join();

        const auto leftAsPassed = processor.getBlocksLeftAsPassed() - passedBefore;
        std::cout << "[ figures  ] blocks of " << frames << ": " << played.load() << " played, " << leftAsPassed
                  << " left as passed, " << silent.load() << " silent" << std::endl;
        EXPECT_EQ (leftAsPassed, 0u);
        EXPECT_EQ (silent.load(), 0);
        EXPECT_EQ (runs, (std::vector<float> { firstLevel, secondLevel, firstLevel, secondLevel, firstLevel }));
        EXPECT_EQ (processor.getControlValue (1, false), 440.0f);
    }
}
