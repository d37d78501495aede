/*
 * Checks the plug-in audio processor without a host: each build's starting mode, names and window
 * size, how setMode reads a requested value, channel names, the names taken by failed loads, and
 * what processBlock does with no library loaded, with the plug-in lock held by another thread, and
 * for a Sound whose transport is stopped. Each test builds its own processor inside the
 * ProcessorTest fixture. The fixture's members are built before each test body, so the empty
 * folders and the JUCE initialiser are in place when the processor is constructed. Static helpers
 * make a fixed stereo signal and compare buffers sample by sample.
 */
#include "engine/processor/PluginAudioProcessor.h"

#include "EmptyUserFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    // The processor looks for the user's MyEffect at once: never the machine user's.
    EmptyUserFolders userFolders;
    // Declared after userFolders, so it is built after them and torn down before them.
    juce::ScopedJuceInitialiser_GUI juce;

    // Two different non-zero waveforms, so a swapped, zeroed or changed channel shows up; sample 0
    // is 0 on the left and 0.5 on the right.
    static juce::AudioBuffer<float> stereoSignal (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, std::sin (0.01f * (float) i));
            buffer.setSample (1, i, 0.5f * std::cos (0.03f * (float) i));
        }
        return buffer;
    }

    // Exact float equality, because a pass-through must not touch any sample. Only channels 0 and
    // 1 are compared, which is all stereoSignal makes. ASSERT stops at the first differing sample.
    static void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                    << "channel " << channel << " sample " << i;
    }

    // getMagnitude returns the peak absolute value over the range, so only an all-zero buffer
    // counts as silent.
    static bool isSilent (const juce::AudioBuffer<float>& buffer)
    {
        return buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
    }
};
} // namespace

TEST_F (ProcessorTest, TheEffectBuildStartsInEffectModeWithItsDefaultMiniPlugin)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    // Mode 0 is the effect, stereo in and out, and the status code is 0 straight after
    // construction.
    EXPECT_EQ (processor.getMode(), 0);
    EXPECT_EQ (processor.getName(), "Effect Belmor");
    EXPECT_EQ (processor.getPluginName(), "MyEffect");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getPluginStatusCode(), 0);
}

TEST_F (ProcessorTest, TheInstrumentBuildStartsInInstrumentModeWithALowerWindow)
{
    Engine::PluginAudioProcessor effect (Engine::PluginAudioProcessor::modeEffect);
    Engine::PluginAudioProcessor instrument (Engine::PluginAudioProcessor::modeInstrument);

    EXPECT_EQ (instrument.getMode(), 1);
    EXPECT_EQ (instrument.getName(), "Synth Plugin");
    EXPECT_EQ (instrument.getPluginName(), "MySynth");
    // The width is compared against a second processor built in effect mode: only the height
    // differs between the two builds.
    EXPECT_EQ (instrument.uiWidth, effect.uiWidth);
    EXPECT_LT (instrument.uiHeight, effect.uiHeight);
}

TEST_F (ProcessorTest, ModeRequestsFollowTheirBits)
{
    struct Case
    {
        int from;
        int requested;
        int expected;
    };
    // Read across the table, a request of exactly 1 leaves the mode as it was (0 stays 0, 4 stays
    // 4), while 3, which also has the lowest bit set, gives 0. Every other request gives 4 when
    // the value-4 bit is set (5 is 0b101, so 4) and 0 when it is clear (2 is 0b010, so 0).
    const Case cases[] = {
        { 0, 5, 4 },              // bit 4 wins
        { 0, 4, 4 }, { 0, 1, 0 }, // the instrument mode cannot be chosen at run time
        { 0, 3, 0 }, { 4, 0, 0 }, { 4, 2, 0 }, { 4, 1, 4 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.requested));
        // A fresh processor for each case, so each starts in mode 0 before setMode (c.from) moves
        // it.
        Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
        processor.setMode (c.from);
        processor.setMode (c.requested);
        EXPECT_EQ (processor.getMode(), c.expected);
        // The names follow the mode: anything other than 4 shows the effect's names.
        EXPECT_EQ (processor.getName(), c.expected == 4 ? "Sound Belmor" : "Effect Belmor");
        EXPECT_EQ (processor.getPluginName(), c.expected == 4 ? "MySound" : "MyEffect");
    }
}

