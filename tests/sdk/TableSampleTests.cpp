// Tests of lookup tables and sample playback against values worked out by hand from their
// definitions: tables filled from functions, read between items; samples played once,
// looped, and at the speed their root pitch and recording rate give.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

TEST (Table, FillsFromFunctionsAndInterpolatesFractionalIndices)
{
    const Table<float, 8> squares ([] (int x) { return (float) (x * x); });
    EXPECT_EQ (squares.size(), 8);
    EXPECT_EQ (squares[3], 9.0f);

    struct Case
    {
        float index, expected;
    };
    const Case cases[] = { { -1, 0 }, { 0, 0 },    { 2.5f, 6.5f }, { 6.25f, 36 + 13 * 0.25f },
                           { 7, 49 }, { 100, 49 }, { NAN, 0 } };
    for (auto& c : cases)
        EXPECT_EQ (squares[c.index], c.expected) << "index " << c.index;
    EXPECT_EQ (squares[signal (2.5f)], 6.5f) << "a signal index interpolates too";

    // Each item is the sum of those before it plus one: 1, 2, 4, 8...
    const Table<float, 10> doubling ([] (int, Table<float, 10>::Result& r) { r = r.sum + 1; });
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (doubling[i], std::ldexp (1.0f, i));

    // A result can read the items already written through a negative offset.
    const Table<int, 10> fibonacci ([] (int x, Table<int, 10>::Result& r) { r = x < 2 ? 1 : r[-1] + r[-2]; });
    EXPECT_EQ (fibonacci[9], 55);

    const Table<float, 4> scaled ([] (int x, float k) { return x * k; }, 0.5f);
    EXPECT_EQ (scaled[3], 1.5f);

    const Table<float, 4> listed = { 1, 2 };
    EXPECT_EQ (listed.size(), 2);
}

TEST (Sample, OneShotStopsAtTheEndAndLoopedWraps)
{
    float data[] = { 0, 1, 2, 3 };
    buffer recording (data, 4);
    Sample sample = recording;
    std::vector<float> played;
    for (int n = 0; n < 6; ++n)
        played.push_back (static_cast<signal> (sample).value);
    EXPECT_EQ (played, (std::vector<float> { 0, 1, 2, 3, 0, 0 }));
    EXPECT_TRUE (sample.finished());

    sample = Sample::Looped;
    sample.reset();
    sample (0.75);
    played.clear();
    for (int n = 0; n < 8; ++n)
        played.push_back (static_cast<signal> (sample).value);
    // 0, 0.75, 1.5, 2.25, 3 then 3.75 between the last sample and the first, 4.5 -> 0.5...
    const std::vector<float> expected = { 0, 0.75f, 1.5f, 2.25f, 3, 0.75f, 0.5f, 1.25f };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (played[i], expected[i], 1e-6f) << "sample " << i;
    EXPECT_FALSE (sample.finished());
}

TEST (Sample, PlaysAtTheSpeedThatTheRootPitchAndRatesGive)
{
    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    buffer recording (ramp.data(), 1000);

    Sample sample = Sample::Binding { recording, { 220, 0 }, Sample::OneShot };
    sample (Frequency (440));
    EXPECT_EQ (sample.rate, 2.0);
    signal out;
    sample >> out;
    sample >> out;
    EXPECT_EQ (out.value, 2.0f);

    // Without a root pitch the recording rate is the reference; a recording at 22,050 Hz
    // played at 44,100 Hz moves half a sample per output sample at speed 1.
    sample.info = { 0, 22050 };
    sample (Frequency (22050));
    EXPECT_EQ (sample.rate, 1.0);
    sample.reset();
    for (int n = 0; n < 3; ++n)
        sample >> out;
    EXPECT_EQ (out.value, 1.0f);

    // Seeking takes seconds in the recording's time; a relative time offsets the read.
    sample (1, 0.01f);
    sample >> out;
    EXPECT_NEAR (out.value, 220.5f, 1e-3f);
    sample (relative (0.001f));
    sample >> out;
    EXPECT_NEAR (out.value, 221 + 22.05f, 1e-3f);

    // Ignored: a non-finite speed or frequency, and a frequency without any reference.
    sample (NAN);
    sample (Frequency (INFINITY));
    EXPECT_EQ (sample.rate, 1.0);
    Sample bare = recording;
    bare (Frequency (440));
    EXPECT_EQ (bare.rate, 1.0);

    Sample empty;
    empty >> out;
    EXPECT_EQ (out.value, 0.0f);
}
} // namespace
