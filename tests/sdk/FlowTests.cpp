// Tests of the generic object model and the flow operators: streaming into signals, inputs
// and functions, feedback, mixing, generators configured through their call operator, and
// banks (function objects: FunctionTests.cpp).
#include <vemra.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

/** Counts up by `step` every sample, so each processing is visible in its output. */
struct Counter final : Generator
{
    float step = 1;
    int processed = 0;
    std::vector<float> settings;
    bool lastWasRelative = false;

protected:
    void set (param a) override
    {
        step = a;
        settings = { a };
        lastWasRelative = false;
    }
    void set (param a, param b) override
    {
        settings = { a, b };
        lastWasRelative = false;
    }
    void set (param a, relative b) override
    {
        settings = { a, b };
        lastWasRelative = true;
    }
    void set (param a, param b, param c, param d, param e, param f, param g, param h) override
    {
        settings = { a, b, c, d, e, f, g, h };
        lastWasRelative = false;
    }
    void process() override
    {
        out += step;
        ++processed;
    }
};

/** Multiplies its input; records how often the input hook and processing ran. */
struct Gain final : Modifier
{
    explicit Gain (float g = 1) : gain (g) {}
    float gain;
    int inputs = 0, processed = 0;

protected:
    void set (param g) override { gain = g; }
    void input() override { ++inputs; }
    void process() override
    {
        in* gain >> out;
        ++processed;
    }
};

/** An object that is not an input but takes params through <<, like a parameter inlet. */
struct Inlet
{
    float received = 0;
    Inlet& operator<< (param p)
    {
        received = p;
        return *this;
    }
};
} // namespace

template <>
struct vemra::traits::FlowParticipant<Inlet> : std::true_type
{};

