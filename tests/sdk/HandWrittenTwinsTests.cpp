// The library-against-hand comparisons (pairs/, HandPairsBenchmark.cpp) are only fair when
// each hand-written side computes what its library side computes. This plays every
// registered pair over the same noise and requires the same samples, within the rounding of
// one conversion where a twin converts a different but equal expression. The comparison
// program checks the same again in its clang++-14 builds before it times anything.
#include "pairs/HandPairs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
TEST (HandWrittenTwins, ComputeTheSameSamplesAsTheLibraryFormsTheyAreTimedAgainst)
{
    const auto& pairs = HandPairs::registered();
    ASSERT_GE (pairs.size(), 22u) << "the pair files of tests/sdk/pairs are not linked in";

    for (const auto& pair : pairs)
    {
        const auto comparison = HandPairs::compare (pair);
        EXPECT_LE (comparison.largestDifference, pair.tolerance) << pair.name;
        EXPECT_GT (comparison.libraryPeak, 0.01f) << pair.name << " is silent: equal silence proves nothing";
        std::printf ("[ twins ] %-30s largest difference %.3g\n", pair.name.c_str(),
                     (double) comparison.largestDifference);
    }
}
} // namespace
