// Tests of filters configured in the flow: read as their own class, retuned as their virtual
// setters retune them, and a derived class's own init() and setters kept.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <type_traits>
#include <utility>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

/** A one-pole low-pass that counts the settings it receives. */
struct CountedLowPass : Filters::OnePole::LPF
{
    int settings = 0;

    void set (param cutoff) override
    {
        ++settings;
        LPF::set (cutoff);
    }
};

template <class T, class... Args>
using CallResult = decltype (std::declval<T&>() (std::declval<Args>()...));

TEST (Flow, AConfiguredObjectIsReadAsItsOwnClassAndADerivedClassKeepsItsSetter)
{
    static_assert (std::is_same_v<CallResult<Filters::Biquad::LPF, float, float>, Filters::Biquad::LPF&>);
    static_assert (std::is_same_v<CallResult<Filters::Biquad::BPF, float>, Filters::Biquad::BPF&>);
    static_assert (std::is_same_v<CallResult<Filters::OnePole::HPF, float>, Filters::OnePole::HPF&>);
    static_assert (std::is_same_v<CallResult<Generators::Basic::Saw, float, float>, Generators::Basic::Saw&>);
    static_assert (std::is_same_v<CallResult<Generators::Fast::Phasor, float>, Generators::Fast::Phasor&>);
    static_assert (std::is_same_v<CallResult<Generators::OSM::Pulse, float>, Generators::OSM::Pulse&>);
    static_assert (std::is_same_v<CallResult<Generators::PolyBLEP::Triangle, float>, Generators::PolyBLEP::Triangle&>);
    static_assert (std::is_same_v<CallResult<Generators::Wavetables::Saw, float>, Generators::Wavetables::Saw&>);
    static_assert (std::is_same_v<CallResult<CountedLowPass, float>, Filters::OnePole::LPF&>,
                   "a class derived from a library class gets the library class back");

    // Set in the flow every sample, directly, or through the base's virtual setter: the
    // same samples.
    Filters::Biquad::LPF direct, virtually;
    Filters::Biquad::Filter& base = virtually;
    signal a, b;
    for (int n = 0; n < 64; ++n)
    {
        const float x = n % 7 == 0 ? 1.0f : 0.0f;
        x >> direct (1000 + n, 2) >> a;
        x >> base (1000 + n, 2) >> b;
        ASSERT_EQ (a.value, b.value) << "sample " << n;
    }

    CountedLowPass counted;
    Filters::OnePole::LPF plain;
    for (int n = 0; n < 3; ++n)
    {
        1.0f >> counted (500) >> a;
        1.0f >> plain (500) >> b;
        EXPECT_EQ (a.value, b.value);
    }
    EXPECT_EQ (counted.settings, 3) << "a derived class's own setter runs for every configuration";
}

/** A biquad low-pass whose own init() turns it into its negative. */
struct NegatedLowPass : Filters::Biquad::LPF
{
protected:
    void init() override
    {
        LPF::init();
        b0 = -b0;
        b1 = -b1;
        b2 = -b2;
    }
};

/** A biquad band-pass that counts the settings of its one-value form. */
struct CountedBandPass : Filters::Biquad::BPF
{
    int settings = 0;

    void set (param frequency) override
    {
        ++settings;
        BPF::set (frequency);
    }

    using BPF::set;
};

/** Runs an impulse train through a filter of class F configured in the flow every sample,
    and through another configured alike through its base class, whose setters are called
    through the virtual table: the two give the same samples. */
template <class F>
void expectTheVirtualSettersSamples (
    const char* name, void (*prepare) (F&) = [] (F&) {})
{
    // The frequency and quality change every few samples and stay put in between; one
    // frequency lies beyond what a filter takes (ignored), and a negative quality is a
    // bandwidth in Hz.
    const auto frequency = [] (int n) { return n == 30 ? 1.0e9f : 300.0f + 700.0f * static_cast<float> (n / 4); };
    const auto quality = [] (int n) { return 0.6f + static_cast<float> (n / 6); };
    const auto bandwidth = [] (int n) { return -200.0f - 10.0f * static_cast<float> (n / 8); };

    const auto check = [&] (const char* form, auto configure) {
        F direct, other;
        prepare (direct);
        prepare (other);
        Filters::Biquad::Filter& base = other;
        signal a, b;
        for (int n = 0; n < 48; ++n)
        {
            const float x = n % 5 == 0 ? 1.0f : 0.0f;
            x >> configure (direct, n) >> a;
            x >> configure (base, n) >> b;
            ASSERT_EQ (a.value, b.value) << name << ", " << form << ", sample " << n;
        }
        EXPECT_NE (direct.b0, 1.0f) << name << ", " << form << ": the filter was configured";
    };

    check (
        "frequency", [&](auto& f, int n) -> auto& { return f (frequency (n)); });
    check (
        "frequency and quality", [&](auto& f, int n) -> auto& { return f (frequency (n), quality (n)); });
    check (
        "frequency and bandwidth", [&](auto& f, int n) -> auto& { return f (frequency (n), bandwidth (n)); });
}

