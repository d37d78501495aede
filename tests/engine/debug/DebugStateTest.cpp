// The debugger's shared block: creation, flags changed by two processes at once, and the
// readers that clamp what the harness wrote.
#include "engine/debug/DebugSharedMemory.h"
#include "platform/SharedEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Debug;

TEST (DebugState, ANewBlockIsAllZerosAndPrivateToTheUser)
{
    // Each test creates its own block, so the zero check below sees only what `create` left there.
    SharedMemory<State> block;
    ASSERT_TRUE (block.create());
    // `rfind` starting at position 0 matches only at the start, so this checks that the name
    // begins with the prefix.
    EXPECT_EQ (block.getName().rfind ("/VemraDebug.", 0), 0u) << block.getName();

    const auto* bytes = reinterpret_cast<const unsigned char*> (block.get());
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < sizeof (State); ++i)
        nonZero += bytes[i] != 0;
    EXPECT_EQ (nonZero, 0u);

    // The check below reads the object's file under /dev/shm, which only works where POSIX shared
    // memory is mounted there; the name already starts with a slash.
    struct stat info = {};
    ASSERT_EQ (::stat (("/dev/shm" + block.getName()).c_str(), &info), 0);
    // Only the owner may read and write the block.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // The block's exact size is fixed here, so any change to the layout of State fails this check.
    EXPECT_EQ ((std::size_t) info.st_size, (std::size_t) 11'631'112);
}

TEST (DebugState, TwoInstancesGetTwoBlocksAndATakenNameIsReported)
{
    SharedMemory<State> first, second;
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (second.create());
    EXPECT_NE (first.getName(), second.getName());

    // A third object given the first one's name must not take over the existing block: `create`
    // fails and prints the errno (EEXIST).
    SharedMemory<State> clash (first.getName());
    testing::internal::CaptureStdout();
    EXPECT_FALSE (clash.create());
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "Could not create file mapping object (" + std::to_string (EEXIST) + ").\n");
}

TEST (DebugState, FlagsChangedByTwoProcessesAtOnceLoseNoBit)
{
    SharedMemory<State> block;
    ASSERT_TRUE (block.create());
    auto& state = *block.get();
    // A million rounds per process makes it very likely that the two loops overlap many times.
    constexpr int rounds = 1'000'000;

    // Each process sets and clears its own sixteen bits as fast as it can and checks after
    // every change that its bit is as it left it: a read-modify-write that is not atomic
    // would let one process write back a word that undoes the other's change.
    auto hammer = [] (State& shared, int firstBit) {
        int lost = 0;
        for (int i = 0; i < rounds; ++i)
        {
            // Each process cycles through its own sixteen bits; with firstBit 16, round 17 uses
            // bit 17 and round 32 goes back to bit 16.
            const auto bit = 1u << (firstBit + i % 16);
            shared.setFlags (bit);
            lost += (shared.loadFlags() & bit) == 0;
            shared.clearFlags (bit);
            lost += (shared.loadFlags() & bit) != 0;
        }
        // Each process finally sets all sixteen of its bits, so if no update was lost the word
        // ends as 0xFFFFFFFF (checked at the end).
        shared.setFlags (0xFFFFu << firstBit);
        return lost;
    };

    const auto name = block.getName();
    // Flushing before fork keeps stdio text buffered in the parent from being written out a second
    // time by the child.
    std::fflush (nullptr);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::alarm (60);
        SharedMemory<State> other (name);
        // Exit codes 100 and 101 mark setup failures; the lost-bit count is capped at 99 so the
        // two never mix.
        if (! other.open())
            ::_exit (100);

        // Start together with the parent, so that the two loops overlap.
        Platform::SharedEvent start (other.get()->reserved);
        start.publish (1);
        if (! start.waitUntilEquals (2, std::chrono::steady_clock::now() + std::chrono::seconds (20)))
            ::_exit (101);

        ::_exit (std::min (hammer (*other.get(), 16), 99));
    }

    Platform::SharedEvent start (state.reserved);
    EXPECT_TRUE (start.waitUntilEquals (1, std::chrono::steady_clock::now() + std::chrono::seconds (20)));
    start.publish (2);
    const int lostHere = hammer (state, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "bits lost in the other process";
    EXPECT_EQ (lostHere, 0);
    EXPECT_EQ (state.loadFlags(), 0xFFFFFFFFu);
}

TEST (DebugState, ReadersClampWhatTheHarnessWrote)
{
    SharedMemory<State> block;
    ASSERT_TRUE (block.create());
    auto& state = *block.get();

    // Indices out of range in either direction fall back to slot 0.
    state.currentProcessAudio = 7;
    state.currentDebugAudio = -1;
    state.debugAudio[0].frames = 1'000'000;
    state.textLength = ~0ull;
    EXPECT_EQ (state.getProcessAudioIndex(), 0);
    EXPECT_EQ (state.getDebugAudioIndex(), 0);

    const float* samples = nullptr;
    // 1,000,000 frames is clamped to maxFrames, and a negative count (below) is clamped to 0.
    EXPECT_EQ (state.getDebugAudio (samples), maxFrames);
    EXPECT_EQ (samples, state.debugAudio[0].samples);
    state.debugAudio[0].frames = -5;
    EXPECT_EQ (state.getDebugAudio (samples), 0);

    // A text length of all ones is clamped to the capacity.
    EXPECT_EQ (state.getText().size(), textCapacity);

    state.currentDebugAudio = 1;
    state.debugAudio[1].frames = 64;
    EXPECT_EQ (state.getDebugAudio (samples), 64);
    EXPECT_EQ (samples, state.debugAudio[1].samples);
}

