// The test source: the carried test sounds and voices, files of the user's, and what the
// mini-plugin receives from them in the block path.
#include "BlockPathFixture.h"
#include "UserWithMyEffect.h"

#include "engine/sources/DemoSongs.h"
#include "engine/sources/TestSounds.h"
#include "resources/EmbeddedResources.h"
#include "support/TemporaryFolder.h"
#include "support/UnblockingFifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> everyCarriedSound()
{
    // Test sounds first, then voices; every name is looked up later as a "WAVE" resource.
    std::vector<std::string> names (Engine::TestSounds::names.begin(), Engine::TestSounds::names.end());
    names.insert (names.end(), Engine::TestSounds::voices.begin(), Engine::TestSounds::voices.end());
    return names;
}

/** A 16-bit PCM WAV file written byte by byte, so the reader under test is not its own
    reference. frames holds the samples interleaved. */
void writeWave (const std::filesystem::path& path, int channels, int rate, const std::vector<std::int16_t>& frames)
{
    std::string bytes;
    // Little-endian, least significant byte first, as RIFF requires.
    auto u32 = [&bytes] (std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += (char) ((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&bytes] (std::uint16_t v) {
        bytes += (char) (v & 0xff);
        bytes += (char) (v >> 8);
    };
    // Two bytes for each interleaved sample: the 1000-frame stereo ramp below has 2000 samples, so
    // 4000 bytes.
    const auto dataSize = (std::uint32_t) (frames.size() * 2);

    bytes += "RIFF";
    // The RIFF size counts all that follows it: 4 bytes of "WAVE", 24 of the fmt chunk (8 of
    // header, 16 of body) and 8 of the data chunk's header make 36, plus the data.
    u32 (36 + dataSize);
    bytes += "WAVEfmt ";
    u32 (16);
    // Format tag 1 is uncompressed PCM.
    u16 (1);
    u16 ((std::uint16_t) channels);
    u32 ((std::uint32_t) rate);
    // Bytes a second, then bytes a frame: at 48000 Hz stereo that is 192000 and 4.
    u32 ((std::uint32_t) (rate * channels * 2));
    u16 ((std::uint16_t) (channels * 2));
    u16 (16);
    bytes += "data";
    u32 (dataSize);
    for (auto sample : frames)
        u16 ((std::uint16_t) sample);

    // The temporary stream writes the whole string and closes at the end of the statement, before
    // any reader opens the file.
    std::ofstream (path, std::ios::binary) << bytes;
}

/** The first numSamples of the left output, with the effect halted so the output is the test
    source itself. */
std::vector<float> playHalted (BlockPathFixture& f, int numSamples)
{
    f.processor.pluginHalted = true;
    std::vector<float> left;
    juce::AudioBuffer<float> block (2, 64);

    while ((int) left.size() < numSamples)
    {
        // Cleared each round, so the host input is silence and only the test source can put
        // anything into the output.
        block.clear();
        f.process (block);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 64);
    }

    // Whole blocks of 64 can overshoot: 89200 samples need 1394 blocks, 89216 samples, trimmed by
    // 16.
    left.resize ((size_t) numSamples);
    return left;
}
} // namespace

