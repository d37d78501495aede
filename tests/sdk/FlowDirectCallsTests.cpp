// Tests that the flow operators, which call an object's hooks and processing directly where
// its type is known, behave as the virtual calls do.
#include <vemra.h>

#include <gtest/gtest.h>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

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
} // namespace