TEST (DebugState, TheConsoleIsCopiedWithItsLengthClampedAndTheTextTerminated)
{
    SharedMemory<State> block;
    ASSERT_TRUE (block.create());
    auto& state = *block.get();
    constexpr std::size_t lengthAt = 16'388;

    auto setLength = [&] (std::int32_t length) { std::memcpy (state.console + lengthAt, &length, 4); };
    auto lengthOf = [&] (const std::vector<unsigned char>& console) {
        std::int32_t length = 0;
        std::memcpy (&length, console.data() + lengthAt, 4);
        return length;
    };

    // 16,385 'x' bytes, one more than the largest length kept, so the terminator test has an 'x'
    // to overwrite.
    std::memset (state.console, 'x', 16'385);
    // The 0xAB fill shows any byte that copyConsole did not write.
    std::vector<unsigned char> copy (consoleBytes, 0xAB);

    struct Case
    {
        std::int32_t written, kept;
    };
    for (const auto& [written, kept] : { Case { 5, 5 }, Case { 1'000'000, 16'384 }, Case { -3, 0 } })
    {
        SCOPED_TRACE (written);
        setLength (written);
        EXPECT_EQ (state.consoleHasText(), kept > 0);
        ASSERT_TRUE (state.copyConsole (copy.data(), copy.size()));
        EXPECT_EQ (lengthOf (copy), kept);
        // The byte just after the kept text must be 0, even where the source holds an 'x'.
        EXPECT_EQ (copy[(std::size_t) kept], 0);
        EXPECT_EQ (std::string ((const char*) copy.data()), std::string ((std::size_t) kept, 'x'));
    }

    // A destination one byte short of consoleBytes is refused.
    EXPECT_FALSE (state.copyConsole (copy.data(), copy.size() - 1));
}

TEST (DebugState, TheGraphIsCopiedAsBytesKeepingThisProcesssTablePointersAndClampedCounts)
{
    SharedMemory<State> block;
    ASSERT_TRUE (block.create());
    auto& state = *block.get();

    constexpr std::size_t firstSeries = 48, seriesBytes = 705'656, pointCount = 16, points = 24, dirty = 2'822'672;
    auto word = [] (std::uint8_t* at, std::uint32_t value) { std::memcpy (at, &value, 4); };
    auto readWord = [] (const std::uint8_t* at) {
        std::uint32_t value;
        std::memcpy (&value, at, 4);
        return value;
    };

    EXPECT_FALSE (state.graphIsActive());
    EXPECT_FALSE (state.graphIsDirty());

    // The harness's graph: its own table pointers, a series count of 9, series 0 with two
    // points, series 1 claiming more points than a series holds, and a bool that is not.
    std::memset (state.graph, 0xEE, 8);
    word (state.graph + 40, 9);
    for (std::size_t s = 0; s < 4; ++s)
        std::memset (state.graph + firstSeries + s * seriesBytes, 0xEE, 8);
    word (state.graph + firstSeries + pointCount, 2);
    const double twoPoints[4] = { 0.0, 1.5, 1.0, -2.5 };
    std::memcpy (state.graph + firstSeries + points, twoPoints, sizeof (twoPoints));
    word (state.graph + firstSeries + seriesBytes + pointCount, 4'000'000'000u);
    state.graph[dirty] = 0x42;
    EXPECT_TRUE (state.graphIsActive());
    EXPECT_TRUE (state.graphIsDirty());

    // The 0x11 fill stands for this process's own table pointers, which copyGraph must leave in
    // place.
    std::vector<std::uint8_t> graph (graphBytes, 0x11);
    ASSERT_TRUE (state.copyGraph (graph.data(), graph.size()));

    EXPECT_EQ (graph[0], 0x11) << "the graph's own table pointer was overwritten";
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ (graph[firstSeries + s * seriesBytes], 0x11) << "series " << s;

    // A series count of 9 comes out as 4, and a point count of four billion comes out as 44,101.
    EXPECT_EQ (readWord (graph.data() + 40), 4u);
    EXPECT_EQ (readWord (graph.data() + firstSeries + pointCount), 2u);
    EXPECT_EQ (std::memcmp (graph.data() + firstSeries + points, twoPoints, sizeof (twoPoints)), 0);
    EXPECT_EQ (readWord (graph.data() + firstSeries + seriesBytes + pointCount), 44'101u);
    // Any nonzero dirty byte is copied as 1.
    EXPECT_EQ (graph[dirty], 1);

    // A destination whose size is not graphBytes is refused.
    EXPECT_FALSE (state.copyGraph (graph.data(), graph.size() + 1));
}
} // namespace