TEST (TestSounds, EveryTestSoundAndVoiceIsCarriedAsASixteenBitWaveOfAudibleSound)
{
    juce::WavAudioFormat wav;

    for (const auto& name : everyCarriedSound())
    {
        SCOPED_TRACE (name);
        const auto* resource = EmbeddedResources::find ("WAVE", name.c_str());
        ASSERT_NE (resource, nullptr);

        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (resource->data, resource->size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_TRUE (reader->numChannels == 1 || reader->numChannels == 2);
        EXPECT_GE (reader->sampleRate, 22050.0);
        const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
        EXPECT_GE (seconds, 1.0);
        EXPECT_LE (seconds, 5.0) << "kept short: the plug-in carries every one";

        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        // A peak above 0.25 but below full scale, and an RMS level above 0.01, count as audible
        // and unclipped.
        EXPECT_GT (samples.getMagnitude (0, samples.getNumSamples()), 0.25f);
        EXPECT_LT (samples.getMagnitude (0, samples.getNumSamples()), 1.0f) << "no clipped samples";
        EXPECT_GT (samples.getRMSLevel (0, 0, samples.getNumSamples()), 0.01f);
    }
}

// Keys are "TYPE name"; comparing the two sets fails on any resource that is missing or
// unexpected.
TEST (TestSounds, TheModuleCarriesTheNamedSoundsAndSongsAndNothingElse)
{
    std::set<std::string> expected;
    for (const auto& name : everyCarriedSound())
        expected.insert ("WAVE " + name);
    for (int song = 0; song < Engine::DemoSongs::numSongs; ++song)
    {
        expected.insert (std::string ("MIDI ") + Engine::DemoSongs::getFileName (song));
        // Only songs whose accompaniment is not null add an MP3 entry.
        if (const auto* accompaniment = Engine::DemoSongs::getAccompaniment (song))
            expected.insert (std::string ("MP3 ") + accompaniment);
    }

    std::set<std::string> carried;
    for (const auto& resource : EmbeddedResources::all())
        carried.insert (std::string (resource.type) + " " + resource.name);

    EXPECT_EQ (carried, expected);
    EXPECT_EQ (EmbeddedResources::find ("MIDI", "acousticguitar.wav"), nullptr) << "the type counts";
    EXPECT_EQ (EmbeddedResources::find ("WAVE", "AcousticGuitar.wav"), nullptr) << "letter case counts";
    EXPECT_EQ (EmbeddedResources::find ("WAVE", nullptr), nullptr);
}

TEST (TestSounds, AnEffectProcessorStartsWithTheAcousticGuitarAndAnInstrumentWithNoSource)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EmptyUserFolders folders;

    Engine::PluginAudioProcessor effect (Engine::PluginAudioProcessor::modeEffect);
    Engine::PluginAudioProcessor instrument (Engine::PluginAudioProcessor::modeInstrument);

    // The effect starts with a four-second sound attached, while the instrument has no source at
    // all, so its length is zero.
    EXPECT_NEAR (effect.getTestTransport().getLengthInSeconds(), 4.0, 0.01); // acousticguitar.wav
    EXPECT_FALSE (effect.getTestTransport().isPlaying()) << "the transport starts stopped";
    EXPECT_EQ (instrument.getTestTransport().getTotalLength(), 0);
}

TEST (TestSounds, LoadingATestSoundReportsWhetherASourceWasAttached)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);

    struct Case
    {
        const char* name;
        bool attached;
    };
    const Case cases[] = {
        { "constanttone.wav", true }, { nullptr, false },
        { "nosuchsound.wav", false }, { "Sigrun.mid", false }, // a song, not a sound
        { "Hugo.wav", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name != nullptr ? c.name : "(null)");
        // Each case starts from a playing metronome, so a failed load that kept the previous
        // source would be heard.
        ASSERT_TRUE (f.processor.loadTestSound ("metronome.wav"));
        f.processor.getTestTransport().start();

        EXPECT_EQ (f.processor.loadTestSound (c.name), c.attached);
        // Started again so that silence can come only from a missing source and not from a stopped
        // transport.
        f.processor.getTestTransport().start();
        const auto played = playHalted (f, 4096);
        const bool audible = std::any_of (played.begin(), played.end(), [] (float s) { return s != 0.0f; });
        EXPECT_EQ (audible, c.attached) << "a failed load leaves no source, not the previous one";
    }
}

TEST (TestSounds, ASoundAtTheHostsRatePlaysSampleForSample)
{
    BlockPathFixture f;
    f.prepare (44100.0, 64);
    ASSERT_TRUE (f.processor.loadTestSound ("constanttone.wav"));
    f.processor.getTestTransport().start();

    // The sound is 1 kHz at half scale; as 16-bit samples it is within one step of that.
    const auto played = playHalted (f, 88200 + 1000);
    for (int i = 0; i < (int) played.size(); ++i)
    {
        const double expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (i % 88200) / 44100.0);
        // One 16-bit step, 1 / 32768, covers the rounding of the stored samples.
        ASSERT_NEAR (played[(size_t) i], expected, 1.0 / 32768.0) << "sample " << i << ", looping after 88,200";
    }
}

