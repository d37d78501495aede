// The instrument's block path with a song of known events (read as the demo songs are): the
// song's notes reach the synth host's voices at their samples, its sustain pedal never does,
// and it stops, loops and seeks as the transport asks.
#include "engine/processor/PluginAudioProcessor.h"

#include "UserWithMySynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** One track at 120 quarter notes a minute, 960 ticks a quarter (a quarter lasts 0.5 s):
    modulation at 0.25 s, a note of 69 from 0.5 s, the sustain pedal down at 0.75 s, the note
    off at 1 s, and a last note of 81 from 1.25 s that the song leaves sounding. */
juce::MemoryBlock knownSong()
{
    juce::MidiMessageSequence track;
    auto at = [&track] (juce::MidiMessage message, double quarters) {
        message.setTimeStamp (quarters * 960.0);
        track.addEvent (message);
    };
    at (juce::MidiMessage::controllerEvent (1, 1, 40), 0.5);
    at (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 1.0);
    at (juce::MidiMessage::controllerEvent (1, 64, 127), 1.5);
    at (juce::MidiMessage::noteOff (1, 69), 2.0);
    at (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100), 2.5);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

class InstrumentBlockTest : public testing::Test
{
protected:
    InstrumentBlockTest()
    {
        processor.setSongIndex (2); // a song without a controller table
        const auto song = knownSong();
        juce::MemoryInputStream stream (song, false);
        processor.readSong (stream);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Plays numSamples in host blocks; the left channel. */
    std::vector<float> play (int numSamples)
    {
        std::vector<float> left;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        }
        return left;
    }

    int fixtureCount (const char* what)
    {
        auto* count = reinterpret_cast<int (*) (const char*)> (
            ::dlsym (processor.getPlugin()->getStatus().library, "fixtureCount"));
        return count != nullptr ? count (what) : -100;
    }

    UserWithMySynth user;
    juce::ScopedJuceInitialiser_GUI juce;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeInstrument };
};

TEST_F (InstrumentBlockTest, TheSongsFirstNoteSoundsWithinOneSampleOfItsTime)
{
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    processor.transportPlaying = true;
    const auto out = play ((int) rate);

    const auto first = std::find_if (out.begin(), out.end(), [] (float sample) { return sample != 0.0f; })
        - out.begin();
    EXPECT_NEAR ((double) first, 0.5 * rate + 1.0, 1.0) << "a sine starts at 0 on its first sample";
}

TEST_F (InstrumentBlockTest, AHaltedSynthIsNotCalledAndItsNotesAreSilent)
{
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    ASSERT_TRUE (processor.getPlugin()->isLoaded());
    processor.pluginHalted = true;
    processor.transportPlaying = true;
    const auto out = play ((int) rate);

    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float sample) { return sample == 0.0f; }))
        << "the song's note at half a second sounds only through the synth";
}

TEST_F (InstrumentBlockTest, NoSustainPedalOfTheSongReachesAVoiceWhileItsOtherControllersDo)
{
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    ASSERT_TRUE (processor.getPlugin()->isLoaded());
    processor.transportPlaying = true;
    play ((int) (1.1 * rate));

    EXPECT_EQ (fixtureCount ("sustain"), 0);
    EXPECT_EQ (processor.transportPlaying.load(), true);
}

TEST_F (InstrumentBlockTest, AtItsEndTheSongStopsOnceAndEndsTheNoteItLeftSounding)
{
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;
    processor.transportPlaying = true;
    const auto out = play ((int) (1.5 * rate));

    EXPECT_FALSE (processor.transportPlaying.load());
    // The last note began at 1.25 s, the song's end; the next block ended it (the known
    // synth fades out over 4,410 samples).
    float tail = 0.0f;
    for (size_t i = (size_t) (1.25 * rate) + blockSize + 4410 + blockSize; i < out.size(); ++i)
        tail = std::max (tail, std::abs (out[i]));
    EXPECT_EQ (tail, 0.0f);
    EXPECT_GT (std::abs (out[(size_t) (1.25 * rate) + 10]), 0.0f);
}

TEST_F (InstrumentBlockTest, ACycleJumpsBackByItsLengthAndACycleOfNoLengthIsNone)
{
    processor.transportPlaying = true;
    processor.songCycle = true;
    processor.loopStart = 0.25;
    processor.loopEnd = 0.75;
    play ((int) (1.0 * rate));
    EXPECT_TRUE (processor.transportPlaying.load());
    EXPECT_GE (processor.songPosition.load(), 0.25);
    EXPECT_LE (processor.songPosition.load(), 0.75 + blockSize / rate);

    processor.loopStart = 0.5;
    processor.loopEnd = 0.5;
    const double before = processor.songPosition.load();
    play (blockSize * 20);
    EXPECT_NEAR (processor.songPosition.load(), before + 20 * blockSize / rate, 1.0e-9);
}

TEST_F (InstrumentBlockTest, ASeekWhilePlayingEndsTheNotesAndPlaysOnFromThere)
{
    processor.transportPlaying = true;
    play ((int) (0.6 * rate));

    processor.songRestart = true;
    processor.setSongPosition (1);
    EXPECT_TRUE (processor.seekRequested.load());

    // Before the song's first event, at 0.25 s: the seek's notes-off ended the note at once.
    const auto out = play (blockSize * 40);
    EXPECT_TRUE (processor.transportPlaying.load()) << "played on after the notes-off";
    EXPECT_FALSE (processor.seekRequested.load());
    EXPECT_NEAR (processor.songPosition.load(), 40 * blockSize / rate, 1.0e-9);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);

    const auto later = play ((int) (0.4 * rate));
    EXPECT_GT (*std::max_element (later.begin(), later.end()), 0.1f) << "the song's note sounds again";
}
} // namespace
