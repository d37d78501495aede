// The records a mini-plugin hands the plug-in by address (graph, console, debug audio) keep
// their byte layout: values written through the types are found at the documented offsets,
// read back with plain byte copies as another module or process sees them.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
// Copies raw bytes instead of dereferencing a cast pointer. This avoids alignment and aliasing
// assumptions and reads the record as a foreign reader would.
template <class T>
T readAt (const void* record, std::size_t offset)
{
    T value;
    std::memcpy (&value, static_cast<const unsigned char*> (record) + offset, sizeof (value));
    return value;
}

TEST (DebugRecordLayout, GraphFieldsSitAtTheirFixedOffsets)
{
    EXPECT_EQ (sizeof (vemra::Graph), 2822680u);
    EXPECT_EQ (sizeof (vemra::Graph::Series), 705656u);

    auto graph = std::make_unique<vemra::Graph>();
    graph->axes = { { -1.5, 2.5 }, { -3.5, 4.5 } };
    graph->data.count = 3;
    graph->dirty = true;

    // Each series is 8 leading bytes, in at 8, count at 16, then 44,101 points of 16 bytes from
    // offset 24 (705,616 bytes), then function at 705,640 and hash at 705,648, ending at 705,656.
    const std::size_t seriesSize = 705656;
    for (int s = 0; s < 4; ++s)
    {
        auto& series = graph->data.items[s];
        series.in = 0.25f * (float) (s + 1);
        series.count = 100u + (std::uint32_t) s;
        series.items[0] = { 10.0 + s, 20.0 + s };
        // Index 44,100 is the last of the 44,101 points.
        series.items[44100] = { 30.0 + s, 40.0 + s };
        series.function = reinterpret_cast<const void*> (std::uintptr_t (0x1000 + s));
        series.hash = 0xABCDEF00u + (std::uint64_t) s;
    }

    const void* record = graph.get();
    EXPECT_EQ (readAt<double> (record, 8), -1.5);
    EXPECT_EQ (readAt<double> (record, 16), 2.5);
    EXPECT_EQ (readAt<double> (record, 24), -3.5);
    EXPECT_EQ (readAt<double> (record, 32), 4.5);
    EXPECT_EQ (readAt<std::uint32_t> (record, 40), 3u);
    // 2,822,672 is 48 + 4 × 705,656, the byte just past the fourth series. Seven padding bytes
    // bring the size to 2,822,680.
    EXPECT_EQ (readAt<std::uint8_t> (record, 2822672), 1u);

    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE (s);
        // The series array starts at 48, after the axes at 8 to 40 and the count at 40.
        const std::size_t base = 48 + (std::size_t) s * seriesSize;
        EXPECT_EQ (readAt<float> (record, base + 8), 0.25f * (float) (s + 1));
        EXPECT_EQ (readAt<std::uint32_t> (record, base + 16), 100u + (std::uint32_t) s);
        EXPECT_EQ (readAt<double> (record, base + 24), 10.0 + s);
        EXPECT_EQ (readAt<double> (record, base + 32), 20.0 + s);
        // Point i sits 16 × i bytes past the first point, x first, then y.
        EXPECT_EQ (readAt<double> (record, base + 24 + 44100 * 16), 30.0 + s);
        EXPECT_EQ (readAt<double> (record, base + 32 + 44100 * 16), 40.0 + s);
        EXPECT_EQ (readAt<std::uintptr_t> (record, base + 705640), std::uintptr_t (0x1000 + s));
        EXPECT_EQ (readAt<std::uint64_t> (record, base + 705648), 0xABCDEF00u + (std::uint64_t) s);
    }
}

TEST (DebugRecordLayout, ANewGraphIsEmptyWithZeroAxesAndNotDirty)
{
    auto graph = std::make_unique<vemra::Graph>();
    const void* record = graph.get();

    // Reads 8-byte words at 8, 16, 24 and 32 (the four axis bounds) and at 40, which covers the
    // series count and the four bytes after it.
    for (std::size_t offset = 8; offset < 48; offset += 8)
        EXPECT_EQ (readAt<std::uint64_t> (record, offset), 0u) << offset;
    for (int s = 0; s < 4; ++s)
    {
        const std::size_t base = 48 + (std::size_t) s * 705656;
        EXPECT_EQ (readAt<std::uint32_t> (record, base + 16), 0u);
        EXPECT_EQ (readAt<std::uintptr_t> (record, base + 705640), 0u);
        EXPECT_EQ (readAt<std::uint64_t> (record, base + 705648), 0u);
    }
    EXPECT_EQ (readAt<std::uint8_t> (record, 2822672), 0u);
    EXPECT_FALSE (graph->isActive());
}

TEST (DebugRecordLayout, ConsoleIsTextThenPaddingThenLength)
{
    // 16,384 characters plus a terminator take 16,385 bytes. Padding to 16,388 aligns the int32
    // length, which gives 16,392 in all.
    EXPECT_EQ (sizeof (vemra::Console), 16392u);
    EXPECT_TRUE (std::is_standard_layout_v<vemra::Console>);

    auto console = std::make_unique<vemra::Console>();
    *console = "hello";
    const void* record = console.get();
    // Six bytes, so the terminator after "hello" is checked too.
    EXPECT_EQ (std::memcmp (record, "hello", 6), 0);
    EXPECT_EQ (readAt<std::int32_t> (record, 16388), 5);
    EXPECT_EQ (readAt<char> (record, 16384), 0) << "the text field holds 16,384 characters and a terminator";
}

TEST (DebugRecordLayout, DebugAudioIsSixteenThousandThreeHundredAndEightyFourFloats)
{
    EXPECT_EQ (vemra::Debug::bufferSize, 16384);

    vemra::internal::DebugOutput<true>::Buffer buffer;
    EXPECT_TRUE (buffer.samples.owned);
    EXPECT_EQ (buffer.samples.size, 16384);
    // A mask of 16,383 is size − 1, which needs a power-of-two size: indices wrap with a bitwise
    // and.
    EXPECT_EQ (buffer.samples.mask, 16383u) << "exactly 16,384 floats are allocated";
}

TEST (DebugRecordLayout, PerThreadHandlesRegisterNoDestructors)
{
    // Trivially destructible types register no thread-exit destructor, which is what lets the
    // unload test find the module gone.
    EXPECT_TRUE (std::is_trivially_destructible_v<vemra::internal::PerThread<vemra::Graph>>);
    EXPECT_TRUE (std::is_trivially_destructible_v<decltype (vemra::Console::last)>);
}
} // namespace
