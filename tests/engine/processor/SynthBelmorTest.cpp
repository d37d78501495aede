// Synth Belmor as a host meets it, through the VST2 test host: MIDI events sent with the
// blocks play the synth host's voices.
#include "support/SoundCompiler.h"
#include "support/Vst2TestHost.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>

using TestSupport::AudioChannels;
using TestSupport::MidiEvent;
using TestSupport::Vst2TestHost;

namespace
{
constexpr float rate = 44100.0f;
constexpr int blockSize = 512;

// Synth Belmor's library is loaded from the build's plugins folder.
std::filesystem::path synthBelmor() { return TestSupport::binaryFolder() / "plugins" / "Synth Belmor.so"; }

/** Plays numSamples of silence in host blocks with each event at its sample; the channels. */
AudioChannels play (Vst2TestHost& host, int numSamples, const std::vector<MidiEvent>& eventsAtSamples)
{
    AudioChannels played (2);
    const AudioChannels silence (2, std::vector<float> (blockSize));
    // The last block may be shorter than blockSize; n keeps it within numSamples.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        std::vector<MidiEvent> events;
        // Each event goes to the block holding its frame, with the frame rebased to that block's
        // start; events outside every block are dropped.
        for (auto event : eventsAtSamples)
            if (event.frame >= start && event.frame < start + n)
            {
                event.frame -= start;
                events.push_back (event);
            }

        const auto out = host.process (silence, n, events);
        for (int channel = 0; channel < 2; ++channel)
            played[(size_t) channel].insert (played[(size_t) channel].end(), out[(size_t) channel].begin(),
                                             out[(size_t) channel].end());
    }
    return played;
}

/** The frequency of a sine from its rising zero crossings (each placed between its two
    samples) between from and to. */
double frequencyOf (const std::vector<float>& signal, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            // The crossing is placed by linear interpolation. With samples -0.25 then 0.75 it lies
            // 0.25 past sample i - 1.
            const double at = (double) (i - 1) + signal[i - 1] / (double) (signal[i - 1] - signal[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // crossings - 1 whole periods span last - first samples. For example, 11 crossings 1000
    // samples apart give 10 * 44100 / 1000 = 441 Hz. Fewer than two crossings give 0.
    return crossings > 1 ? (crossings - 1) * (double) rate / (last - first) : 0.0;
}

class SynthBelmorTest : public testing::Test
{
protected:
    // Fresh, empty user folders give the synth no mini-plugin to load.
    EmptyUserFolders freshHome;
};

TEST_F (SynthBelmorTest, WithNoMiniPluginANoteIsAFullSineAtItsFrequencyFromItsFrameUntilItsNoteOff)
{
    for (const auto& [note, frequency] : { std::pair { 69, 440.0 }, std::pair { 81, 880.0 } })
    {
        SCOPED_TRACE (note);
        Vst2TestHost host (synthBelmor());
        ASSERT_TRUE (host.hasEffect());
        host.open();
        host.setSampleRate (rate);
        host.setBlockSize (blockSize);
        host.resume();

        constexpr int start = 100;
        // stop is 100 + 44100 + 68 = 44268, which is not a multiple of the block size, so the
        // note-off falls inside a block.
        constexpr int stop = start + (int) rate + 68; // one second and a little more
        // Two extra blocks after the note-off let the silence after it be checked.
        const auto out = play (host, stop + 2 * blockSize,
                               { MidiEvent::noteOn (start, note, 127), MidiEvent::noteOff (stop, note) });

        EXPECT_EQ (out[0], out[1]) << "both channels";
        const auto& left = out[0];
        for (size_t i = 0; i < (size_t) start; ++i)
            ASSERT_EQ (left[i], 0.0f) << "before the note, at " << i;
        // The sample after start is checked because the note's first sample may be a sine's zero.
        EXPECT_NE (left[start + 1], 0.0f) << "the note begins at its frame";
        for (size_t i = stop; i < left.size(); ++i)
            ASSERT_EQ (left[i], 0.0f) << "after the note-off, at " << i;

        float peak = 0.0f;
        for (size_t i = start; i < (size_t) stop; ++i)
            peak = std::max (peak, std::abs (left[i]));
        EXPECT_NEAR (peak, 1.0f, 1.0e-3f) << "velocity 127 is full scale";
        // The frequency is measured over exactly one second from the note's frame, within 0.05 Hz.
        EXPECT_NEAR (frequencyOf (left, start, start + (size_t) rate), frequency, 0.05);

        host.suspend();
    }
}
} // namespace
