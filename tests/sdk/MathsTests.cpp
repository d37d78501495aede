// Tests of the maths overloads on signals: unary, binary and ternary functions with every
// mix of signals and numbers, and their one-argument flow stages.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

// Exact equality is used, so the signal overloads must produce the same float as the standard
// float overloads. NaN never equals itself, so a NaN result such as sqrt (−2.5) is checked by
// kind. The static_assert stops a float or double overload from being picked in place of the
// signal one.
template <class T>
void expectSameFloat (T actual, float expected)
{
    static_assert (std::is_same_v<T, signal>, "maths on signals gives a signal");
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual.value));
    else
        EXPECT_EQ (actual.value, expected);
}

// Each case pairs a vemra overload with its standard float function. The vemra one is called
// inside a lambda whose parameter is a signal, which forces the signal overload.
TEST (Maths, UnaryFunctionsOfSignalsMatchTheStandardFloatFunctions)
{
    struct Case
    {
        const char* name;
        // The float x from inputs converts to a signal at the call, so ours (x) checks that
        // conversion too.
        std::function<signal (signal)> ours;
        std::function<float (float)> standard;
    };
    // Both truncate and trunc are checked against std::trunc; sqr and cube are checked against
    // plain products.
    const Case cases[] = {
        { "abs", [] (signal x) { return abs (x); }, [] (float x) { return std::fabs (x); } },
        { "sqrt", [] (signal x) { return sqrt (x); }, [] (float x) { return std::sqrt (x); } },
        { "cbrt", [] (signal x) { return cbrt (x); }, [] (float x) { return std::cbrt (x); } },
        { "sin", [] (signal x) { return sin (x); }, [] (float x) { return std::sin (x); } },
        { "cos", [] (signal x) { return cos (x); }, [] (float x) { return std::cos (x); } },
        { "tan", [] (signal x) { return tan (x); }, [] (float x) { return std::tan (x); } },
        { "asin", [] (signal x) { return asin (x); }, [] (float x) { return std::asin (x); } },
        { "acos", [] (signal x) { return acos (x); }, [] (float x) { return std::acos (x); } },
        { "atan", [] (signal x) { return atan (x); }, [] (float x) { return std::atan (x); } },
        { "sinh", [] (signal x) { return sinh (x); }, [] (float x) { return std::sinh (x); } },
        { "cosh", [] (signal x) { return cosh (x); }, [] (float x) { return std::cosh (x); } },
        { "tanh", [] (signal x) { return tanh (x); }, [] (float x) { return std::tanh (x); } },
        { "asinh", [] (signal x) { return asinh (x); }, [] (float x) { return std::asinh (x); } },
        { "acosh", [] (signal x) { return acosh (x); }, [] (float x) { return std::acosh (x); } },
        { "atanh", [] (signal x) { return atanh (x); }, [] (float x) { return std::atanh (x); } },
        { "exp", [] (signal x) { return exp (x); }, [] (float x) { return std::exp (x); } },
        { "exp2", [] (signal x) { return exp2 (x); }, [] (float x) { return std::exp2 (x); } },
        { "expm1", [] (signal x) { return expm1 (x); }, [] (float x) { return std::expm1 (x); } },
        { "log", [] (signal x) { return log (x); }, [] (float x) { return std::log (x); } },
        { "log2", [] (signal x) { return log2 (x); }, [] (float x) { return std::log2 (x); } },
        { "log10", [] (signal x) { return log10 (x); }, [] (float x) { return std::log10 (x); } },
        { "log1p", [] (signal x) { return log1p (x); }, [] (float x) { return std::log1p (x); } },
        { "floor", [] (signal x) { return floor (x); }, [] (float x) { return std::floor (x); } },
        { "ceil", [] (signal x) { return ceil (x); }, [] (float x) { return std::ceil (x); } },
        { "trunc", [] (signal x) { return trunc (x); }, [] (float x) { return std::trunc (x); } },
        { "truncate", [] (signal x) { return truncate (x); }, [] (float x) { return std::trunc (x); } },
        { "round", [] (signal x) { return round (x); }, [] (float x) { return std::round (x); } },
        { "erf", [] (signal x) { return erf (x); }, [] (float x) { return std::erf (x); } },
        { "erfc", [] (signal x) { return erfc (x); }, [] (float x) { return std::erfc (x); } },
        { "sqr", [] (signal x) { return sqr (x); }, [] (float x) { return x * x; } },
        { "cube", [] (signal x) { return cube (x); }, [] (float x) { return x * x * x; } },
    };
    // The inputs leave some functions' domains: log (−0.5) and acosh (0.3) give NaN, log (0) gives
    // −infinity, and atanh (7) gives NaN. These results test the NaN and infinity paths of
    // expectSameFloat.
    const float inputs[] = { -2.5f, -0.5f, 0.0f, 0.3f, 0.75f, 1.5f, 7.0f };
    for (auto& c : cases)
        for (float x : inputs)
        {
            // The trace names the function and input of a failing check, for example "sqrt
            // (−2.500000)".
            SCOPED_TRACE (std::string (c.name) + " (" + std::to_string (x) + ")");
            expectSameFloat (c.ours (x), c.standard (x));
        }
}

