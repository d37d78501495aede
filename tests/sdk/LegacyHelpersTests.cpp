// The C++-mode helpers of dsp.h against independent references: the filters against the
// published designs computed by legacy_filter_reference.py, the wavetables against the
// functions they were made from and against sound files written here, the envelope against
// its straight-line segments.
#include "LegacyFilterReferenceData.h"

#include "support/TemporaryFolder.h"

#include <dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Reads the coefficients STK keeps (a0 is 1; feedback terms are subtracted).
template <typename Filter>
struct Coefficients : Filter
{
    using Filter::Filter;
    // b_ and a_ belong to a dependent base, so they are reached through this->.
    double b (int i) const { return this->b_[size_t (i)]; }
    double a (int i) const { return this->a_[size_t (i)]; }
};

/** The filter's magnitude at f from a long impulse response of the filter itself. */
double measuredMagnitude (DSP::Filter& filter, double f, double rate)
{
    // Clearing first keeps state from an earlier run out of the sum, which is the response's
    // transform at f over 65536 samples.
    filter.clear();
    std::complex<double> sum;
    for (int n = 0; n < 1 << 16; ++n)
        sum += double (filter.tick (n == 0 ? 1.0f : 0.0f)) * std::polar (1.0, -2.0 * pi * f * n / rate);

    return std::abs (sum);
}

// lpf uses the default constructor or the one taking a cutoff; hpf uses the default or setCutoff.
// Any other kind is a BPF, built by set, by setQ, or left at its defaults. read copies three b and
// three a coefficients, and b0 repeats b[0].
std::unique_ptr<DSP::Filter> makeFilter (const LegacyFilterReference::Case& c, double& b0, double b[3], double a[3])
{
    const std::string kind = c.kind, call = c.call;
    const auto x = float (c.arguments[0]), y = float (c.arguments[1]);
    auto read = [&] (auto& filter) {
        for (int i = 0; i < 3; ++i)
        {
            b[i] = filter.b (i);
            a[i] = filter.a (i);
        }
        b0 = b[0];
    };

    if (kind == "lpf")
    {
        auto filter = call == "default" ? std::make_unique<Coefficients<DSP::LPF>>()
                                        : std::make_unique<Coefficients<DSP::LPF>> (x);
        read (*filter);
        return filter;
    }

    if (kind == "hpf")
    {
        auto filter = std::make_unique<Coefficients<DSP::HPF>>();
        if (call != "default")
            filter->setCutoff (x);
        read (*filter);
        return filter;
    }

    auto filter = std::make_unique<Coefficients<DSP::BPF>>();
    if (call == "set")
        filter->set (x, y);
    else if (call == "setQ")
        filter->setQ (x, y);
    read (*filter);
    return filter;
}

TEST (LegacyFilters, CoefficientsImpulseResponsesAndMagnitudesMatchThePublishedDesigns)
{
    for (const auto& c : LegacyFilterReference::cases)
    {
        SCOPED_TRACE (std::string (c.kind) + " " + c.call + " " + std::to_string (c.arguments[0]) + ", "
                      + std::to_string (c.arguments[1]) + " at " + std::to_string (c.rate));
        // Set before makeFilter, because the coefficients are checked straight after construction.
        MiniPlugin::LegacySampleRate<>::set (float (c.rate));

        double b0 = 0, b[3], a[3];
        auto filter = makeFilter (c, b0, b, a);

        for (int i = 0; i < 3; ++i)
        {
            // The tolerance scales with the reference's size once that size exceeds 1, and is
            // 1e-12 absolute below that.
            EXPECT_NEAR (b[i], c.b[i], 1e-12 * std::max (1.0, std::abs (c.b[i]))) << "b" << i;
            EXPECT_NEAR (a[i], c.a[i], 1e-12 * std::max (1.0, std::abs (c.a[i]))) << "a" << i;
        }

        filter->clear();
        // The first 32 samples of the impulse response.
        for (int n = 0; n < 32; ++n)
            EXPECT_NEAR (filter->tick (n == 0 ? 1.0f : 0.0f), c.impulse[n], 1e-6) << "impulse sample " << n;

        for (int p = 0; p < 5; ++p)
            EXPECT_NEAR (measuredMagnitude (*filter, LegacyFilterReference::probes[p], c.rate), c.magnitudes[p], 1e-4)
                << "at " << LegacyFilterReference::probes[p] << " Hz";

        // A band-pass is 3 dB down at the edges of the band it was given.
        if (std::string (c.kind) == "bpf")
        {
            for (const auto edge : c.edges)
                EXPECT_NEAR (measuredMagnitude (*filter, edge, c.rate), std::sqrt (0.5), 1e-4)
                    << "at " << edge << " Hz";
        }
    }
}