namespace
{
TEST (Flow, ANumberOrSignalStreamedIntoASignalIsAssigned)
{
    signal out;
    signal& result = 2 >> out;
    EXPECT_EQ (&result, &out);
    EXPECT_EQ (out.value, 2.0f);
    pi >> out;
    EXPECT_EQ (out.value, pi.f);
    signal in = 0.5f;
    in * 4 >> out;
    EXPECT_EQ (out.value, 2.0f);
    0.25 >> in >> out;
    EXPECT_EQ (out.value, 0.25f);
}

TEST (Flow, AChainRunsLeftToRightAndProcessesEachObjectOnce)
{
    signal in = 1.5f, out;
    Gain a (2), b (-3);
    Gain& last = in >> a >> b;
    EXPECT_EQ (&last, &b);
    EXPECT_EQ (a.inputs, 1);
    EXPECT_EQ (a.processed, 1) << "a is read as b's input";
    EXPECT_EQ (b.processed, 0) << "b processes only when it is read";

    b >> out;
    EXPECT_EQ (out.value, -9.0f);
    EXPECT_EQ (b.processed, 1);
    EXPECT_EQ (b.inputs, 1);
}

TEST (Flow, FeedbackStoresWithoutProcessingTheDestination)
{
    Gain g (10);
    g << 0.5f;
    EXPECT_EQ (g.in.value, 0.5f);
    EXPECT_EQ (g.inputs, 1);
    EXPECT_EQ (g.processed, 0);

    signal state = 1;
    for (int i = 0; i < 3; ++i)
        state << state * 0.5f + 1;
    EXPECT_EQ (state.value, 1.875f);

    Counter source;
    signal y;
    y << source;
    EXPECT_EQ (y.value, 1.0f) << "the source of a feedback is evaluated once";
}

TEST (Flow, MixingProcessesEveryObjectOnceAndAddsTheOutputs)
{
    Counter a, b;
    b (0.5f);
    signal out;
    (a + b) * 0.5f >> out;
    EXPECT_EQ (out.value, 0.75f);
    out += a;
    EXPECT_EQ (out.value, 2.75f);
    EXPECT_EQ (a.processed, 2);
    EXPECT_EQ (b.processed, 1);
    out = b;
    EXPECT_EQ (out.value, 1.0f) << "assigning an object streams it";
    EXPECT_EQ (b.processed, 2);
    b.processed = 1;
    b.out = 0.5f;

    // Operands of + are unsequenced, so each mixed form is read in its own statement.
    struct Case
    {
        const char* name;
        std::function<signal()> mix;
        float expected;
    };
    const Case cases[] = {
        { "number * object", [&] { return 2 * a; }, 6 },
        { "object / number", [&] { return b / 2; }, 0.5f },
        { "object * double", [&] { return a * 1.0; }, 4 },
        { "signal * object", [&] { return signal (1) * b; }, 1.5f },
        { "object - object", [&] { return a - b; }, 5 - 2.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.mix().value, c.expected);
    }
}

TEST (Flow, AConstObjectGivesItsLastOutputWithoutProcessing)
{
    Counter c;
    c >> vemra::signal();
    const Counter& view = c;
    const signal last = view;
    EXPECT_EQ (last.value, 1.0f);
    EXPECT_EQ (view.output().value, 1.0f);
    EXPECT_EQ (c.processed, 1);
    c.reset();
    EXPECT_EQ (c.out.value, 0.0f);
}

TEST (Flow, AGeneratorsCallOperatorConfiguresItThenTheFlowRunsIt)
{
    Counter c;
    signal out;
    c (0.25f) >> out;
    EXPECT_EQ (out.value, 0.25f);
    EXPECT_EQ (c.settings, (std::vector<float> { 0.25f }));

    c (1, 2);
    EXPECT_FALSE (c.lastWasRelative);
    c (1, +signal (0.5f));
    EXPECT_TRUE (c.lastWasRelative);
    EXPECT_EQ (c.settings, (std::vector<float> { 1, 0.5f }));
    c (1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ (c.settings.size(), 8u);

    Counter lfo;
    c (440, +lfo);
    EXPECT_TRUE (c.lastWasRelative);
    EXPECT_EQ (c.settings[1], 1.0f) << "an object made relative is processed once";
    EXPECT_EQ (lfo.processed, 1);
}

TEST (Flow, AModifierPassesItsInputThroughUnlessProcessIsOverridden)
{
    Modifier through;
    signal out;
    0.75f >> through >> out;
    EXPECT_EQ (out.value, 0.75f);
    EXPECT_EQ (std::as_const (through).input().value, 0.75f);
}

TEST (Flow, ASignalStreamedIntoAFloatFunctionGivesItsResult)
{
    const signal x = 0.5f;
    EXPECT_EQ (x >> tanh, std::tanh (0.5f));
    float (*square) (float) = [] (float v) { return v * v; };
    EXPECT_EQ (x >> square, 0.25f);
    EXPECT_EQ (
        x >> [] (float v) { return v + 1; }, 1.5f);

    signal out;
    x >> sqr >> sqrt >> out;
    EXPECT_FLOAT_EQ (out.value, 0.5f);
    Counter c;
    EXPECT_EQ (c >> exp, std::exp (1.0f));
}

TEST (Flow, ValuesReachAParameterInletThroughItsShiftOperator)
{
    Inlet inlet;
    Counter source;
    source >> inlet;
    EXPECT_EQ (inlet.received, 1.0f);
    0.5 >> inlet;
    EXPECT_EQ (inlet.received, 0.5f);
}

TEST (Flow, StereoSignalsFlowThroughStereoModifiers)
{
    Generic::Modifier<signals<2>> through;
    signals<2> out;
    signals<2> (1, 2) >> through >> out;
    EXPECT_EQ (out.r.value, 2.0f);
    signal (3) >> through >> out;
    EXPECT_EQ (out.l.value, 3.0f);
    EXPECT_EQ (out.r.value, 3.0f) << "a mono source is broadcast";
}

TEST (Flow, BuffersTakeAndGiveSamplesAtTheirCursor)
{
    buffer b (4);
    signal out;
    0.5f >> b;
    EXPECT_EQ (b.samples[0], 0.5f);
    b >> out;
    EXPECT_EQ (out.value, 0.5f);
    Gain g (2);
    b >> g >> b;
    EXPECT_EQ (b.samples[0], 1.0f);
}

// Objects as a sound's author writes them (structs: everything public) and variants that
// customise what the flow operators may call directly.
struct Doubler : Modifier
{
    int hooks = 0;
    void input() override { ++hooks; }
    void process() override { out = in * 2; }
};

struct Tripler : Doubler
{
    void process() override { out = in * 3; }
};

struct ProtectedHook : Modifier
{
    int hooks = 0;

protected:
    void input() override { ++hooks; }
};

struct CustomSetter : Modifier
{
    void input (signal value) override { in = value + 100; }
};

struct CustomConversion : Modifier
{
    operator signal() { return -1; }
};

struct FinalTripler final : Doubler
{
    void process() override { out = in * 3; }
};

/** A class with a process() of its own that is no object's: a class that names it with a
    using-declaration calls it by that name, but its virtual process() is still its base's. */
struct Bystander
{
    int calls = 0;
    void process() { ++calls; }
};

struct DoublerBesideABystander : Doubler, Bystander
{
    using Bystander::process;
};

struct FinalDoublerBesideABystander final : Doubler, Bystander
{
    using Bystander::process;
};

/** A bank whose own processing adds one to every channel. */
struct RaisedBank : Bank<Doubler, 2>
{
    void process() override
    {
        Bank<Doubler, 2>::process();
        out += signals<2> (1);
    }
};

/** Counts up in both channels, so that each processing is visible in its output. */
struct StereoCounter : Generic::Generator<signals<2>>
{
    void process() override { out += signals<2> (1); }
};

TEST (Flow, DirectCallsBehaveExactlyLikeVirtualCalls)
{
    signal out;

    Doubler doubler;
    3 >> doubler >> out;
    EXPECT_EQ (out.value, 6.0f);
    EXPECT_EQ (doubler.hooks, 1);

    Tripler tripler;
    Doubler& asBase = tripler;
    3 >> asBase >> out;
    EXPECT_EQ (out.value, 9.0f) << "an object reached through a base reference keeps its own process()";
    EXPECT_EQ (tripler.hooks, 1);

    Modifier& asModifier = tripler;
    1 >> asModifier >> out;
    EXPECT_EQ (out.value, 3.0f);
    EXPECT_EQ (asModifier * 2, 6.0f);

    ProtectedHook hidden;
    2 >> hidden >> out;
    EXPECT_EQ (out.value, 2.0f);
    EXPECT_EQ (hidden.hooks, 1) << "a hook that is not public still runs";

    CustomSetter setter;
    1 >> setter >> out;
    EXPECT_EQ (out.value, 101.0f) << "an overridden input(S) still runs";

    CustomConversion conversion;
    conversion >> out;
    EXPECT_EQ (out.value, -1.0f) << "an object's own conversion still decides what it gives";
    EXPECT_EQ ((conversion + 0).value, -1.0f);

    Bank<Doubler, 2> bank;
    signals<2> (1, 2) >> bank >> out;
    EXPECT_EQ (out.value, 6.0f);
    EXPECT_EQ (bank.items[1].hooks, 1);

    FinalTripler finalTripler;
    Doubler& finalAsBase = finalTripler;
    3 >> finalTripler >> out;
    EXPECT_EQ (out.value, 9.0f);
    3 >> finalAsBase >> out;
    EXPECT_EQ (out.value, 9.0f);
    EXPECT_EQ (finalTripler.hooks, 2) << "a final class's hook runs on the direct path";

    RaisedBank raised;
    Bank<Doubler, 2>& raisedAsBank = raised;
    signals<2> (1, 2) >> raisedAsBank >> out;
    EXPECT_EQ (out.value, 8.0f) << "a bank reached through its base keeps its own process()";
    EXPECT_EQ (raised.items[0].hooks, 1);

    DoublerBesideABystander beside;
    3 >> beside >> out;
    EXPECT_EQ (out.value, 6.0f) << "a process() named by a using-declaration is not the object's";
    EXPECT_EQ (beside.calls, 0);

    FinalDoublerBesideABystander finalBeside;
    3 >> finalBeside >> out;
    EXPECT_EQ (out.value, 6.0f);
    EXPECT_EQ ((finalBeside * 1).value, 6.0f);
    EXPECT_EQ (finalBeside.calls, 0);
}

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

TEST (Flow, ArithmeticReadsTheLeftOperandBeforeTheRightOneProcesses)
{
    // The previous output times the next one: the left operand is the value before the
    // right operand's processing changes it.
    Counter mono;
    mono.out = 3;
    EXPECT_EQ ((mono.out * mono).value, 12.0f);

    StereoCounter stereo;
    stereo.out = signals<2> (3, 5);
    const signals<2> product = stereo.out * stereo;
    EXPECT_EQ (product.l.value, 12.0f);
    EXPECT_EQ (product.r.value, 30.0f);

    const signals<2> sum = stereo + stereo.out;
    EXPECT_EQ (sum.l.value, 10.0f) << "a right operand is read after the left one processed";
}

TEST (Bank, ConfiguresEveryItemAndRunsItemNIntoChannelN)
{
    Bank<Counter, 3> bank;
    bank (0.5f);
    for (auto& item : bank.items)
        EXPECT_EQ (item.step, 0.5f);
    bank.items[2](2.0f);

    signals<3> out;
    bank >> out;
    EXPECT_EQ (out[0].value, 0.5f);
    EXPECT_EQ (out[2].value, 2.0f);
    EXPECT_EQ (bank.sum().value, 3.0f);
    EXPECT_EQ (bank.mono().value, 3.0f);

    signal mono;
    bank >> mono;
    EXPECT_EQ (mono.value, 6.0f) << "streaming into a mono signal processes once and sums";
    EXPECT_EQ (bank.items[0].processed, 2);

    bank (1, +signal (0.25f));
    EXPECT_TRUE (bank.items[1].lastWasRelative);
}

/** A bank of the sound's own, final: flows know its type. */
struct FinalCounters final : Bank<Counter, 2>
{};

/** A bank that reads as mono through a conversion of its own. */
struct LeftOnlyCounters : Bank<Counter, 2>
{
    operator signal()
    {
        process();
        return out.l;
    }
};

TEST (Bank, ReadsAsTheSumOfItsChannelsUnlessItsOwnClassSaysOtherwise)
{
    FinalCounters counters;
    counters.items[1](10.0f);
    signal mono;
    counters >> mono;
    EXPECT_EQ (mono.value, 11.0f);
    counters >> mono;
    EXPECT_EQ (mono.value, 22.0f) << "processes once more, then sums";
    EXPECT_EQ (counters.items[0].processed, 2);

    LeftOnlyCounters left;
    left.items[1](10.0f);
    left >> mono;
    EXPECT_EQ (mono.value, 1.0f);
    left >> mono;
    EXPECT_EQ (mono.value, 2.0f);
}

TEST (Bank, OfModifiersFeedsChannelNToItemN)
{
    Bank<Gain, 2> bank;
    bank.items[0].gain = 2;
    bank.items[1].gain = 3;
    signals<2> out;
    signals<2> (1, 10) >> bank >> out;
    EXPECT_EQ (out.l.value, 2.0f);
    EXPECT_EQ (out.r.value, 30.0f);
    EXPECT_EQ (bank.items[1].inputs, 1);
    bank (5);
    EXPECT_EQ (bank.items[0].gain, 5.0f);
}
} // namespace
