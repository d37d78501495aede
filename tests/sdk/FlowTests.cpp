// Tests of the generic object model and the flow operators: streaming into signals, inputs
// and functions, feedback, mixing, generators configured through their call operator, and
// banks (function objects: FunctionTests.cpp; direct calls: FlowDirectCallsTests.cpp; filters
// configured in the flow: FlowFilterTests.cpp).
#include <vemra.h>

#include <gtest/gtest.h>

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
    // Added to out on every process(), and only the one-value set changes it; with step 1 the
    // outputs run 1, 2, 3.
    float step = 1;
    // Counts process() calls, so a test can show that a chain, a mix or a bank ran this object
    // exactly as often as it was read.
    int processed = 0;
    // Holds the arguments of the last set overload reached, in order, so a test can tell which
    // overload the call operator picked and with what values.
    std::vector<float> settings;
    // Set only by the (param, relative) overload and cleared by every other one, so c (1, 2)
    // leaves it false and c (1, +signal (0.5f)) makes it true.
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
    // Picked when the second argument is a relative, made with unary + in the tests; its value
    // goes into settings, so +signal (0.5f) stores 0.5.
    void set (param a, relative b) override
    {
        settings = { a, b };
        lastWasRelative = true;
    }
    // The widest overload; the test passes 1 to 8 and checks only that eight values arrive.
    void set (param a, param b, param c, param d, param e, param f, param g, param h) override
    {
        settings = { a, b, c, d, e, f, g, h };
        lastWasRelative = false;
    }
    // Adds rather than assigns, so each call shows in the output even when step stays the same.
    void process() override
    {
        out += step;
        ++processed;
    }
};

/** Multiplies its input; records how often the input hook and processing ran. */
struct Gain final : Modifier
{
    // Gain 1 by default passes the input through unchanged; bank items are built this way and set
    // afterwards.
    explicit Gain (float g = 1) : gain (g) {}
    float gain;
    int inputs = 0, processed = 0;

protected:
    void set (param g) override { gain = g; }
    // Runs whenever a value is stored into in, by >> or by feedback <<; it only counts, so tests
    // can tell storing apart from processing.
    void input() override { ++inputs; }
    void process() override
    {
        // With in at 1.5 and gains 2 then -3, the chain in the test below ends at 1.5 × 2 × -3 =
        // -9.
        in* gain >> out;
        ++processed;
    }
};

/** An object that is not an input but takes params through <<, like a parameter inlet. */
struct Inlet
{
    float received = 0;
    // Returns itself, so a value streamed in with >> can end a chain here.
    Inlet& operator<< (param p)
    {
        received = p;
        return *this;
    }
};
} // namespace

// The tests below stream into Inlet with >>, and they rely on this trait to treat Inlet as a flow
// participant.
template <>
struct vemra::traits::FlowParticipant<Inlet> : std::true_type
{};

namespace
{
TEST (Flow, ANumberOrSignalStreamedIntoASignalIsAssigned)
{
    signal out;
    // Streaming into a signal returns that same signal, so a chain can go on from it.
    signal& result = 2 >> out;
    EXPECT_EQ (&result, &out);
    EXPECT_EQ (out.value, 2.0f);
    pi >> out;
    EXPECT_EQ (out.value, pi.f);
    signal in = 0.5f;
    in * 4 >> out;
    EXPECT_EQ (out.value, 2.0f);
    // The double 0.25 is stored into in as a float, and in is then streamed on into out.
    0.25 >> in >> out;
    EXPECT_EQ (out.value, 0.25f);
}

TEST (Flow, AChainRunsLeftToRightAndProcessesEachObjectOnce)
{
    signal in = 1.5f, out;
    Gain a (2), b (-3);
    // a is processed once, when b reads it as its input; b waits until b >> out reads it.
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

// Feedback stores into the destination and fires its input hook, but never processes it.
TEST (Flow, FeedbackStoresWithoutProcessingTheDestination)
{
    Gain g (10);
    g << 0.5f;
    EXPECT_EQ (g.in.value, 0.5f);
    EXPECT_EQ (g.inputs, 1);
    EXPECT_EQ (g.processed, 0);

    signal state = 1;
    // Each pass halves and adds 1: 1 → 1.5 → 1.75 → 1.875.
    for (int i = 0; i < 3; ++i)
        state << state * 0.5f + 1;
    EXPECT_EQ (state.value, 1.875f);

    Counter source;
    signal y;
    y << source;
    EXPECT_EQ (y.value, 1.0f) << "the source of a feedback is evaluated once";
}

// a counts by 1 and b by 0.5: (1 + 0.5) × 0.5 = 0.75, then out += a processes a to 2, giving 2.75,
// and out = b processes b to 1.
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
    // Rewinds b to 0.5 so the table forms a running count: in list order a reads 3, 4, 5 and b
    // reads 1, 1.5, 2, which gives 6, 0.5, 4, 1.5 and 5 - 2.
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
    // Order matters: each case processes its objects once more, so reordering the table changes
    // the values the later cases expect.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.mix().value, c.expected);
    }
}