TEST (TestSources, ATestFilePlaysAndAFileThatCannotPlayKeepsThePreviousSource)
{
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    f.prepare (48000.0, 64);

    std::vector<std::int16_t> ramp;
    // Left rises by 30 and right falls by 20 a frame, reaching 29970 and -19980, both within 16
    // bits.
    for (int i = 0; i < 1000; ++i)
    {
        ramp.push_back ((std::int16_t) (i * 30));
        ramp.push_back ((std::int16_t) (-i * 20));
    }
    const auto good = folder.path() / "ramp.wav";
    writeWave (good, 2, 48000, ramp);
    const auto empty = folder.path() / "empty.wav";
    writeWave (empty, 2, 48000, {});
    const auto text = folder.write ("notes.wav", "not a sound at all\n");

    ASSERT_TRUE (f.processor.loadTestFile (juce::String (good.string())));
    f.processor.getTestTransport().start();
    f.processor.pluginHalted = true;

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    f.process (block);
    for (int i = 0; i < 64; ++i)
    {
        // Exact equality: the file is already at the host's rate, and each sample arrives as its
        // 16-bit value over 32768.
        ASSERT_EQ (block.getSample (0, i), (float) (i * 30) / 32768.0f) << i;
        ASSERT_EQ (block.getSample (1, i), (float) (-i * 20) / 32768.0f) << i;
    }

    // A missing file, a file with no frames, text and a folder are each refused. Block k of the
    // ramp covers frames 64k to 64k + 63, which stay below 1000 for every block played here, so
    // sample 63 is never zero.
    for (const auto& bad : { folder.path() / "missing.wav", empty, text, folder.path() })
    {
        SCOPED_TRACE (bad.string());
        EXPECT_FALSE (f.processor.loadTestFile (juce::String (bad.string())));
        EXPECT_TRUE (f.processor.getTestTransport().isPlaying());
        block.clear();
        f.process (block);
        EXPECT_NE (block.getSample (0, 63), 0.0f) << "the ramp still plays";
    }
    // An empty path is refused as well.
    EXPECT_FALSE (f.processor.loadTestFile ({}));
}

TEST (TestSources, AFifoOrADeviceAsTestFileIsRefusedAtOnceWithTheReason)
{
    TestSupport::TemporaryFolder folder;
    BlockPathFixture f;
    f.prepare (48000.0, 64);
    // A FIFO named like a WAV file: opening it to read could wait for a writer, which
    // returnsWithoutWaiting rules out.
    TestSupport::UnblockingFifo fifo (folder.path() / "speech.wav");
    ASSERT_TRUE (fifo.wasCreated());

    for (const std::string& path : { fifo.getPath().string(), std::string ("/dev/zero") })
    {
        SCOPED_TRACE (path);
        bool loaded = true;
        // The reason is printed to standard output, so that output is captured and searched.
        testing::internal::CaptureStdout();
        EXPECT_TRUE (fifo.returnsWithoutWaiting ([&] { loaded = f.processor.loadTestFile (juce::String (path)); }));
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE (loaded);
        EXPECT_NE (printed.find ("Could not load the test file: " + path + " is not a regular file"), std::string::npos)
            << printed;
    }
}

TEST (TestSources, AMonoFileAtAnotherRateReachesBothSidesOfTheMiniPlugin)
{
    TestSupport::TemporaryFolder folder;
    std::vector<std::int16_t> tone;
    // Amplitude 12000 is about 0.37 of full scale, at 22050 Hz against the host's 48000.
    for (int i = 0; i < 22050; ++i)
        tone.push_back ((std::int16_t) std::lround (12000.0 * std::sin (0.05 * i)));
    const auto file = folder.path() / "mono.wav";
    writeWave (file, 1, 22050, tone);

    BlockPathFixture f;
    f.prepare (48000.0, 256);
    ASSERT_TRUE (f.processor.loadTestFile (juce::String (file.string())));
    f.processor.getTestTransport().start();

    juce::AudioBuffer<float> block (2, 256);
    for (int round = 0; round < 20; ++round)
    {
        block.clear();
        f.process (block);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << "round " << round << ", sample " << i;
    }
    // A sine of peak 0.37 has an RMS of about 0.26, so 0.1 leaves room for the change of rate.
    EXPECT_GT (block.getRMSLevel (0, 0, 256), 0.1f);
}

class TestSoundsThroughARealEffect : public testing::Test
{
protected:
    UserWithMyEffect user;
};

