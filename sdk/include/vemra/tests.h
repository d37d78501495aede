// Accuracy and timing checks of the library's fast functions, for a sound to run while its
// author weighs a fast form against the standard one: compare two functions over random
// inputs from a chosen range, find the finest tolerance at which they agree, time them,
// and print the outcome into the sound's console. The library itself never calls these.
//
//     vemra::test::test ("fast_mod1", fast_mod1, [] (float x) { return x - std::floor (x); },
//                        vemra::test::upTo1000, 6);
//     vemra::test::run();
#pragma once

#include "../vemra.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace vemra
{
// The fast forms of the library's functions live here as they are added.
namespace optimised
{} // namespace optimised

namespace test
{
using namespace vemra::optimised;

/** Where random inputs are drawn from. */
struct Range
{
    enum Kind
    {
        All,         // any finite float
        Positive,    // any finite float above 0
        UpTo1000,    // -1,000 to 1,000
        UpTo100000,  // -100,000 to 100,000
        UpTo1000000, // -1,000,000 to 1,000,000
        Radians,     // -2 pi to 2 pi
        One,         // -1 to 1
        Single       // only `value`
    };

    Kind kind;
    float value = 0.0f;
};

inline constexpr Range all { Range::All };
inline constexpr Range positive { Range::Positive };
inline constexpr Range upTo1000 { Range::UpTo1000 };
inline constexpr Range upTo100000 { Range::UpTo100000 };
inline constexpr Range upTo1000000 { Range::UpTo1000000 };
inline constexpr Range radians { Range::Radians };
inline constexpr Range one { Range::One };

/** A range of the one value v. */
constexpr Range single (float v) { return { Range::Single, v }; }

/** Tolerance levels: level n allows a difference of 10^-n (n from 0 to 19), relative to the
    expected value's size when that is above 1. */
constexpr int finestLevel = 19;

inline double allowedDifference (int level) { return std::pow (10.0, -level); }

/** The number of random inputs each comparison and timing uses. */
constexpr int inputCount = 1000;

/** inputCount inputs from the range, the same ones on every call with the same seed. */
inline std::vector<float> inputs (const Range& range, std::uint32_t seed = 1)
{
    std::mt19937 generator (seed);
    std::vector<float> values;
    values.reserve (inputCount);

    auto uniform = [&generator] (float low, float high) {
        return std::uniform_real_distribution<float> (low, high) (generator);
    };

    while (values.size() < size_t (inputCount))
    {
        float x = 0.0f;
        switch (range.kind)
        {
            case Range::All:
            case Range::Positive:
            {
                std::uint32_t bits = generator();
                if (range.kind == Range::Positive)
                    bits &= 0x7fffffffu;
                std::memcpy (&x, &bits, sizeof (x));
                if (! std::isfinite (x) || (range.kind == Range::Positive && x == 0.0f))
                    continue;
                break;
            }
            case Range::UpTo1000: x = uniform (-1000.0f, 1000.0f); break;
            case Range::UpTo100000: x = uniform (-100000.0f, 100000.0f); break;
            case Range::UpTo1000000: x = uniform (-1000000.0f, 1000000.0f); break;
            case Range::Radians: x = uniform (-2.0f * 3.14159265f, 2.0f * 3.14159265f); break;
            case Range::One: x = uniform (-1.0f, 1.0f); break;
            case Range::Single: x = range.value; break;
        }

        values.push_back (x);
    }

    return values;
}

/** True when a and b agree at the tolerance level; equal infinities and two NaNs agree. */
inline bool agree (double a, double b, int level)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);

    if (std::isinf (a) || std::isinf (b))
        return a == b;

    return std::abs (a - b) <= allowedDifference (level) * std::max (1.0, std::abs (b));
}

/** Calls f and expected on the range's random inputs; the first input where they disagree
    at the level, or nothing when they agree on all. */
