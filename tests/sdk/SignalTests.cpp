// Tests of the mono signal types: signal arithmetic and conversions, relative and param,
// phases and increments, the units and their per-thread conversions, and the sample rate.
#include <vemra.h>

#include "ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{
using vemra::signal;

TEST (Signal, IsABareFloat)
{
    // signal is one float with no virtual table, so arrays of signals can be handled as float
    // arrays. It converts to a float reference that writes through, and a constant supplies its
    // float width.
    static_assert (sizeof (signal) == sizeof (float));
    static_assert (std::is_trivially_copyable_v<signal>);
    static_assert (! std::is_polymorphic_v<signal>);
    static_assert (signal::channels() == 1);

    signal s;
    EXPECT_EQ (s.value, 0.0f);
    float& reference = s;
    reference = 2.5f;
    EXPECT_EQ (s.value, 2.5f);
    EXPECT_EQ (signal (2.5).value, 2.5f);
    EXPECT_EQ (signal (3).value, 3.0f);
    EXPECT_EQ (signal (vemra::pi).value, vemra::pi.f);
}

TEST (Signal, ArithmeticIsFloatArithmeticWithNumbersOnEitherSide)
{
    const signal a = 1.5f, b = -0.25f;
    struct Case
    {
        const char* name;
        signal result;
        float expected;
    };
    // Mixed operands are narrowed to float before the operation. So a * 0.1 equals 1.5f * (float)
    // 0.1, and dividing by int 0 gives float infinity rather than trapping.
    const Case cases[] = {
        { "s + s", a + b, 1.25f },
        { "s - s", a - b, 1.75f },
        { "s * s", a * b, -0.375f },
        { "s / s", a / b, -6.0f },
        { "s + f", a + 0.5f, 2.0f },
        { "f - s", 0.5f - a, -1.0f },
        { "s * d", a * 2.0, 3.0f },
        { "d / s", 3.0 / a, 2.0f },
        { "s + i", a + 1, 2.5f },
        { "i - s", 1 - a, -0.5f },
        { "s * i", a * 4, 6.0f },
        { "i / s", 3 / a, 2.0f },
        { "s / 0", a / 0, INFINITY },
        { "c * s", vemra::pi * a, vemra::pi.f * 1.5f },
        { "f * d", a * 0.1, 1.5f * (float) 0.1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.result.value, c.expected);
    }
    static_assert (std::is_same_v<decltype (a + 1.0), signal>);
    static_assert (std::is_same_v<decltype (2 * a), signal>);
}

TEST (Signal, CompoundAssignmentsAndPowers)
{
    signal s = 2;
    s += 1;
    EXPECT_EQ (s.value, 3.0f);
    s -= 0.5;
    EXPECT_EQ (s.value, 2.5f);
    s *= signal (2);
    EXPECT_EQ (s.value, 5.0f);
    s /= 4.0f;
    EXPECT_EQ (s.value, 1.25f);
    // ^ raises to any exponent; signal (2) ^ signal (-1) gives 0.5.
    EXPECT_EQ ((signal (3) ^ 2).value, 9.0f);
    EXPECT_EQ ((signal (4) ^ 0.5).value, 2.0f);
    EXPECT_EQ ((signal (2) ^ signal (-1)).value, 0.5f);
}

