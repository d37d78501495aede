// Reading a graph record that another module or process wrote: everything is copied field by
// field, table pointers are never touched, and counts and the flag byte are taken as bytes
// and clamped, so a damaged record cannot make the reader overrun or misbehave.
#include <vemra.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vemra::ForeignGraph;
using Layout = vemra::internal::GraphLayout;

// Plotted into the source graph, so the copy's function field has a known pointer to match.
float square (float x) { return x * x; }

// Uses memcpy, so a value can be placed at any byte offset of a raw record whatever its alignment.
template <class T>
void writeAt (void* record, std::size_t offset, T value)
{
    std::memcpy (static_cast<unsigned char*> (record) + offset, &value, sizeof (value));
}

// Byte offset of series s: the series base plus s whole series records, for example Layout::series
// + 2 * Layout::seriesSize for s = 2.
std::size_t seriesAt (int s) { return Layout::series + (std::size_t) s * Layout::seriesSize; }

TEST (ForeignGraph, CopiesEveryFieldOfAGraph)
{
    auto source = std::make_unique<vemra::Graph>();
    (*source) (0, 4, -2, 2);
    source->plot (square);
    (*source)[2] += { { 1, 2 }, { 3, 4 } };
    (*source)[2] << 0.5f;

    auto copy = std::make_unique<vemra::Graph>();
    ForeignGraph (source.get()).copyTo (*copy);

    EXPECT_EQ (copy->getAxes().x.max, 4.0);
    EXPECT_EQ (copy->getAxes().y.min, -2.0);
    EXPECT_EQ (copy->data.count, 1u);
    EXPECT_TRUE (copy->isDirty());
    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE (s);
        const auto& a = source->data.items[s];
        const auto& b = copy->data.items[s];
        ASSERT_EQ (b.count, a.count);
        EXPECT_EQ (std::memcmp (b.items, a.items, a.count * sizeof (vemra::Point)), 0);
        EXPECT_EQ (b.function, a.function);
        EXPECT_EQ (b.hash, a.hash);
        EXPECT_EQ (b.in.value, a.in.value);
    }

    (*copy)[3] += 1.0;
    EXPECT_EQ (copy->data.items[3].count, 1u) << "the copy is a working graph of this module";
}

TEST (ForeignGraph, ReadsARecordThatIsOnlyBytes)
{
    // As in shared memory written by another process: the table pointers are garbage.
    std::vector<unsigned char> record (Layout::size, 0xAB);
    writeAt<std::uint32_t> (record.data(), Layout::seriesCount, 2);
    writeAt<std::uint8_t> (record.data(), Layout::dirty, 0);
    for (int s = 0; s < 4; ++s)
        writeAt<std::uint32_t> (record.data(), seriesAt (s) + Layout::pointCount, s == 1 ? 3u : 0u);
    // Writes 42 where the reader takes the y of the third point of series 1, as the check on
    // items[2].y confirms.
    writeAt<double> (record.data(), seriesAt (1) + Layout::points + 2 * 16 + 8, 42.0);

    ForeignGraph foreign (record.data());
    EXPECT_TRUE (foreign.isActive());
    EXPECT_FALSE (foreign.isDirty());

    auto copy = std::make_unique<vemra::Graph>();
    foreign.copyTo (*copy);
    EXPECT_EQ (copy->data.count, 2u);
    EXPECT_EQ (copy->data.items[1].count, 3u);
    EXPECT_EQ (copy->data.items[1].items[2].y, 42.0);
    EXPECT_EQ (copy->data.items[0].count, 0u);

    // setDirty writes the flag byte back into the record, where the checks read it as 1 and then
    // as 0.
    foreign.setDirty (true);
    EXPECT_EQ (record[Layout::dirty], 1);
    foreign.setDirty (false);
    EXPECT_EQ (record[Layout::dirty], 0);
}

TEST (ForeignGraph, ClampsCountsAndFlagsOfADamagedRecord)
{
    std::vector<unsigned char> record (Layout::size, 0);
    // Every count here is far too large and the flag byte is neither 0 nor 1; the reader caps the
    // series count at 4 and each point count at 44101.
    writeAt<std::uint32_t> (record.data(), Layout::seriesCount, 0xFFFFFFFFu);
    writeAt<std::uint8_t> (record.data(), Layout::dirty, 0x7E);
    for (int s = 0; s < 4; ++s)
        writeAt<std::uint32_t> (record.data(), seriesAt (s) + Layout::pointCount, 0x80000000u + (std::uint32_t) s);

    ForeignGraph foreign (record.data());
    EXPECT_EQ (foreign.seriesCount(), 4);
    EXPECT_EQ (foreign.pointCount (3), 44101);
    EXPECT_TRUE (foreign.isDirty()) << "any non-zero flag byte reads as set";

    auto copy = std::make_unique<vemra::Graph>();
    foreign.copyTo (*copy);
    EXPECT_EQ (copy->data.count, 4u);
    for (auto& series : copy->data.items)
        EXPECT_EQ (series.count, 44101u);
    EXPECT_TRUE (copy->dirty);

    vemra::Axes axes;
    copy->getAxes (axes);
    // The record is all zeros apart from the counts and the flag, so every copied point lies at
    // (0, 0).
    EXPECT_EQ (axes.x.max, 0.0) << "all points are (0, 0)";
}

TEST (ForeignGraph, AnEmptyRecordIsNotActive)
{
    auto graph = std::make_unique<vemra::Graph>();
    // A fresh graph holds no points and reads as not active; one point in series 3 is enough to
    // make it active.
    EXPECT_FALSE (ForeignGraph (graph.get()).isActive());
    (*graph)[3] += 1.0;
    EXPECT_TRUE (ForeignGraph (graph.get()).isActive());
}
} // namespace