template <typename F, typename G>
std::optional<float> compare (F&& f, G&& expected, const Range& range, int level)
{
    for (const float x : inputs (range))
        if (! agree (double (f (x)), double (expected (x)), level))
            return x;

    return std::nullopt;
}

/** The finest level (0 to 19) at which f and expected agree on the range; -1 when they do
    not agree even at level 0. */
template <typename F, typename G>
int tolerance (F&& f, G&& expected, const Range& range)
{
    int finest = -1;
    for (int level = 0; level <= finestLevel; ++level)
    {
        if (compare (f, expected, range, level).has_value())
            break;

        finest = level;
    }

    return finest;
}

/** Checks that f agrees with expected at the level over the range; on failure prints
    "vemra: " and the name, the achieved and the expected level, and the first failing
    input. Returns whether it passed. */
template <typename F, typename G>
bool test (const char* name, F&& f, G&& expected, const Range& range, int level)
{
    const auto failing = compare (f, expected, range, level);
    if (! failing.has_value())
        return true;

    const int achieved = tolerance (f, expected, range);
    debug.print ("vemra: %s is accurate to 1e-%d, expected 1e-%d (first miss at x = %.9g)\n", name, achieved, level,
                 double (*failing));
    return false;
}

/** Milliseconds that inputCount calls of f take over the range's inputs. */
template <typename F>
double profile (F&& f, const Range& range = upTo1000)
{
    const auto values = inputs (range);
    volatile float sink = 0.0f;

    const auto start = std::chrono::steady_clock::now();
    for (const float x : values)
        sink = float (f (x));
    const auto end = std::chrono::steady_clock::now();

    (void) sink;
    return std::chrono::duration<double, std::milli> (end - start).count();
}

/** True when a value of type T made from each random float gives the float back bit for bit. */
template <typename T>
bool holdsFloatsExactly (const char* name)
{
    for (const float x : inputs (all, 7))
    {
        const T held = x;
        const float back = held;
        if (std::memcmp (&back, &x, sizeof (x)) != 0)
        {
            debug.print ("vemra: %s changed %.9g into %.9g\n", name, double (x), double (back));
            return false;
        }
    }

    return true;
}

/** The library's own checks: signals and params hold any float exactly, and the fast
    modulo helpers' timings beside the standard remainder functions'. Prints each result. */
inline bool run()
{
    bool passed = true;

    for (const auto& [name, holds] : { std::pair { "signal", holdsFloatsExactly<signal> ("signal") },
                                       std::pair { "param", holdsFloatsExactly<param> ("param") } })
    {
        debug.print ("%s holds %d random floats exactly: %s\n", name, inputCount, holds ? "yes" : "no");
        passed = passed && holds;
    }

    constexpr float twoPi = 6.28318530717958647692f;
    const double timings[][2] = {
        { profile ([] (float x) { return fast_mod (x, 7.5f); }),
          profile ([] (float x) { return std::fmod (x, 7.5f); }) },
        { profile ([] (float x) { return fast_mod1 (x); }), profile ([] (float x) { return std::fmod (x, 1.0f); }) },
        { profile ([] (float x) { return fast_mod2pi (x); }), profile ([] (float x) { return std::fmod (x, twoPi); }) },
        { profile ([] (float x) { return fast_mod (x, 7.5f); }),
          profile ([] (float x) { return std::remainder (x, 7.5f); }) },
    };
    const char* names[][2] = { { "fast_mod(x, 7.5)", "fmod(x, 7.5)" },
                               { "fast_mod1(x)", "fmod(x, 1)" },
                               { "fast_mod2pi(x)", "fmod(x, 2 pi)" },
                               { "fast_mod(x, 7.5)", "remainder(x, 7.5)" } };

    for (size_t i = 0; i < std::size (timings); ++i)
        debug.print ("%-18s %8.4f ms per %d calls; %-18s %8.4f ms\n", names[i][0], timings[i][0], inputCount,
                     names[i][1], timings[i][1]);

    return passed;
}
} // namespace test
} // namespace vemra