TEST (Signal, IsDenormalOnlyForNonZeroValuesWithAZeroExponent)
{
    // memcpy puts the exact bit pattern into the float, so no arithmetic can change the encoding
    // before isDenormal inspects it.
    auto fromBits = [] (std::uint32_t bits) {
        float f;
        std::memcpy (&f, &bits, 4);
        return signal (f);
    };
    struct Case
    {
        std::uint32_t bits;
        bool denormal;
    };
    const Case cases[] = {
        { 0x00000000u, false }, { 0x80000000u, false }, { 0x00000001u, true },  { 0x807FFFFFu, true },
        { 0x00800000u, false }, { 0x3F800000u, false }, { 0x7F800000u, false }, { 0x7FC00000u, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        EXPECT_EQ (fromBits (c.bits).isDenormal(), c.denormal);
    }
}

TEST (Signal, UnaryPlusAndRelativeMarkTheValueAsRelative)
{
    const signal s = 0.25f;
    // Unary plus and relative() only retag the value; it stays 0.25.
    static_assert (std::is_same_v<decltype (+s), vemra::relative>);
    EXPECT_EQ ((+s).value, 0.25f);
    EXPECT_EQ (s.relative().value, 0.25f);
}

TEST (Param, IsMadeFromNumbersSignalsAndAnythingThatConvertsToASignal)
{
    struct Source
    {
        operator signal() const { return 0.75f; }
    };
    EXPECT_EQ (vemra::param (2).value, 2.0f);
    EXPECT_EQ (vemra::param (signal (1.5f)).value, 1.5f);
    EXPECT_EQ (vemra::param (Source()).value, 0.75f);
    EXPECT_EQ (vemra::param (vemra::pi).value, vemra::pi.f);
    static_assert (sizeof (vemra::param) == sizeof (float));

    // params accepts mixed ints, doubles and signals in one list, and a single float makes a list
    // of one.
    vemra::params list { 1, 2.5, signal (3) };
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[1].value, 2.5f);
    EXPECT_EQ (vemra::params (4.0f).size(), 1);
}

TEST (Param, PlusAnIncrementTakesOffOneTurnWhenItReachesTheSize)
{
    struct Case
    {
        float start, amount, size, expected;
    };
    // Reaching the size subtracts one turn: 0.75 + 0.25 hits 1.0 and becomes 0, and 0.9 + 0.35 =
    // 1.25 becomes 0.25. An increment built from one amount gets a size of 2π.
    const Case cases[] = { { 0.5f, 0.25f, 1.0f, 0.75f },
                           { 0.75f, 0.25f, 1.0f, 0.0f },
                           { 0.9f, 0.35f, 1.0f, 0.25f },
                           { 6.0f, 0.5f, 2 * vemra::pi.f, 6.5f - 2 * vemra::pi.f } };
    for (auto& c : cases)
    {
        vemra::param p = c.start;
        p += vemra::increment { c.amount, c.size };
        EXPECT_FLOAT_EQ (p.value, c.expected);
    }
    EXPECT_FLOAT_EQ ((vemra::increment { 0.1f }).size, 2 * vemra::pi.f);
}

TEST (Phase, WrapKeepsTheRangeAndGivesZeroForNonFiniteInput)
{
    const float twoPi = 2 * vemra::pi.f;
    struct Case
    {
        float phase, cycle, expected;
    };
    // Tiny negative input is a trap case: -1e-9 plus 2π rounds to 2π in float, so wrap must return
    // 0 to stay below the cycle. NaN or infinite phases and zero, negative or NaN cycles all give
    // 0.
    const Case cases[] = {
        { 1.0f, twoPi, 1.0f },         { -0.5f, twoPi, twoPi - 0.5f }, { twoPi, twoPi, 0.0f },
        { 7.0f, twoPi, 7.0f - twoPi }, { 2.5f, 1.0f, 0.5f },           { -2.25f, 1.0f, 0.75f },
        { -1e-9f, twoPi, 0.0f },       { NAN, twoPi, 0.0f },           { INFINITY, twoPi, 0.0f },
        { 1.0f, 0.0f, 0.0f },          { 1.0f, -1.0f, 0.0f },          { 1.0f, NAN, 0.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.phase) + " in " + std::to_string (c.cycle));
        const float r = vemra::Phase::wrap (c.phase, c.cycle);
        EXPECT_FLOAT_EQ (r, c.expected);
        // A NaN cycle fails this comparison, so the upper bound is checked only for real positive
        // cycles.
        if (c.cycle > 0)
        {
            EXPECT_LT (r, c.cycle);
        }
    }
}

