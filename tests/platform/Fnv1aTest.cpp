#include "platform/Fnv1a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (Fnv1a, MatchesThePublishedVectorsAndContinuesOverPieces)
{
    // From the FNV reference test suite (FNV-1a, 64 bits).
    EXPECT_EQ (Platform::fnv1a64 ("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ (Platform::fnv1a64 ("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (Platform::fnv1a64 ("foobar", 6), 0x85944171f73967e8ull);

    // Bytes read in pieces hash as the whole; another start gives other values.
    const auto firstHalf = Platform::fnv1a64 ("foo", 3);
    EXPECT_EQ (Platform::fnv1a64 ("bar", 3, firstHalf), 0x85944171f73967e8ull);
    EXPECT_NE (Platform::fnv1a64 ("foobar", 6, 0x14650fb0739d0383ull), 0x85944171f73967e8ull);
}
