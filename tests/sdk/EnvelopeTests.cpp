// Tests of the breakpoint envelopes, the ADSR and the envelope followers. Envelope shapes are
// checked against EnvelopeReferenceData.h (envelope_reference.py), which computes them from
// the points alone; followers against the closed forms of a one-pole smoother.
#include <vemra.h>

#include "EnvelopeReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

/** Sets the module's sample rate for one test and puts 44,100 back afterwards. */
struct SampleRateScope
{
    // The destructor always sets 44,100, not the earlier rate, so every test assumes 44,100 is the
    // default.
    explicit SampleRateScope (double rate) { fs = rate; }
    ~SampleRateScope() { fs = 44100; }
};

// The flat list is read as (x, y) pairs; an odd trailing value is ignored because a pair needs i +
// 1 in range.
Envelope::Points pointsOf (const std::vector<float>& flat)
{
    Envelope::Points points;
    for (size_t i = 0; i + 1 < flat.size(); i += 2)
        points (flat[i], flat[i + 1]);
    return points;
}

TEST (Envelope, FollowsItsPointsAsTheReferenceComputesThem)
{
    for (const auto& c : EnvelopeReferenceData::cases)
    {
        SCOPED_TRACE (c.name);
        const SampleRateScope rate (c.fs);

        Envelope envelope;
        envelope.setMode (c.rateMode ? Envelope::Rate : Envelope::Time);
        envelope.set (pointsOf (c.points));
        if (c.loopStart >= 0)
            envelope.setLoop (c.loopStart, c.loopEnd);

        for (size_t n = 0; n < c.expected.size(); ++n)
        {
            // The release happens before sample releaseAt is read, so that sample is already part
            // of the release.
            if ((int) n == c.releaseAt)
                envelope.release (c.releaseTime, c.releaseLevel);
            // Postfix: returns the current value, then advances, so sample 0 gives the first
            // point's level.
            const float value = envelope++;
            ASSERT_NEAR (value, c.expected[n], c.tolerance) << "sample " << n;
        }
    }
}

TEST (Envelope, IsConstantOneByDefaultAndTurnsOffAfterItsLastPoint)
{
    Envelope constant;
    signal out;
    for (int n = 0; n < 4; ++n)
    {
        constant >> out;
        EXPECT_EQ (out.value, 1.0f);
    }
    EXPECT_TRUE (constant.finished());

    // (0, 0) to (1, 1) in Time mode: a straight rise that reaches 1 after fs samples, and
    // turns off on the sample after it arrived at its last point.
    const SampleRateScope rate (1000);
    Envelope rise = { { 0, 0 }, { 1, 1 } };
    int n = 0;
    for (; n < 2000 && ! rise.finished(); ++n)
        EXPECT_NEAR ((float) rise++, n / 1000.0f, 1e-6f) << "sample " << n;
    // Samples 0 to 1,000 read 0 to 1 in steps of 0.001, and the envelope reports finished only
    // after the 1,001st.
    EXPECT_EQ (n, 1001);
    EXPECT_EQ ((float) rise++, 1.0f);
}

TEST (Envelope, CopiesTakeThePointsWithARampOfTheirOwn)
{
    const SampleRateScope rate (1000);
    // At 1,000 Hz the rise takes 10 samples of 0.1, so after five steps both the copy and the
    // original return 0.5; the original's next value is then 0.6, whatever the copy did.
    Envelope original = Envelope::Points (0, 0) (0.01f, 1);
    for (int n = 0; n < 5; ++n)
        original++;

    Envelope copy (original);
    EXPECT_EQ ((float) copy++, (float) original++) << "a copy goes on from where the original was";
    for (int n = 0; n < 3; ++n)
        copy++;
    EXPECT_NEAR ((float) original++, 0.6f, 1e-6f) << "advancing the copy leaves the original's ramp alone";

    // Assigning takes the points and the loop, and starts from the first point.
    ADSR adsr (0.002f, 0, 0.5f, 0);
    Envelope assigned;
    // With no decay or release, the ADSR's points put the sustain at index 2, which becomes the
    // loop start.
    assigned = adsr;
    EXPECT_EQ (assigned.getLoop().start, 2);
    EXPECT_EQ ((float) assigned++, 0.0f);
    for (int n = 0; n < 100; ++n)
        assigned++;
    EXPECT_EQ ((float) assigned++, 0.5f) << "held at the sustain level by the copied loop";
    EXPECT_FALSE (assigned.finished());
}