TEST (Phase, StepsWrapAtTheTurnSize)
{
    vemra::Phase p = 6.0f;
    p += 0.5f;
    EXPECT_FLOAT_EQ (p.value, 6.5f - 2 * vemra::pi.f);
    // 6.5 - 2π is about 0.22, so stepping by -1 goes negative and wraps up to 5.5.
    p += -1.0f;
    EXPECT_FLOAT_EQ (p.value, 6.5f - 1.0f);

    vemra::Phase q = 0.75f;
    q += vemra::increment { 0.5f, 1.0f };
    EXPECT_FLOAT_EQ (q.value, 0.25f);

    const vemra::Phase r = 0.75f;
    // + returns a new wrapped phase and leaves r as it was.
    const vemra::Phase sum = r + vemra::increment { 0.5f, 1.0f };
    EXPECT_FLOAT_EQ (sum.value, 0.25f);
    EXPECT_EQ (r.value, 0.75f);

    // wrapped adds the offset and wraps to 2π: 1.0 - 1.5 = -0.5 becomes 2π - 0.5.
    EXPECT_FLOAT_EQ (vemra::Phase (1.0f).wrapped (-1.5f), 2 * vemra::pi.f - 0.5f);
    EXPECT_EQ (vemra::Phase (7.5f) % 2.0f, 1.5f);
}

TEST (Pitch, ConvertsToFrequencyThroughTheArrow)
{
    for (auto& c : ReferenceData::noteFrequencies)
    {
        SCOPED_TRACE (c.note);
        const vemra::Pitch pitch = c.note;
        // The arrow converts the pitch and stores the result in Pitch::Frequency. Note 69 must
        // give exactly 440.
        EXPECT_NEAR (pitch->Frequency, c.hz, c.hz * 1e-6);
    }
    const vemra::Pitch a4 = 69, c4 = 60;
    EXPECT_EQ (a4->Frequency, 440.0f);
    EXPECT_NEAR (c4->Frequency, 261.6256, 5e-5);
}

TEST (Frequency, ConvertsToPitchThroughTheArrowAndDefaultsToOneKilohertz)
{
    // A default Frequency is 1000 Hz, and Hz builds the same type.
    EXPECT_EQ (vemra::Frequency().value, 1000.0f);
    EXPECT_EQ (vemra::Hz (440).value, 440.0f);
    for (auto& c : ReferenceData::frequencyNotes)
    {
        SCOPED_TRACE (c.hz);
        const vemra::Frequency f = c.hz;
        EXPECT_NEAR (f->Pitch, c.note, 1e-5);
    }
}

TEST (Decibels, ConvertToAmplitudeAndBack)
{
    EXPECT_EQ (vemra::dB().value, 0.0f);
    EXPECT_EQ (vemra::Amplitude().value, 1.0f);
    for (auto& c : ReferenceData::decibelAmplitudes)
    {
        SCOPED_TRACE (c.dB);
        const vemra::dB level = c.dB;
        // Both the arrow and the Amplitude constructor convert from dB, and each must match the
        // reference table to within a millionth relative.
        EXPECT_NEAR (level->Amplitude, c.amplitude, c.amplitude * 1e-6);
        EXPECT_NEAR (vemra::Amplitude (level).value, c.amplitude, c.amplitude * 1e-6);
    }
    for (auto& c : ReferenceData::amplitudeDecibels)
    {
        SCOPED_TRACE (c.amplitude);
        const vemra::Velocity a = c.amplitude;
        EXPECT_NEAR (a->dB, c.dB, 1e-5);
    }
    // Published values: half amplitude is -6.0206 dB, ten times is +20 dB.
    EXPECT_NEAR (vemra::Amplitude (0.5f)->dB, -6.0206, 1e-4);
    EXPECT_NEAR (vemra::dB (20)->Amplitude, 10.0, 1e-5);
}

