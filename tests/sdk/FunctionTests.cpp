// Function objects: a callable with bound arguments evaluated on the live input, deduced
// from lambdas and function pointers, and the hash that follows its bound arguments.
#include <vemra.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

TEST (Function, EvaluatesItsCallableWithTheLiveInputAndTheBoundArguments)
{
    Function scale = [] (float x, float k) { return x * k; };
    signal out;
    scale (2, 3) >> out;
    EXPECT_EQ (out.value, 6.0f);
    EXPECT_EQ (scale.in.value, 2.0f);

    0.5f >> scale (4) >> out;
    EXPECT_EQ (out.value, 2.0f);

    scale.with (10);
    1.5f >> scale >> out;
    EXPECT_EQ (out.value, 15.0f);
    EXPECT_EQ ((float) scale, 15.0f);
    EXPECT_EQ (param (scale).value, 15.0f);
    EXPECT_EQ (scale.evaluate(), 15.0f);
}

float halve (float x) { return x / 2; }

TEST (Function, DeducedFromALambdaGivesTheSameThroughItsOwnTypeAndThroughItsArgumentTypes)
{
    // With or without captures, a deduced function computes what its lambda does, read
    // through its own type or, as a graph reads it, through Function<float, float>.
    const float offset = 0.25f;
    Function direct = [] (float x, float k) { return x * k - 1; };
    Function captured = [offset] (float x, float k) { return x * k + offset; };
    static_assert (std::is_final_v<decltype (direct)> && std::is_final_v<decltype (captured)>);

    auto copy = direct;
    copy = direct;
    Function<float, float>& directAsArguments = copy;
    Function<float, float>& capturedAsArguments = captured;

    const float cases[][3] = { // input, bound, expected with the direct lambda
                               { 2, 3, 5 },
                               { -1.5f, 2, -4 },
                               { 0, 7, -1 }
    };
    for (const auto& c : cases)
    {
        signal out;
        copy.with (c[1]);
        captured.with (c[1]);
        c[0] >> copy >> out;
        EXPECT_EQ (out.value, c[2]);
        EXPECT_EQ (directAsArguments.evaluate(), c[2]);
        EXPECT_EQ (directAsArguments.callable (c[0], c[1]), c[2]);
        c[0] >> captured >> out;
        EXPECT_EQ (out.value, c[2] + 1 + offset);
        EXPECT_EQ (capturedAsArguments.evaluate(), out.value);
    }
}

TEST (Function, DeducedFromALambdaTakesANewCallableDirectlyOrThroughItsArgumentTypes)
{
    // Whatever replaced the callable, the flow plays the new one.
    Function doubled = [] (float x) { return x * 2; };
    signal out;
    1.0f >> doubled >> out;
    EXPECT_EQ (out.value, 2.0f);

    doubled = [] (float x) { return x * 3; };
    1.0f >> doubled >> out;
    EXPECT_EQ (out.value, 3.0f);

    Function<float>& asArguments = doubled;
    asArguments = Function<float> ([] (float x) { return x * 4; });
    1.0f >> doubled >> out;
    EXPECT_EQ (out.value, 4.0f);
}

TEST (Function, IsBuiltFromFunctionPointersAndHasNoOutputWithoutACallable)
{
    Function h = halve;
    static_assert (std::is_base_of_v<Generic::Function<signal, float>, decltype (h)>);
    EXPECT_EQ ((3.0f >> h).evaluate(), 1.5f);

    Function<float, float> empty;
    EXPECT_EQ (empty.evaluate(), 0.0f);
}

TEST (Function, HashChangesWithTheBoundArgumentsAfterTheFirst)
{
    Function f = [] (float x, float a, float b) { return x + a + b; };
    f (1, 2, 3);
    const auto first = f.hash();
    f (9, 2, 3);
    EXPECT_EQ (f.hash(), first) << "the first argument is the live input";
    f.with (2, 4);
    EXPECT_NE (f.hash(), first);

    std::size_t seed = 0;
    seed ^= std::hash<float>() (4.0f) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    seed ^= std::hash<float>() (2.0f) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    EXPECT_EQ (f.hash(), seed) << "combined from the last argument to the second";

    Function single = [] (float x) { return x; };
    EXPECT_EQ (single.hash(), 0u);
}
} // namespace