TEST (Flow, AConstObjectGivesItsLastOutputWithoutProcessing)
{
    Counter c;
    // One processing, to 1; the reads through the const view below must leave processed at 1.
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
    // lfo is processed once, to 1, and that value becomes the relative second setting.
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
    // Squaring and then taking the root brings back 0.5 only up to float rounding, which is why
    // this check is a float comparison.
    x >> sqr >> sqrt >> out;
    EXPECT_FLOAT_EQ (out.value, 0.5f);
    Counter c;
    // Reading c processes it once, to 1, so the result is e to the power 1.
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
    // A mono signal fills both channels, so the left and right both read 3.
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
    // The 0.5 at index 0 is doubled and written back to index 0, so a single read or write here
    // leaves the cursor where it was.
    b >> g >> b;
    EXPECT_EQ (b.samples[0], 1.0f);
}

/** Counts up in both channels, so that each processing is visible in its output. */
struct StereoCounter : Generic::Generator<signals<2>>
{
    // Adds 1 to each channel, so (3, 5) becomes (4, 6).
    void process() override { out += signals<2> (1); }
};

TEST (Flow, ArithmeticReadsTheLeftOperandBeforeTheRightOneProcesses)
{
    // The previous output times the next one: the left operand is the value before the
    // right operand's processing changes it.
    Counter mono;
    mono.out = 3;
    // The left operand reads 3 before mono processes to 4, giving 3 × 4 = 12.
    EXPECT_EQ ((mono.out * mono).value, 12.0f);

    StereoCounter stereo;
    stereo.out = signals<2> (3, 5);
    const signals<2> product = stereo.out * stereo;
    EXPECT_EQ (product.l.value, 12.0f);
    EXPECT_EQ (product.r.value, 30.0f);

    // Here stereo is on the left: it processes from (4, 6) to (5, 7), then stereo.out is read as
    // (5, 7), so the left channel gives 5 + 5 = 10.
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
    // Items give 0.5, 0.5 and 2; sum() and mono() only read these outputs, which is why
    // items[0].processed is still 1 when it is checked below.
    bank >> out;
    EXPECT_EQ (out[0].value, 0.5f);
    EXPECT_EQ (out[2].value, 2.0f);
    EXPECT_EQ (bank.sum().value, 3.0f);
    EXPECT_EQ (bank.mono().value, 3.0f);

    signal mono;
    // A second processing gives 1, 1 and 4, summed into 6.
    bank >> mono;
    EXPECT_EQ (mono.value, 6.0f) << "streaming into a mono signal processes once and sums";
    EXPECT_EQ (bank.items[0].processed, 2);

    // The relative form reaches every item, not only the first.
    bank (1, +signal (0.25f));
    EXPECT_TRUE (bank.items[1].lastWasRelative);
}

/** A bank of the sound's own, final: flows know its type. */
struct FinalCounters final : Bank<Counter, 2>
{};

/** A bank that reads as mono through a conversion of its own. */
struct LeftOnlyCounters : Bank<Counter, 2>
{
    // Processes the items and gives only the left channel, so item 1's step of 10 never shows: the
    // reads give 1, then 2.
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
    // Steps 1 and 10 give 1 + 10 = 11, and the next read gives 2 + 20 = 22.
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
    // Channel 0 goes through item 0 and channel 1 through item 1: 1 × 2 = 2 and 10 × 3 = 30.
    signals<2> (1, 10) >> bank >> out;
    EXPECT_EQ (out.l.value, 2.0f);
    EXPECT_EQ (out.r.value, 30.0f);
    EXPECT_EQ (bank.items[1].inputs, 1);
    bank (5);
    EXPECT_EQ (bank.items[0].gain, 5.0f);
}
} // namespace