TEST (LegacyFilters, ABandPassKeepsItsCentreAndBandwidthInsideTheUsableRange)
{
    // The cases show the clamps: a centre below 20 Hz rises to 20; one above 0.49 × rate falls to
    // it; a negative bandwidth becomes 0; and a bandwidth above 0.24 × rate falls to it.
    MiniPlugin::LegacySampleRate<>::set (44100.0f);
    struct Case
    {
        float centre, bandwidth, expectedCentre, expectedBandwidth;
    } const cases[] = {
        { 1000.0f, 100.0f, 1000.0f, 100.0f },
        { 5.0f, 50.0f, 20.0f, 50.0f },
        { 30000.0f, 50.0f, 0.49f * 44100.0f, 50.0f },
        { 1000.0f, -5.0f, 1000.0f, 0.0f },
        { 1000.0f, 20000.0f, 1000.0f, 0.24f * 44100.0f },
    };

    for (const auto& c : cases)
    {
        DSP::BPF filter (c.centre, c.bandwidth);
        EXPECT_FLOAT_EQ (filter.getCentre(), c.expectedCentre);
        EXPECT_FLOAT_EQ (filter.getBandwidth(), c.expectedBandwidth);
    }

    DSP::BPF byQ;
    // Bandwidth is centre over Q: 2000 / 4 = 500.
    byQ.setQ (2000.0f, 4.0f);
    EXPECT_FLOAT_EQ (byQ.getBandwidth(), 500.0f);
}

//==============================================================================
TEST (LegacyWavetable, AGeneratedSineHoldsOneCyclePerSecondAndPlaysAtTheFrequencySet)
{
    const double rate = 44100.0;
    MiniPlugin::LegacySampleRate<>::set (float (rate));
    // generate fills one cycle of rate samples, here 44100, so the table plays at 1 Hz when
    // stepped one sample per tick.
    DSP::Wavetable table;
    table.generate ([] (double phase) { return std::sin (phase); });

    EXPECT_EQ (table.getSize(), 44100u);
    EXPECT_FLOAT_EQ (table.getBaseFrequency(), 1.0f);
    // The guard samples continue the function past the loop.
    EXPECT_NEAR (table[44100 + 100], std::sin (2.0 * pi * 44200.0 / rate), 1e-9);

    for (const double hz : { 440.0, 1234.5, 27.5 })
    {
        // reset starts every frequency at phase zero, to match sin(2π·hz·n/rate) from n = 0.
        table.reset();
        table.setFrequency (float (hz));
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n)
            worst = std::max (worst, std::abs (table.tick() - std::sin (2.0 * pi * hz * n / rate)));

        EXPECT_LT (worst, 1e-5) << hz << " Hz";
    }
}

TEST (LegacyWavetable, OffsetsDistortionAndArgumentsReachTheSamples)
{
    MiniPlugin::LegacySampleRate<>::set (48000.0f);
    DSP::Wavetable table;
    // The extra arguments 0.5 and 0.25 go to the generator, and distort's 2.0 then doubles each
    // sample, giving sin + 0.5.
    table.generate ([] (double phase, double amplitude, double shift) { return amplitude * std::sin (phase) + shift; },
                    0.5, 0.25);
    table.distort ([] (double x, double gain) { return x * gain; }, 2.0);

    table.setFrequency (1.0f);
    // At a quarter of the cycle, sin is 1, so the sample is 1 + 0.5; from phase 0 it is 0.5.
    table.setOffset (12000.0f); // a quarter of the cycle: a cosine
    EXPECT_NEAR (table.tick(), 1.0 + 0.5, 1e-6);

    table.setOffset (0.0f);
    table.reset();
    EXPECT_NEAR (table.tick(), 0.5, 1e-6);
}