TEST (Pitch, TextNamesTheNoteAndItsOctave)
{
    struct Case
    {
        float note;
        const char* text;
    };
    // Octave is note / 12, counting from C0 at note 0, so 60 is C5 and 127 is G10. 70.9 gives
    // A#/Bb5, so fractions truncate rather than round to B. Negative, NaN and huge notes give
    // empty text.
    const Case cases[] = {
        { 60, "C5" },        { 61, "C#/Db5" }, { 69, "A5" }, { 0, "C0" }, { 11, "B0" },
        { 70.9f, "A#/Bb5" }, { 127, "G10" },   { -1, "" },   { NAN, "" }, { 1e30f, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_STREQ (vemra::Pitch (c.note).text(), c.text);
    }
}

TEST (Units, ConversionsArePerThread)
{
    // Reading a4->Frequency fills this thread's Pitch::Frequency with 440 before the other thread
    // starts.
    const vemra::Pitch a4 = 69;
    (void) a4->Frequency;

    float otherThreadSaw = -1;
    std::thread other ([&] {
        otherThreadSaw = vemra::Pitch::Frequency.value;
        const vemra::Pitch c4 = 60;
        (void) c4->Frequency;
    });
    other.join();

    EXPECT_EQ (otherThreadSaw, 1000.0f) << "a new thread starts with the default frequency";
    EXPECT_EQ (vemra::Pitch::Frequency.value, 440.0f) << "the other thread's conversion stays its own";
    static_assert (std::is_trivially_destructible_v<vemra::Frequency>);
}

TEST (SampleRate, AssigningARateRecomputesEveryField)
{
    struct Case
    {
        double rate;
        int i;
        float inv;
        float nyquist;
    };
    // The integer rate rounds to nearest: 95999.9995 gives 96000, while 22050.5 gives 22050, not
    // 22051. NaN and rates beyond int range give 0, and a rate of 0 yields an inverse of 0 rather
    // than infinity.
    const Case cases[] = {
        { 48000, 48000, 1.0f / 48000, 24000 },
        { 44100, 44100, 1.0f / 44100, 22050 },
        { 22050.5, 22050, (float) (1 / 22050.5), 11025.25f },
        { 95999.9995, 96000, (float) (1 / 95999.9995), 47999.99975f },
        { 0, 0, 0, 0 },
        { NAN, 0, NAN, NAN },
        { 1e12, 0, 1e-12f, 5e11f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        vemra::fs = c.rate;
        EXPECT_EQ (vemra::fs.i, c.i);
        // NaN never equals itself, so the NaN case checks its fields with isnan and skips the
        // rest.
        if (std::isnan (c.rate))
        {
            EXPECT_TRUE (std::isnan (vemra::fs.d) && std::isnan (vemra::fs.f));
            continue;
        }
        EXPECT_EQ (vemra::fs.d, c.rate);
        EXPECT_FLOAT_EQ (vemra::fs.f, (float) c.rate);
        EXPECT_FLOAT_EQ (vemra::fs.inv, c.inv);
        // w is 2π times the inverse rate.
        EXPECT_FLOAT_EQ (vemra::fs.w, (float) (2 * 3.14159265358979323846 * c.inv));
        EXPECT_FLOAT_EQ (vemra::fs.nyquist, c.nyquist);
        EXPECT_EQ ((float) vemra::fs, vemra::fs.f);
    }
    // fs is shared by all tests, so the default rate is put back for the tests that follow.
    vemra::fs = 44100;
    EXPECT_EQ (vemra::fs.i, 44100);
}

TEST (SampleRate, StartsAtFortyFourPointOneKilohertz)
{
    const vemra::SampleRate fresh;
    EXPECT_EQ (fresh.i, 44100);
    EXPECT_EQ (fresh.f, 44100.0f);
    EXPECT_FLOAT_EQ (fresh.inv, 1.0f / 44100);
    EXPECT_EQ (fresh.nyquist, 22050.0f);
}
} // namespace