// Signal kinds such as Frequency get the signal overload, while plain float, double and int
// arguments keep their own type. So sqrt (4.0) stays double and sqr (3) stays int.
TEST (Maths, UnaryFunctionsTakeEverySignalKindAndLeaveNumbersToTheStandardLibrary)
{
    const Frequency f = 4;
    static_assert (std::is_same_v<decltype (sqrt (f)), signal>);
    static_assert (std::is_same_v<decltype (sqrt (4.0f)), float>);
    static_assert (std::is_same_v<decltype (sqrt (4.0)), double>);
    static_assert (std::is_same_v<decltype (sqr (3)), int>);
    EXPECT_EQ (sqrt (f).value, 2.0f);
    EXPECT_EQ (abs (-3), 3);
    EXPECT_EQ (cube (2.0), 8.0);
}

// Each binary function is tried with a signal first, a signal second, and signals in both places,
// against one standard result.
TEST (Maths, BinaryFunctionsTakeSignalsAndNumbersInEitherPosition)
{
    struct Case
    {
        const char* name;
        std::function<signal (signal, float)> signalNumber;
        std::function<signal (float, signal)> numberSignal;
        std::function<signal (signal, signal)> signalSignal;
        std::function<float (float, float)> standard;
    };
    const Case cases[] = {
        { "min", [] (signal a, float b) { return min (a, b); }, [] (float a, signal b) { return min (a, b); },
          [] (signal a, signal b) { return min (a, b); }, [] (float a, float b) { return std::fmin (a, b); } },
        { "max", [] (signal a, float b) { return max (a, b); }, [] (float a, signal b) { return max (a, b); },
          [] (signal a, signal b) { return max (a, b); }, [] (float a, float b) { return std::fmax (a, b); } },
        { "pow", [] (signal a, float b) { return pow (a, b); }, [] (float a, signal b) { return pow (a, b); },
          [] (signal a, signal b) { return pow (a, b); }, [] (float a, float b) { return std::pow (a, b); } },
        { "atan2", [] (signal a, float b) { return atan2 (a, b); }, [] (float a, signal b) { return atan2 (a, b); },
          [] (signal a, signal b) { return atan2 (a, b); }, [] (float a, float b) { return std::atan2 (a, b); } },
        { "hypot", [] (signal a, float b) { return hypot (a, b); }, [] (float a, signal b) { return hypot (a, b); },
          [] (signal a, signal b) { return hypot (a, b); }, [] (float a, float b) { return std::hypot (a, b); } },
        { "fmod", [] (signal a, float b) { return fmod (a, b); }, [] (float a, signal b) { return fmod (a, b); },
          [] (signal a, signal b) { return fmod (a, b); }, [] (float a, float b) { return std::fmod (a, b); } },
        { "remainder", [] (signal a, float b) { return remainder (a, b); },
          [] (float a, signal b) { return remainder (a, b); }, [] (signal a, signal b) { return remainder (a, b); },
          [] (float a, float b) { return std::remainder (a, b); } },
        { "copysign", [] (signal a, float b) { return copysign (a, b); },
          [] (float a, signal b) { return copysign (a, b); }, [] (signal a, signal b) { return copysign (a, b); },
          [] (float a, float b) { return std::copysign (a, b); } },
        { "fdim", [] (signal a, float b) { return fdim (a, b); }, [] (float a, signal b) { return fdim (a, b); },
          [] (signal a, signal b) { return fdim (a, b); }, [] (float a, float b) { return std::fdim (a, b); } },
        { "mod", [] (signal a, float b) { return mod (a, b); }, [] (float a, signal b) { return mod (a, b); },
          [] (signal a, signal b) { return mod (a, b); }, [] (float a, float b) { return std::fmod (a, b); } },
    };
    // The inputs give negative dividends and divisors as well as fractional exponents. fmod (−3.5,
    // 2) = −1.5, because the result keeps the dividend's sign. remainder (3.5, 2) = −0.5, because
    // 1.75 rounds to 2 and 3.5 − 4 = −0.5.
    const std::pair<float, float> inputs[] = { { 3.5f, 2 }, { -3.5f, 2 }, { 0.5f, -1.25f }, { 2, 0.5f }, { -1, -1 } };
    for (auto& c : cases)
        for (auto [a, b] : inputs)
        {
            SCOPED_TRACE (std::string (c.name) + " (" + std::to_string (a) + ", " + std::to_string (b) + ")");
            // One expected value is computed per input and checked against all three forms.
            const float expected = c.standard (a, b);
            expectSameFloat (c.signalNumber (a, b), expected);
            expectSameFloat (c.numberSignal (a, b), expected);
            expectSameFloat (c.signalSignal (a, b), expected);
        }
}