TEST (Flow, ABiquadConfiguredInTheFlowGivesTheSamplesOfItsVirtualSetters)
{
    using namespace Filters::Biquad;
    expectTheVirtualSettersSamples<LPF> ("low-pass");
    expectTheVirtualSettersSamples<HPF> ("high-pass");
    expectTheVirtualSettersSamples<BPF> ("band-pass");
    expectTheVirtualSettersSamples<BRF> ("band-reject");
    expectTheVirtualSettersSamples<BPF> ("band-pass of constant skirt gain",
                                         [] (BPF& f) { f = BPF::ConstantSkirtGain; });
}

TEST (Flow, AClassDerivedFromABiquadKeepsItsOwnInitAndSetters)
{
    NegatedLowPass negated;
    Filters::Biquad::LPF plain;
    signal a, b;
    for (int n = 0; n < 16; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        x >> negated (1000 + 100 * n, 2) >> a;
        x >> plain (1000 + 100 * n, 2) >> b;
        ASSERT_EQ (a.value, -b.value) << "sample " << n << ": the derived class's init() shapes every retuning";
    }

    CountedBandPass counted;
    Filters::Biquad::BPF band;
    for (int n = 0; n < 3; ++n)
    {
        1.0f >> counted (500 + n) >> a;
        1.0f >> band (500 + n) >> b;
        EXPECT_EQ (a.value, b.value);
    }
    EXPECT_EQ (counted.settings, 3) << "a derived class's own one-value setter runs for every configuration";
}

/** A one-pole low-pass whose own init() halves its gain. */
struct HalvedOnePole : Filters::OnePole::LPF
{
protected:
    void init() override
    {
        LPF::init();
        b0 = b0 * 0.5f;
    }
};

/** A one-pole high-pass that counts its settings. */
struct CountedOnePole : Filters::OnePole::HPF
{
    int settings = 0;

    void set (param cutoff) override
    {
        ++settings;
        HPF::set (cutoff);
    }
};

/** Runs an impulse train through a one-pole of class F configured in the flow every sample,
    and through another configured alike through its base class (the virtual setter): the two
    give the same samples. The cutoff changes every few samples and is now and then one a
    filter ignores (not finite, negative) or one so high that exp underflows; errno stays. */
template <class F>
void expectTheOnePolesVirtualSetterSamples (const char* name)
{
    const auto cutoff = [] (int n) {
        switch (n)
        {
            case 9: return std::nanf ("");
            case 13: return -50.0f;
            case 17: return INFINITY;
            case 21: return 1.0e30f;
            default: return 100.0f + 900.0f * static_cast<float> (n / 4);
        }
    };

    F direct, other;
    Filters::OnePole::Filter& base = other;
    signal a, b;
    errno = 0;

    for (int n = 0; n < 40; ++n)
    {
        const float x = n % 5 == 0 ? 1.0f : 0.0f;
        x >> direct (cutoff (n)) >> a;
        x >> base (cutoff (n)) >> b;
        ASSERT_EQ (a.value, b.value) << name << ", sample " << n;
        ASSERT_EQ (direct.f, other.f) << name << ", sample " << n;
    }

    EXPECT_EQ (errno, 0) << name << ": a retuning leaves errno as it was";
}

TEST (Flow, AOnePoleConfiguredInTheFlowGivesTheSamplesOfItsVirtualSetterAndKeepsADerivedClasssOwn)
{
    expectTheOnePolesVirtualSetterSamples<Filters::OnePole::LPF> ("low-pass");
    expectTheOnePolesVirtualSetterSamples<Filters::OnePole::HPF> ("high-pass");
    expectTheOnePolesVirtualSetterSamples<HalvedOnePole> ("a class with its own init");
    expectTheOnePolesVirtualSetterSamples<CountedOnePole> ("a class with its own setter");

    HalvedOnePole halved;
    Filters::OnePole::LPF plain;
    signal a, b;
    for (int n = 0; n < 8; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        x >> halved (1000 + 100 * n) >> a;
        x >> plain (1000 + 100 * n) >> b;
        ASSERT_EQ (halved.b0, plain.b0 * 0.5f)
            << "sample " << n << ": the derived class's init() shapes every retuning";
    }

    CountedOnePole counted;
    for (int n = 0; n < 3; ++n)
        1.0f >> counted (500 + n) >> a;
    EXPECT_EQ (counted.settings, 3) << "a derived class's own setter runs for every configuration";
}
} // namespace
