// Tests of the delay lines. The reference is the input itself: a tap d samples back must give
// x[n - d]; linear interpolation must reproduce a straight-line input exactly, and the
// four-point Lagrange tap a cubic one, at any fractional distance.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

float pseudoRandom (int n) { return std::sin (n * 12.9898f) * 0.5f; }

TEST (Delay, WholeTapsReadTheInputThatManySamplesBack)
{
    Delay<100> delay;
    EXPECT_EQ (delay.max(), 100);
    std::vector<float> x;
    for (int n = 0; n < 350; ++n)
    {
        x.push_back (pseudoRandom (n));
        x.back() >> delay;
        for (int d : { 0, 1, 10, 57, 99, 100 })
        {
            if (n >= d)
            {
                ASSERT_EQ (delay.tap (d).value, x[(size_t) (n - d)]) << "n " << n << ", d " << d;
            }
        }
        ASSERT_EQ (delay (3).value, delay.tap (3).value) << "an integer call taps without interpolating";
    }
}

TEST (Delay, FractionalTapsInterpolateAStraightLineExactly)
{
    // Input n / 8 (exact in float); the tap d back must read (n - d) / 8.
    Delay<64> delay;
    for (int n = 0; n < 200; ++n)
    {
        (n / 8.0f) >> delay;
        if (n < 64)
            continue;
        for (float d : { 0.0f, 0.25f, 0.5f, 10.5f, 31.125f, 62.75f, 64.0f })
            ASSERT_NEAR (delay.tap (d).value, (n - d) / 8.0f, 1e-4f) << "n " << n << ", d " << d;
        ASSERT_NEAR (delay (10.5).value, (n - 10.5f) / 8.0f, 1e-4f) << "a double call interpolates";
        ASSERT_NEAR (delay (signal (2.5f)).value, (n - 2.5f) / 8.0f, 1e-4f) << "a signal call interpolates";
    }

    // The edge case of the documentation: 10.5 back is the mean of the samples 10 and 11 back.
    Delay<100> line;
    for (int n = 0; n < 30; ++n)
        pseudoRandom (n) >> line;
    EXPECT_FLOAT_EQ (line.tap (10.5f), (pseudoRandom (29 - 10) + pseudoRandom (29 - 11)) / 2);
}

TEST (Delay, ATapReadAtOneDistanceFollowsTheRingAndItsSize)
{
    // Read at the same distance every sample, past the ring's end several times.
    Delay<> delay (64);
    for (int n = 0; n < 300; ++n)
    {
        (n / 8.0f) >> delay;
        if (n >= 64)
        {
            ASSERT_NEAR (delay.tap (10.5f).value, (n - 10.5f) / 8.0f, 1e-4f) << "n " << n;
        }
    }

    // A shorter ring: the same distance now reads at its longest delay.
    delay.resize (8);
    for (int n = 0; n < 20; ++n)
        (float) n >> delay;
    EXPECT_EQ (delay.tap (10.5f).value, 11.0f);

    Delay<> longer (64);
    for (int n = 0; n < 70; ++n)
        (float) n >> longer;
    EXPECT_NEAR (longer.tap (10.5f).value, 58.5f, 1e-4f);
    longer = delay;
    EXPECT_EQ (longer.tap (10.5f).value, 11.0f) << "an assigned ring is read at its own length";
}

TEST (Delay, LagrangeTapsReproduceACubicExactly)
{
    auto cubic = [] (double t) { return 0.5 + 0.01 * t - 0.002 * t * t + 0.00003 * t * t * t; };
    Delay<32> delay;
    for (int n = 0; n < 100; ++n)
    {
        (float) cubic (n) >> delay;
        if (n < 40)
            continue;
        for (float d : { 1.0f, 1.3f, 2.5f, 7.75f, 20.1f, 29.9f })
            ASSERT_NEAR (delay.lagrange (d).value, cubic (n - d), 2e-5) << "n " << n << ", d " << d;
    }
}

TEST (Delay, ProcessReadsContinuouslyAtTheSetDelay)
{
    Delay<50> delay;
    delay (param (12.5f));
    signal out;
    std::vector<float> x;
    for (int n = 0; n < 200; ++n)
    {
        x.push_back (n * 0.01f);
        x.back() >> delay >> out;
        if (n >= 13)
        {
            ASSERT_NEAR (out.value, (n - 12.5f) * 0.01f, 1e-5f) << "fed then read: exactly 12.5 samples late, n " << n;
        }
    }

    // Reading twice per sample does not move the tap.
    EXPECT_EQ (static_cast<signal> (delay).value, static_cast<signal> (delay).value);

    // Whole delays, including the longest, and the clamping of out-of-range ones.
    struct Case
    {
        float set, expected;
    };
    const Case cases[] = { { 0, 0 }, { 7, 7 }, { 50, 50 }, { 80, 50 }, { -3, 0 }, { NAN, 0 } };
    for (auto& c : cases)
    {
        delay (param (c.set));
        EXPECT_EQ (delay.time, c.expected) << "set " << c.set;
        1.99f >> delay >> out;
        EXPECT_EQ (out.value, c.expected == 0 ? 1.99f : delay.tap ((int) c.expected).value) << "set " << c.set;
    }
}

TEST (Delay, AZeroLengthDelayIsSilentUntilResized)
{
    Delay<> delay;
    EXPECT_EQ (delay.max(), 0);
    signal out = 5;
    delay (param (3));
    for (int n = 0; n < 4; ++n)
    {
        1.0f >> delay >> out;
        EXPECT_EQ (out.value, 0.0f);
        EXPECT_EQ (delay.tap (0).value, 0.0f);
        EXPECT_EQ (delay.tap (1.5f).value, 0.0f);
        EXPECT_EQ (delay.lagrange (1.5f).value, 0.0f);
    }

    delay.resize (8);
    EXPECT_EQ (delay.max(), 8);
    delay (param (3));
    for (int n = 0; n < 20; ++n)
    {
        (float) n >> delay >> out;
        if (n >= 3)
        {
            EXPECT_EQ (out.value, n - 3.0f);
        }
    }
    EXPECT_EQ (delay.tap (8).value, 11.0f);

    delay.resize (0);
    1.0f >> delay >> out;
    EXPECT_EQ (out.value, 0.0f);
}

TEST (Delay, CopiesHaveRingsOfTheirOwn)
{
    Delay<16> a;
    for (int n = 0; n < 5; ++n)
        (float) n >> a;
    Delay<16> b = a;
    100.0f >> b;
    EXPECT_EQ (a.tap (0).value, 4.0f);
    EXPECT_EQ (b.tap (0).value, 100.0f);
    EXPECT_EQ (b.tap (1).value, 4.0f);
}

TEST (StereoDelay, FeedsAndReadsEachChannel)
{
    Stereo::Delay<32> delay;
    delay (param (4));
    signals<2> out;
    for (int n = 0; n < 40; ++n)
    {
        signals<2> (n, -2.0f * n) >> delay >> out;
        if (n >= 4)
        {
            ASSERT_EQ (out.l.value, n - 4.0f);
            ASSERT_EQ (out.r.value, -2.0f * (n - 4));
        }
    }
    const signals<2> each = delay (signals<2> (1.5f, 3));
    EXPECT_EQ (each.l.value, 39 - 1.5f);
    EXPECT_EQ (each.r.value, -2.0f * (39 - 3));
}
} // namespace