TEST (Envelope, SequenceTurnsDurationsIntoTimesAndAtInterpolates)
{
    Envelope envelope = Envelope::Points (0, 0) (0.5f, 1) (0.25f, 0.5f);
    envelope.sequence();
    const auto& points = envelope.getPoints();
    ASSERT_EQ (points.size(), 3u);
    // The durations 0, 0.5 and 0.25 become the running times 0, 0.5 and 0.75, each with 0.00001
    // more per point, as the expectations show.
    EXPECT_NEAR (points[0].x, 0.00001f, 1e-9f);
    EXPECT_NEAR (points[1].x, 0.50002f, 1e-6f);
    EXPECT_NEAR (points[2].x, 0.75003f, 1e-6f);
    EXPECT_NEAR (envelope.getLength(), 0.75003f, 1e-6f);

    Envelope plain = { { 0, 0 }, { 1, 1 }, { 2, 0 } };
    struct Case
    {
        float time, value;
    };
    // Before the first point at returns its level, after the last point the last level; 1.5 lies
    // halfway from (1, 1) to (2, 0) and gives 0.5.
    const Case cases[] = { { -1, 0 }, { 0, 0 }, { 0.25f, 0.25f }, { 1, 1 }, { 1.5f, 0.5f }, { 2, 0 }, { 9, 0 } };
    for (auto& c : cases)
        EXPECT_NEAR (plain.at (c.time), c.value, 1e-6f) << "at " << c.time;
    EXPECT_EQ (Envelope (Envelope::Points()).at (1), 0.0f);
}

TEST (Envelope, ResizeStretchesThePointsToALengthInSamples)
{
    const SampleRateScope rate (1000);
    Envelope envelope = { { 0, 0 }, { 0.5f, 1 }, { 1, 0 } };
    // Times are scaled so the last point falls at 100 samples: 1 s becomes 0.1 s and 0.5 s becomes
    // 0.05 s.
    envelope.resize (100); // 0.1 s at 1000 Hz
    EXPECT_NEAR (envelope.getPoints()[1].x, 0.05f, 1e-7f);
    EXPECT_NEAR (envelope.getLength(), 0.1f, 1e-7f);

    float peak = 0;
    int n = 0;
    for (; n < 1000 && ! envelope.finished(); ++n)
        peak = std::fmax (peak, (float) envelope++);
    EXPECT_EQ (n, 101) << "100 samples to the last point, then off";
    EXPECT_EQ (peak, 1.0f);
}

TEST (Envelope, LoopsAreCheckedAndResetLoopLetsTheEnvelopeGoOn)
{
    const SampleRateScope rate (1000);
    Envelope envelope = { { 0, 1 }, { 0.01f, 0.5f }, { 0.02f, 0 } };
    // Both loops are refused: -1 is no point, and with three points the last index is 2.
    envelope.setLoop (-1, 1);
    EXPECT_FALSE (envelope.getLoop().isActive());
    envelope.setLoop (0, 3);
    EXPECT_FALSE (envelope.getLoop().isActive()) << "the loop's end must be a point";

    envelope.setLoop (1, 1);
    for (int n = 0; n < 100; ++n)
        envelope++;
    EXPECT_EQ ((float) envelope++, 0.5f) << "a loop of one point holds it";
    EXPECT_FALSE (envelope.finished());

    // With the loop gone, the last segment runs 0.01 s, 10 samples at 1,000 Hz, down to 0.
    envelope.resetLoop();
    int n = 0;
    for (; n < 100 && ! envelope.finished(); ++n)
        envelope++;
    EXPECT_NEAR (n, 10, 1) << "after the loop ends the last segment plays";
    EXPECT_EQ ((float) envelope++, 0.0f);
}