TEST_F (ProcessorTest, ChannelsAreNamedFromOne)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    for (int index = 0; index < 4; ++index)
    {
        // The name is the 1-based index as text, so index 0 gives "1". Indices 2 and 3 also get
        // names even though the processor is stereo.
        EXPECT_EQ (processor.getInputChannelName (index), juce::String (index + 1));
        EXPECT_EQ (processor.getOutputChannelName (index), juce::String (index + 1));
    }
}

TEST_F (ProcessorTest, LoadingByPathOrByNameSetsThePluginName)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);

    // Both loads fail, yet the name is still taken. From a path it is the file name without folder
    // or ".so", so /somewhere/build/Foo.so gives Foo. A bare name is kept as it is.
    EXPECT_FALSE (processor.loadPlugin ("/somewhere/build/Foo.so", true));
    EXPECT_EQ (processor.getPluginName(), "Foo");

    EXPECT_FALSE (processor.loadPlugin ("Bar", true));
    EXPECT_EQ (processor.getPluginName(), "Bar");
}

TEST_F (ProcessorTest, WithNothingLoadedEveryBlockSizePassesThroughUnchanged)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    // Prepared for 512 samples, then sent blocks as small as 1 and as large as 8192, sixteen times
    // the prepared size.
    processor.prepareToPlay (48000.0, 512);

    // Blocks smaller than, equal to and larger than the prepared size.
    for (int numSamples : { 1, 64, 511, 512, 513, 1500, 8192 })
    {
        SCOPED_TRACE (numSamples);
        auto buffer = stereoSignal (numSamples);
        // AudioBuffer's copy constructor copies the samples, so this keeps the input as it was
        // before processing.
        const auto original = buffer;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        expectSame (buffer, original);
    }
}

// Another thread holds getPluginLock for the whole processBlock call. In effect mode (0) the input
// comes back as passed, and in sound mode (4) the block is zeroed.
TEST_F (ProcessorTest, ABusyPluginLockLeavesEffectBlocksAsPassedAndSilencesSoundBlocks)
{
    for (int mode : { 0, 4 })
    {
        SCOPED_TRACE (mode);
        Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
        processor.setMode (mode);
        processor.prepareToPlay (44100.0, 256);

        auto buffer = stereoSignal (256);
        const auto original = buffer;

        // held tells the test the lock is taken. release is set only after processBlock returns,
        // so a processBlock that waited for the lock would hang here.
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&] {
            const juce::ScopedLock lock (processor.getPluginLock());
            held = true;
            while (! release)
                std::this_thread::yield();
        });
        // Spin until the holder owns the lock; otherwise processBlock could take it first and the
        // busy path would go untested.
        while (! held)
            std::this_thread::yield();

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        release = true;
        holder.join();

        if (mode == 4)
            EXPECT_TRUE (isSilent (buffer));
        else
            expectSame (buffer, original);
    }
}

TEST_F (ProcessorTest, ASoundIsOnlyRunWhileTheTransportPlays)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    // Same silence as in the busy-lock test, here with the lock free and a non-zero input.
    processor.setMode (4);
    processor.prepareToPlay (44100.0, 128);

    auto buffer = stereoSignal (128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Nothing played: the Sound's input never reaches the output.
    EXPECT_TRUE (isSilent (buffer));
}

TEST_F (ProcessorTest, TheFileNamePartIsTheTextAfterTheLastSeparator)
{
    // Both backslash and slash count as separators, whichever comes last. A name with no separator
    // is returned whole, and a trailing separator gives an empty string.
    EXPECT_EQ (Engine::PluginAudioProcessor::getFileNamePart ("Sounds\\Pads\\Foo.so"), "Foo.so");
    EXPECT_EQ (Engine::PluginAudioProcessor::getFileNamePart ("/home/user/.vst/Effect Belmor.so"), "Effect Belmor.so");
    EXPECT_EQ (Engine::PluginAudioProcessor::getFileNamePart ("Foo.so"), "Foo.so");
    EXPECT_EQ (Engine::PluginAudioProcessor::getFileNamePart ("a\\"), "");
}

TEST_F (ProcessorTest, TheModuleFilePathNamesAnExistingFile)
{
    const juce::File module (Engine::PluginAudioProcessor::getModuleFilePath());
    // The full path is printed on failure so a wrong location can be seen.
    EXPECT_TRUE (module.existsAsFile()) << module.getFullPathName();
}