TEST (LegacyWavetable, AssigningAnEnvelopeSamplesItOverOneSecond)
{
    MiniPlugin::LegacySampleRate<>::set (1000.0f);
    DSP::Envelope rise { { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    DSP::Wavetable table;
    // At 1000 Hz a one-second envelope becomes 1000 samples, and sample i holds i/1000.
    table = rise;

    EXPECT_EQ (table.getSize(), 1000u);
    for (const unsigned long i : { 0ul, 250ul, 500ul, 999ul })
        EXPECT_NEAR (table[i], i / 1000.0, 1e-5) << i;
}

//==============================================================================
// 16-bit mono PCM.
void writeWav (const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate)
{
    auto u32 = [] (std::ofstream& out, std::uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
    auto u16 = [] (std::ofstream& out, std::uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };
    std::ofstream out (path, std::ios::binary);
    // Two bytes per sample. The RIFF size is the data plus the 36 header bytes that follow it:
    // "WAVE", the 24-byte fmt chunk and the data chunk's 8-byte header.
    const auto bytes = std::uint32_t (samples.size() * 2);
    out.write ("RIFF", 4);
    u32 (out, 36 + bytes);
    out.write ("WAVEfmt ", 8);
    // fmt chunk: size 16, format 1 (PCM), one channel, the rate, rate × 2 bytes per second, 2-byte
    // frames, 16 bits.
    u32 (out, 16);
    u16 (out, 1);
    u16 (out, 1);
    u32 (out, std::uint32_t (rate));
    u32 (out, std::uint32_t (rate * 2));
    u16 (out, 2);
    u16 (out, 16);
    out.write ("data", 4);
    u32 (out, bytes);
    out.write (reinterpret_cast<const char*> (samples.data()), std::streamsize (bytes));
}

TEST (LegacyWavetable, ALoadedFileIsDetachedPlaysAtItsOwnPitchAtMiddleCAndKnowsItsDuration)
{
    MiniPlugin::LegacySampleRate<>::set (8000.0f);
    TestSupport::TemporaryFolder folder;
    const auto path = folder.path() / "ramp.wav";
    std::vector<std::int16_t> ramp;
    // The ramp is 0, 8, ... 31992: 4000 samples at 8000 Hz, half a second.
    for (int i = 0; i < 4000; ++i)
        ramp.push_back (std::int16_t (i * 8));
    writeWav (path, ramp, 8000);

    DSP::Buffer buffer (path.c_str());
    std::filesystem::remove (path); // detached: the samples are in memory

    EXPECT_EQ (buffer.getSize(), 4000u);
    EXPECT_FLOAT_EQ (buffer.getDuration(), 0.5f);
    // With the file at the playback rate, middle C steps one sample per tick, so tick i is sample
    // i scaled by the peak.
    buffer.setFrequency (261.626f);
    const auto peak = 3999.0 * 8.0; // STK scales a loaded file to a peak of 1
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (buffer.tick(), i * 8.0 / peak, 1e-6) << i;

    // At twice the file's rate, middle C reads half a sample per tick.
    MiniPlugin::LegacySampleRate<>::set (16000.0f);
    // reset and a new setFrequency make the step use the 16000 Hz rate, so ticks land between
    // samples and interpolate to i × 4.
    buffer.reset();
    buffer.setFrequency (261.626f);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (buffer.tick(), i * 4.0 / peak, 1e-6) << i;

    DSP::Wavetable missing;
    // A file that does not exist fails to load and leaves an empty table that ticks 0.
    EXPECT_FALSE (missing.load ((folder.path() / "none.wav").c_str()));
    EXPECT_EQ (missing.getSize(), 0u);
    EXPECT_EQ (missing.tick(), 0.0f);
}

// The smallest concrete Synth, used to see what its constructor loads from a folder; its overrides
// do nothing.
struct WavetableSynth : MiniPlugin::Synth
{
    using Synth::Synth;
    void process (const float**, float**, int) override {}
    void setSampleRate (float) override {}
    float getSampleRate() const override { return DSP::getSampleRate(); }
};

TEST (LegacyWavetable, ASynthLoadsItsSixteenNumberedSoundsAndLeavesMissingOnesEmpty)
{
    MiniPlugin::LegacySampleRate<>::set (44100.0f);
    TestSupport::TemporaryFolder folder;
    writeWav (folder.path() / "Sound03.wav", std::vector<std::int16_t> (320, 1000), 44100);
    writeWav (folder.path() / "Sound15.wav", std::vector<std::int16_t> (64, -1000), 44100);
    // A file with the right name but no sound in it must also leave its slot empty.
    std::ofstream (folder.path() / "Sound07.wav") << "not a sound";

    // The folder is given with a trailing slash. Slots 0 to 15 exist and index 16 is null, while a
    // synth built without a folder has no tables at all.
    const WavetableSynth synth ((folder.path().string() + "/").c_str());
    EXPECT_EQ (synth.getWavetable (3)->getSize(), 320u);
    EXPECT_EQ (synth.getWavetable (15)->getSize(), 64u);
    for (const int empty : { 0, 7, 14 })
        EXPECT_EQ (synth.getWavetable (empty)->getSize(), 0u) << empty;
    EXPECT_EQ (synth.getWavetable (16), nullptr);

    const WavetableSynth plain;
    EXPECT_EQ (plain.getWavetable (3), nullptr);
}

//==============================================================================
TEST (LegacyEnvelope, APointListRisesLinearlyThenEnds)
{
    MiniPlugin::LegacySampleRate<>::set (1000.0f);
    // At 1000 Hz the one-second rise lasts 1000 ticks, so tick n = n/1000.
    DSP::Envelope envelope { { 0.0f, 0.0f }, { 1.0f, 1.0f } };

    for (int n = 0; n < 1000; ++n)
        EXPECT_NEAR (envelope.tick(), n / 1000.0, 1e-6) << n;

    // After the last point, the value holds at 1 for at most five ticks before finished() turns
    // true.
    for (int n = 0; n < 5 && ! envelope.finished(); ++n)
        EXPECT_FLOAT_EQ (envelope.tick(), 1.0f);

    EXPECT_TRUE (envelope.finished());
    // at() reads the envelope by time in seconds.
    EXPECT_FLOAT_EQ (envelope.at (0.25f), 0.25f);
}

TEST (LegacyEnvelope, TheDefaultHoldsOneAndALoopHoldsItsPointUntilReleased)
{
    MiniPlugin::LegacySampleRate<>::set (1000.0f);
    // With no points, the envelope is 1 forever and never finishes.
    DSP::Envelope constant;
    for (int n = 0; n < 5000; ++n)
        ASSERT_FLOAT_EQ (constant.tick(), 1.0f) << n;
    EXPECT_FALSE (constant.finished());

    DSP::Envelope held { { 0.0f, 0.0f }, { 0.01f, 1.0f }, { 0.02f, 0.5f } };
    // Looping on point 2 holds 0.5 once the 20-sample run reaches it.
    held.setLoop (2, 2);
    for (int n = 0; n < 100; ++n)
        held.tick();
    EXPECT_FLOAT_EQ (held.tick(), 0.5f);
    EXPECT_EQ (held.getStage(), DSP::Envelope::Sustain);

    held.release (0.1f); // 100 samples from 0.5 to 0
    EXPECT_NEAR (held.tick(), 0.5, 1e-6);
    for (int n = 1; n < 50; ++n)
        held.tick();
    // Half the 100 release samples take 0.5 down to 0.25.
    EXPECT_NEAR (held.tick(), 0.25, 1e-6);
    while (! held.finished())
        held.tick();
    EXPECT_FLOAT_EQ (held.tick(), 0.0f);

    DSP::Envelope stretched { { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    // A one-second envelope becomes 0.5 s long, so resize takes milliseconds.
    stretched.resize (500.0f);
    EXPECT_FLOAT_EQ (stretched.getLength(), 0.5f);
}

TEST (LegacyOscillators, TheSineRemembersItsFrequencyAndTheSampleRateIsStks)
{
    MiniPlugin::LegacySampleRate<>::set (48000.0f);
    // Setting the legacy rate also sets STK's global rate.
    EXPECT_EQ (stk::Stk::sampleRate(), 48000.0);
    EXPECT_FLOAT_EQ (DSP::getSampleRate(), 48000.0f);

    DSP::Sine sine (1000.0f);
    EXPECT_FLOAT_EQ (sine.getFrequency(), 1000.0f);
    double worst = 0.0;
    for (int n = 0; n < 480; ++n)
        worst = std::max (worst, std::abs (sine.tick() - std::sin (2.0 * pi * 1000.0 * n / 48000.0)));
    EXPECT_LT (worst, 1e-3); // STK's sine reads a 2,048-point table with linear interpolation

    // A delay of 2.5 samples splits the impulse evenly over outputs 2 and 3, and the line holds 16
    // samples.
    DSP::Delay delay (2.5f, 16);
    std::vector<float> out;
    for (int n = 0; n < 6; ++n)
        out.push_back (delay.tick (n == 0 ? 1.0f : 0.0f));
    EXPECT_FLOAT_EQ (out[2], 0.5f);
    EXPECT_FLOAT_EQ (out[3], 0.5f);

    delay.setDelay (1000.0f); // beyond the line: clamped, never an STK error
    EXPECT_FLOAT_EQ (delay.getDelay(), 16.0f);

    DSP::Array<int> list;
    for (const int v : { 3, 5, 3, 7 })
        list.add (v);
    // Only the first 3 is removed, so 3, 5, 3, 7 becomes 5, 3, 7.
    list.remove (3);
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], 5);
    EXPECT_EQ (list[1], 3);
}
} // namespace