TEST (Envelope, AnotherRampShapeCanWalkThePoints)
{
    // A ramp that jumps straight to its target.
    struct Step : Envelope::Ramp
    {
        // Returns the value it had, then jumps to the target and goes idle, so each segment takes
        // one sample.
        signal operator++ (int) override
        {
            const signal current = out;
            out = target;
            active = false;
            return current;
        }
    };

    const SampleRateScope rate (1000);
    Envelope envelope = { { 0, 0 }, { 0.005f, 1 } };
    envelope.set (Step());
    EXPECT_EQ ((float) envelope++, 0.0f);
    EXPECT_EQ ((float) envelope++, 1.0f);
}

TEST (Ramp, MovesAtItsRateAndStopsExactlyAtTheTarget)
{
    const SampleRateScope rate (100);
    // At 100 Hz, 0.04 s is 4 samples, so the ramp moves 0.25 per sample.
    Envelope::Linear ramp (0, 1, 0.04f); // 1 over 4 samples
    std::vector<float> values;
    for (int n = 0; n < 6; ++n)
        values.push_back (ramp++);
    EXPECT_EQ (values, (std::vector<float> { 0, 0.25f, 0.5f, 0.75f, 1, 1 }));
    EXPECT_FALSE (ramp.active);

    // After this, the ramp moves 0.3 per sample: 1, 0.7, 0.4, 0.1, then 0, which is clamped to the
    // target.
    ramp.setRate (0.3f);
    ramp.setTarget (0);
    EXPECT_TRUE (ramp.active);
    values.clear();
    for (int n = 0; n < 5; ++n)
        values.push_back (ramp++);
    EXPECT_NEAR (values[1], 0.7f, 1e-6f);
    EXPECT_NEAR (values[3], 0.1f, 1e-6f);
    EXPECT_EQ (values[4], 0.0f) << "no overshoot past the target";

    ramp.setValue (0.5f);
    EXPECT_FALSE (ramp.active);
    // A time of zero gives a rate of 0.
    ramp.setTime (0);
    EXPECT_EQ (ramp.rate, 0.0f);
    ramp.setTarget (0.5f);
    EXPECT_FALSE (ramp.active) << "a ramp already at its target rests";
}

TEST (ADSR, RisesHoldsAndFallsOverItsTimes)
{
    ADSR adsr (0.001f, 0, 1, 0.25f);
    // The decay and release come out 0.005 s longer than the values given.
    EXPECT_NEAR (adsr.D.value, 0.005f, 1e-7f);
    EXPECT_NEAR (adsr.R.value, 0.255f, 1e-7f);

    int n = 0;
    float value = 0;
    // Counts the samples until the value reaches 1: 0.001 s at 44,100 Hz is about 44.
    for (; n < 1000 && (value = adsr++) < 1; ++n)
    {}
    EXPECT_NEAR (n, 44, 1) << "1 ms at 44.1 kHz";

    for (int k = 0; k < 44100; ++k)
        ASSERT_EQ ((float) adsr++, 1.0f) << "held at sustain 1, sample " << k;

    adsr.release();
    float previous = 1;
    n = 0;
    for (; n < 44100 && ! adsr.finished(); ++n)
    {
        const float v = adsr++;
        ASSERT_LE (v, previous);
        previous = v;
    }
    // The release of 0.255 s is about 11,245 samples at 44,100 Hz.
    EXPECT_NEAR (n, 0.255 * 44100, 2) << "falls over the release time";
    EXPECT_EQ ((float) adsr++, 0.0f);
}