TEST_F (TestSoundsThroughARealEffect, EveryTestSoundVoiceAndTestFileReachesTheBuiltEffectWhichPlaysItsComputationOfThem)
{
    // The user's effect must have built before any sound can reach it.
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;

    // Beside the carried sounds, a stereo file of the user's: 300 Hz left, 500 Hz right.
    std::vector<std::int16_t> tones;
    for (int i = 0; i < 44100; ++i)
    {
        tones.push_back ((std::int16_t) std::lround (
            9000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / 44100.0)));
        tones.push_back ((std::int16_t) std::lround (
            9000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * i / 44100.0)));
    }
    const auto userFile = user.folders.home() / "tones.wav";
    writeWave (userFile, 2, 44100, tones);

    BlockPathFixture f { BlockPathFixture::RealHost {} };
    ASSERT_TRUE (f.processor.getPlugin()->isLoaded());
    // 141 blocks of 512 samples are 72192 samples, about 1.5 s at 48000 Hz.
    constexpr int n = 512;
    f.prepare (48000.0, n);
    auto& ring = f.processor.getAnalysisRing();
    // Enabled, so every processed sample leaves a record whose debug value is the effect's left
    // input.
    ring.enabled = true;

    // The effect's left output is 0.5 times the current input plus 0.25 times the previous one, so
    // the previous input is carried across blocks and sounds.
    float previousInput = 0.0f; // the effect remembers it from one sound to the next

    auto sources = everyCarriedSound();
    sources.push_back (userFile.string());

    for (const auto& name : sources)
    {
        SCOPED_TRACE (name);
        // Carried sounds are found as resources; the user's file is not one and is loaded by its
        // path instead.
        const auto* resource = EmbeddedResources::find ("WAVE", name.c_str());
        if (resource != nullptr)
        {
            ASSERT_TRUE (f.processor.loadTestSound (name.c_str()));
        }
        else
        {
            ASSERT_TRUE (f.processor.loadTestFile (juce::String (name)));
        }
        f.processor.getTestTransport().start();

        // A second and a half of silent host input: the effect hears only the test sound,
        // and the debug track the effect fills is a copy of its left input.
        constexpr int blocks = 141;
        double inputEnergy = 0.0, rightEnergy = 0.0;
        bool sidesDiffer = false;
        for (int b = 0; b < blocks; ++b)
        {
            const auto first = ring.writeIndex.load();
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            f.process (block);
            // Each block advances the write index by exactly n, wrapping at the ring's capacity.
            ASSERT_EQ (ring.writeIndex.load(), (first + n) % Engine::AnalysisRing::capacity);

            for (int i = 0; i < n; ++i)
            {
                // The record for sample i of this block is i places after the block's first index,
                // wrapping the same way.
                const auto& record = ring.records[(first + (unsigned) i) % Engine::AnalysisRing::capacity];
                ASSERT_TRUE (record.hasDebug);
                const float input = record.debug;
                ASSERT_FLOAT_EQ (block.getSample (0, i), 0.5f * input + 0.25f * previousInput)
                    << "block " << b << ", sample " << i;
                previousInput = input;
                inputEnergy += input * input;
                rightEnergy += block.getSample (1, i) * block.getSample (1, i);
                // From the second sample on: the effect's first output still holds what each
                // side heard last of the previous sound.
                if (b > 0 || i > 0)
                    sidesDiffer = sidesDiffer || block.getSample (1, i) != block.getSample (0, i);
            }
            ring.readIndex = ring.writeIndex.load(); // read, as the analysis views would
        }

        EXPECT_GT (inputEnergy / (blocks * n), 1.0e-4);
        EXPECT_GT (rightEnergy / (blocks * n), 1.0e-5) << "the right side hears the sound too";
        // The source is opened again only to learn its channel count; the cast gives both branches
        // of the conditional the same pointer type.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
            resource != nullptr
                ? (juce::InputStream*) new juce::MemoryInputStream (resource->data, resource->size, false)
                : juce::File (juce::String (name)).createInputStream().release(),
            true));
        ASSERT_NE (reader, nullptr);
        // Only a stereo source makes the two sides differ after the first sample.
        EXPECT_EQ (sidesDiffer, reader->numChannels == 2) << "a mono sound is the same on both sides";
    }
}
