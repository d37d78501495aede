// Tests of multi-channel signals: construction, channel sums, element-wise arithmetic with
// signals, mono signals and numbers, and the 4 x 4 mixing matrix.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using vemra::signal;
using vemra::signals;

// Copying the channels into a vector lets one EXPECT_EQ compare a whole signal and print every
// channel when it fails.
template <int N>
std::vector<float> valuesOf (const signals<N>& s)
{
    std::vector<float> v;
    for (int c = 0; c < N; ++c)
        v.push_back (s[c].value);
    return v;
}

// Signals cross the mini-plugin boundary and the debug buffers as plain floats.
static_assert (sizeof (signals<1>) == 4 && sizeof (signals<2>) == 8 && sizeof (signals<8>) == 32);
// Being trivially copyable is what lets the test below move signals in and out with memcpy.
static_assert (std::is_trivially_copyable_v<signals<4>>);
static_assert (signals<3>::channels() == 3 && signals<>::channels() == 2);

TEST (Signals, ReadAsConsecutiveFloatsOneChannelAfterAnother)
{
    const signals<3> s (1.5f, -2.0f, 0.25f);
    float raw[3] {};
    std::memcpy (raw, &s, sizeof (raw));
    EXPECT_EQ (std::vector<float> (raw, raw + 3), (std::vector<float> { 1.5f, -2.0f, 0.25f }));

    signals<2> written;
    const float stereo[2] { 0.5f, -0.75f };
    std::memcpy (&written, stereo, sizeof (stereo));
    EXPECT_EQ (valuesOf (written), (std::vector<float> { 0.5f, -0.75f }));
}

TEST (Signals, ConstructorsBroadcastOneValueOrTakeLeftRightOrEveryChannel)
{
    // MonoSource counts how often it is converted, to show that a broadcast reads its source only
    // once.
    struct MonoSource
    {
        int reads = 0;
        operator signal()
        {
            ++reads;
            return 0.5f;
        }
    };
    MonoSource source;

    EXPECT_EQ (valuesOf (signals<3>()), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ (valuesOf (signals<3> (1.5)), (std::vector<float> { 1.5f, 1.5f, 1.5f }));
    EXPECT_EQ (valuesOf (signals<3> (signal (2))), (std::vector<float> { 2, 2, 2 }));
    // Two values fill the left and right channels and leave the rest at zero.
    EXPECT_EQ (valuesOf (signals<4> (1, 2)), (std::vector<float> { 1, 2, 0, 0 }));
    EXPECT_EQ (valuesOf (signals<4> (1, 2.0, 3.0f, signal (4))), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (valuesOf (signals<3> (source)), (std::vector<float> { 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ (source.reads, 1) << "a mono object is evaluated once and broadcast";

    // l and r name channels 0 and 1.
    const signals<2> lr (0.25f, -0.75f);
    EXPECT_EQ (lr.l.value, 0.25f);
    EXPECT_EQ (lr.r.value, -0.75f);
    EXPECT_EQ (lr[1].value, -0.75f);
}

TEST (Signals, SumAverageAndMono)
{
    const signals<2> s (1, 2);
    EXPECT_EQ (s.sum().value, 3.0f);
    EXPECT_EQ (s.average().value, 1.5f);
    EXPECT_EQ (s.mono().value, 1.5f);
    // average is the sum over the channel count: (1 + 2 + 3 + 6) / 4 = 3. For stereo, mono gives
    // the same value.
    EXPECT_EQ (signals<4> (1, 2, 3, 6).average().value, 3.0f);
}

TEST (Signals, ArithmeticIsElementWiseAndMonoOperandsApplyToEveryChannel)
{
    const signals<2> a (1, -2), b (4, 0.5f);
    const signal m = 2;
    struct Case
    {
        const char* name;
        signals<2> result;
        std::vector<float> expected;
    };
    // A mono signal or number applies to every channel, on either side: m - a is { 2 - 1, 2 + 2 }
    // = { 1, 4 }.
    const Case cases[] = {
        { "s + s", a + b, { 5, -1.5f } },  { "s - s", a - b, { -3, -2.5f } },     { "s * s", a * b, { 4, -1 } },
        { "s / s", a / b, { 0.25f, -4 } }, { "s + m", a + m, { 3, 0 } },          { "m - s", m - a, { 1, 4 } },
        { "s * 3", a * 3, { 3, -6 } },     { "s / 2.0", a / 2.0, { 0.5f, -1 } },  { "1 + s", 1 + a, { 2, -1 } },
        { "1 - s", 1 - a, { 0, 3 } },      { "0.5 * s", 0.5f * a, { 0.5f, -1 } }, { "4 / s", 4 / a, { 4, -2 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (valuesOf (c.result), c.expected);
    }
    static_assert (std::is_same_v<decltype (a * m), signals<2>>);
    static_assert (std::is_same_v<decltype (2 * a), signals<2>>);
}

TEST (Signals, CompoundAssignmentsTakeSignalsMonoSignalsAndNumbers)
{
    // Trace: (1, 2) + (1, 1) = (2, 3); times 2 is (4, 6); minus 1 is (3, 5); divided by 0.5 is (6,
    // 10).
    signals<2> s (1, 2);
    s += signals<2> (1, 1);
    s *= signal (2);
    s -= 1;
    s /= 0.5;
    EXPECT_EQ (valuesOf (s), (std::vector<float> { 6, 10 }));
}

TEST (Signals, ShiftLeftAssignsAndShiftRightCopiesIntoTheDestination)
{
    signals<2> s, d;
    s << signals<2> (3, 4);
    EXPECT_EQ (valuesOf (s), (std::vector<float> { 3, 4 }));
    // >> copies the left operand into the right and returns a reference to the right. A number on
    // the left is broadcast.
    signals<2>& result = s >> d;
    EXPECT_EQ (&result, &d);
    EXPECT_EQ (valuesOf (d), (std::vector<float> { 3, 4 }));
    0.5f >> d;
    EXPECT_EQ (valuesOf (d), (std::vector<float> { 0.5f, 0.5f }));
}

TEST (Matrix, MixesFourChannels)
{
    vemra::Matrix m;
    const signals<4> in (1, 2, 3, 4);
    EXPECT_EQ (valuesOf (m << in), (std::vector<float> { 0, 0, 0, 0 })) << "a new matrix is zero";

    // This builds the identity plus 10 at row 0, column 3. Output channel 0 becomes 1 + 10 × 4 =
    // 41 while the others pass through, which shows each output i sums v[i][j] times input j.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.v[i][j] = (float) (i == j ? 1 : 0) + (i == 0 && j == 3 ? 10.0f : 0.0f);

    const std::vector<float> expected { 41, 2, 3, 4 };
    EXPECT_EQ (valuesOf (m << in), expected);
    EXPECT_EQ (valuesOf (in * m), expected);
    // <<, * and >> must all give the same mix.
    EXPECT_EQ (valuesOf (in >> m), expected);
}
} // namespace