TEST (ADSR, DecaysToTheSustainLevelAndReleasesFromIt)
{
    const SampleRateScope rate (1000);
    ADSR adsr;
    adsr (0.01f, 0.015f, 0.5f, 0.025f); // A 10 samples, D 20, R 30
    std::vector<float> values;
    for (int n = 0; n < 60; ++n)
        values.push_back (adsr++);
    EXPECT_NEAR (values[5], 0.5f, 1e-5f);
    EXPECT_NEAR (values[10], 1.0f, 1e-5f);
    // Sample 20 is halfway through the decay from 1 to 0.5, so it is near 0.75.
    EXPECT_NEAR (values[20], 0.75f, 0.03f);
    EXPECT_EQ (values[59], 0.5f);

    // 10 samples to 0.25 at 1,000 Hz, after which the envelope is finished.
    adsr.release (0.01f, 0.25f); // an explicit time and level
    for (int n = 0; n < 10; ++n)
        adsr++;
    EXPECT_NEAR ((float) adsr++, 0.25f, 1e-5f);
    EXPECT_TRUE (adsr.finished());
}

TEST (Follower, SmoothsWithTheAttackAndReleaseCoefficients)
{
    const SampleRateScope rate (1000);
    // A step of 1 then silence through the peak path: 1 - (1 - A)^n rising, then decaying by (1 - R)^n.
    Envelope::Follower follower (0.01f, 0.1f);
    follower = Peak;
    // At 1,000 Hz the attack of 0.01 s is 10 samples and the release of 0.1 s is 100; each
    // coefficient is 1 - e^(-1/samples).
    const double A = 1 - std::exp (-1.0 / 10), R = 1 - std::exp (-1.0 / 100);
    signal out;
    for (int n = 1; n <= 50; ++n)
    {
        -1.0f >> follower >> out; // the magnitude is followed
        ASSERT_NEAR (out.value, 1 - std::pow (1 - A, n), 1e-5) << "rising, sample " << n;
    }
    const double top = 1 - std::pow (1 - A, 50);
    for (int n = 1; n <= 50; ++n)
    {
        0.0f >> follower >> out;
        ASSERT_NEAR (out.value, top * std::pow (1 - R, n), 1e-5) << "falling, sample " << n;
    }

    // Attack 0 follows a rise at once.
    Envelope::Follower instant (0, 0.1f);
    instant = Peak;
    0.75f >> instant >> out;
    EXPECT_EQ (out.value, 0.75f);
}

TEST (Follower, MeasuresTheRmsOfASineAsItsPeakOverRootTwo)
{
    const SampleRateScope rate (48000);
    // With no mode assigned, this follower must settle at the sine's RMS, 0.8 / √2 ≈ 0.566.
    Envelope::Follower rms (0.05f, 0.05f);
    Envelope::Follower::Window<480> window (0, 0); // ten periods of 1 kHz
    Envelope::Follower::Window<480> mean (0, 0);
    mean = Mean;
    signal a, b, c;
    double sumOfMagnitudes = 0; // over the last 480 samples
    for (int n = 0; n < 48000; ++n)
    {
        const float x = 0.8f * std::sin (2 * 3.14159265358979f * 1000 * n / 48000);
        x >> rms >> a;
        x >> window >> b;
        x >> mean >> c;
        // Only the last 480 samples, the window's span, go into the reference mean.
        if (n >= 48000 - 480)
            sumOfMagnitudes += std::fabs (x);
    }
    EXPECT_NEAR (a.value, 0.8f / std::sqrt (2.0f), 0.01f) << "smoothed RMS ripples a little";
    EXPECT_NEAR (b.value, 0.8f / std::sqrt (2.0f), 1e-4f) << "a window of whole periods";
    EXPECT_NEAR (c.value, sumOfMagnitudes / 480, 1e-5) << "the mean magnitude over the window";

    // 480 zeros flush the window completely, so its running sum returns to about 0.
    for (int n = 0; n < 480; ++n)
        0.0f >> window >> b;
    EXPECT_FALSE (std::isnan (b.value)) << "never the root of a sum rounded below 0";
    EXPECT_NEAR (b.value, 0.0f, 1e-6f);
}
} // namespace
