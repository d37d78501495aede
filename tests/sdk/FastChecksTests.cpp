// The fast-function checks run inside a built sound and print into its console; in this
// program, they judge functions whose accuracy is known.
#include "FixtureBuilds.h"

#include <vemra.h>
#include <vemra/tests.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

namespace
{
using testing::HasSubstr;
using testing::StartsWith;

TEST (FastChecks, RunInABuiltSoundPrintsTheExactnessChecksAndTheModuloTimings)
{
    // Builds the FastChecks fixture with warnings as errors; an empty path means the build failed.
    const auto library = SdkTests::fixtureLibrary ({ "FastChecks", { "-Werror" }, {} });
    ASSERT_FALSE (library.empty());
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // library's symbols out of the global scope.
    void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    using Run = int (*) (char*, int);
    using Sine = int (*) (int, char*, int);
    const auto run = reinterpret_cast<Run> (dlsym (handle, "fastChecksRun"));
    const auto sine = reinterpret_cast<Sine> (dlsym (handle, "fastChecksSine"));
    ASSERT_TRUE (run != nullptr && sine != nullptr);

    // Zero-filled, so c.c_str() below stops where the printed text ends.
    std::string text (20000, '\0');
    EXPECT_EQ (run (text.data(), int (text.size())), 1);
    const std::string printed = text.c_str();
    EXPECT_THAT (printed, HasSubstr ("signal holds 1000 random floats exactly: yes\n"));
    EXPECT_THAT (printed, HasSubstr ("param holds 1000 random floats exactly: yes\n"));
    for (const char* line : { "fast_mod(x, 7.5)", "fast_mod1(x)", "fast_mod2pi(x)", "remainder(x, 7.5)" })
        EXPECT_THAT (printed, HasSubstr (line));
    EXPECT_THAT (printed, HasSubstr (" ms per 1000 calls; "));

    // The rough sine is good to 1e-3 on radians: a check at 1e-3 prints nothing, at 1e-5 it
    // prints a failure that states both levels.
    std::string quiet (2000, '\0'), loud (2000, '\0');
    // The first argument is the decimal level the sine is checked at; the quiet run returns 3 and
    // prints nothing.
    EXPECT_EQ (sine (3, quiet.data(), int (quiet.size())), 3);
    EXPECT_STREQ (quiet.c_str(), "");
    sine (5, loud.data(), int (loud.size()));
    EXPECT_THAT (std::string (loud.c_str()), StartsWith ("vemra: roughSine is accurate to 1e-3, expected 1e-5"));

    // Closed only after every call through run and sine has returned.
    dlclose (handle);
}

TEST (FastChecks, ToleranceFindsTheFinestAgreeingLevelAndCompareTheFirstMiss)
{
    namespace test = vemra::test;
    // The reference each case is judged against: the identity.
    auto exact = [] (float x) { return x; };
    struct Case
    {
        const char* name;
        float (*f) (float);
        test::Range range;
        int expected;
    } const cases[] = {
        { "identical", [] (float x) { return x; }, test::all, test::finestLevel },
        { "off by 1e-4", [] (float x) { return x + 1e-4f; }, test::one, 3 },
        { "relative 1e-6 on large values", [] (float x) { return x * (1.0f + 1e-6f); }, test::upTo1000000, 5 },
        { "off by 2 everywhere", [] (float x) { return x + 2.0f; }, test::one, -1 },
        { "wrong only at 0.5", [] (float x) { return x == 0.5f ? 9.0f : x; }, test::single (0.5f), -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (test::tolerance (c.f, exact, c.range), c.expected) << c.name;

    // Inputs above 900 are made 0, so the first miss at level 6 lies above 900.
    const auto miss = test::compare ([] (float x) { return x > 900.0f ? 0.0f : x; }, exact, test::upTo1000, 6);
    ASSERT_TRUE (miss.has_value());
    EXPECT_GT (*miss, 900.0f);
    // With no disagreement, compare returns no value.
    EXPECT_FALSE (test::compare (exact, exact, test::positive, test::finestLevel).has_value());

    // Every input of the positive range is above 0 and finite, and every input of the radians
    // range lies within ±6.2832.
    for (const float x : test::inputs (test::positive))
        ASSERT_TRUE (x > 0.0f && std::isfinite (x)) << x;
    for (const float x : test::inputs (test::radians))
        ASSERT_LE (std::abs (x), 6.2832f) << x;
}
} // namespace