// With two plain numbers, min and max return the common type of their arguments: int with double
// gives double, and float with int gives float. A signal on either side makes the result a signal.
TEST (Maths, MinAndMaxOfTwoNumberTypesPromoteToTheirCommonType)
{
    static_assert (std::is_same_v<decltype (min (1, 2.5)), double>);
    static_assert (std::is_same_v<decltype (max (1.5f, 2)), float>);
    static_assert (std::is_same_v<decltype (min (signal (1), 2.5)), signal>);
    EXPECT_EQ (min (1, 2.5), 1.0);
    EXPECT_EQ (max (1, 2.5), 2.5);
    EXPECT_EQ (min (-1, 2u), 2u) << "the common type of int and unsigned is unsigned";
}

// A one-argument call returns a stage that takes its missing first operand from the left of >>. So
// x >> pow (2) is 0.75² = 0.5625, and x >> hypot (1) is √(0.5625 + 1) = 1.25.
TEST (Maths, OneArgumentFormsAreFlowStagesTakingTheLeftOperand)
{
    const signal x = 0.75f;
    struct Case
    {
        const char* name;
        signal result;
        float expected;
    };
    const Case cases[] = {
        { "min", x >> min (0.5), 0.5f },
        { "max", x >> max (1), 1.0f },
        { "pow", x >> pow (2), 0.5625f },
        { "fmod", x >> fmod (0.5f), 0.25f },
        { "mod", x >> mod (0.5f), 0.25f },
        { "atan2", x >> atan2 (1), std::atan2 (0.75f, 1.0f) },
        { "hypot", x >> hypot (signal (1)), 1.25f },
        { "clamp", x >> clamp (-0.5, 0.5), 0.5f },
        { "clip", -x >> clip (-0.5, 0.5), -0.5f },
        { "clamp inside", x >> clamp (0, 1), 0.75f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A tolerance of a few units in the last place is used here, because results such as atan2
        // and hypot need not match bit for bit.
        EXPECT_FLOAT_EQ (c.result.value, c.expected);
    }

    signal out;
    // Stages chain left to right and can include a bare function such as tanh: min gives 0.5, tanh
    // gives about 0.462, and the clamp limits it to 0.25, which is then stored in out.
    x >> min (0.5) >> tanh >> clamp (0, 0.25) >> out;
    EXPECT_EQ (out.value, 0.25f);
}

// Every mix of signal and number arguments is checked against the plain-number clamp and against
// clip.
TEST (Maths, ClampLimitsSignalsAndNumbers)
{
    struct Case
    {
        float x, low, high, expected;
    };
    // In the last case low is above high. The result is −1: raising 0 to at least 1 gives 1, and
    // limiting that to at most −1 gives −1.
    const Case cases[] = { { 2, -1, 1, 1 }, { -2, -1, 1, -1 }, { 0.5f, -1, 1, 0.5f }, { 0, 1, -1, -1 } };
    for (auto& c : cases)
    {
        EXPECT_EQ (clamp (signal (c.x), c.low, c.high).value, c.expected);
        EXPECT_EQ (clamp (c.x, signal (c.low), c.high).value, c.expected);
        EXPECT_EQ (clip (c.x, c.low, signal (c.high)).value, c.expected);
        EXPECT_EQ (clamp (c.x, c.low, c.high), c.expected);
    }
    // Plain-number clamp, like min and max, returns the common type, here double.
    static_assert (std::is_same_v<decltype (clamp (1, 0, 2.0)), double>);
}

// A generator in a stage expression runs its process once. out goes from 0 to 1, which max (0.5)
// leaves at 1.
TEST (Maths, ObjectsInAStageProcessOnce)
{
    struct Ramp final : Generator
    {
        int processed = 0;

    protected:
        void process() override
        {
            out += 1;
            ++processed;
        }
    } ramp;
    const signal r = ramp >> max (0.5);
    EXPECT_EQ (r.value, 1.0f);
    EXPECT_EQ (ramp.processed, 1);
}
} // namespace
