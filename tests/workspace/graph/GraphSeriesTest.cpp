// The copies a graph view keeps of a graph's series: their statistics against values that
// series_statistics_reference.py computed from the definition, every field carried by a
// copy, and the list that tells a changed graph from the one last rendered.
#include "graph/SeriesStatisticsReferenceData.h"

#include "workspace/graph/GraphSeriesList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace WorkspaceTest
{
namespace
{
namespace Reference = SeriesStatisticsReferenceData;

// The values are read as x, y pairs. The condition i + 1 < size drops a trailing odd value.
std::vector<vemra::Point> pointsOf (const std::vector<double>& flat)
{
    std::vector<vemra::Point> points;
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
        points.push_back ({ flat[i], flat[i + 1] });
    return points;
}

// The formulas of series_statistics_reference.py, in the same double arithmetic.
std::vector<vemra::Point> rampWithSpikes (int n)
{
    // Every 997th point, starting at i = 0, is a spike of 1e9. The rest follow (7919 i mod 10007)
    // / 1000 - 5, so i = 1 gives 2.919.
    std::vector<vemra::Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back ({ (double) i, i % 997 == 0 ? 1e9 : (double) ((7919 * i) % 10007) / 1000.0 - 5.0 });
    return points;
}

std::vector<vemra::Point> smallSignalWithOutliers (int n)
{
    // The y values cycle through -0.08 to 0.08 every 17 points. Three outliers then replace the
    // points at n/4, n/2 and 3n/4, which for n = 200 are indices 50, 100 and 150. n must be at
    // least 1 for these indices to exist.
    std::vector<vemra::Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back ({ (double) i, (double) ((i % 17) - 8) / 100.0 });
    points[(std::size_t) (n / 4)].y = -1e6;
    points[(std::size_t) (n / 2)].y = 1e6;
    points[(std::size_t) (3 * n / 4)].y = 5e6;
    return points;
}

void expectStatistics (const Code::SeriesStatistics& actual, const Reference::Expected& expected)
{
    // The comparison is exact, because the reference was computed in the same double arithmetic.
    EXPECT_EQ (actual.median, expected.median);
    EXPECT_EQ (actual.percentile5, expected.percentile5);
    EXPECT_EQ (actual.percentile95, expected.percentile95);
}

std::vector<double> scratchForAFullSeries()
{
    std::vector<double> scratch;
    // The room for a full series' doubles is reserved once, and that one scratch vector is passed
    // to every computation below.
    scratch.reserve ((std::size_t) vemra::Graph::Series::capacity());
    return scratch;
}

// The variable holds its own address: a distinct, non-null pointer to store in a series' function
// field and compare afterwards.
const void* const someFunction = &someFunction;
} // namespace

TEST (GraphSeriesStatistics, MatchTheReferenceComputedFromTheirDefinition)
{
    auto scratch = scratchForAFullSeries();
    for (const auto& c : Reference::listedCases)
    {
        SCOPED_TRACE (c.name);
        const auto points = pointsOf (c.points);
        expectStatistics (Code::SeriesStatistics::of (points.data(), (int) points.size(), scratch), c.expected);
    }

    for (const auto& c : Reference::generatedCases)
    {
        SCOPED_TRACE (c.name);
        // The case's formula name chooses which generator rebuilds its points.
        const auto points = std::string (c.formula) == "rampWithSpikes" ? rampWithSpikes (c.count)
                                                                        : smallSignalWithOutliers (c.count);
        expectStatistics (Code::SeriesStatistics::of (points.data(), (int) points.size(), scratch), c.expected);
    }
}

TEST (GraphSeriesCopies, CarryEveryFieldWhetherMadeNewOrAssignedOverAnother)
{
    auto graph = std::make_unique<vemra::Graph>();
    auto& source = graph->data.items[2];
    for (const auto& point : smallSignalWithOutliers (200))
        source.add (point);
    source.in = 0.25f;
    source.function = someFunction;
    source.hash = 0x1234567890abcdefull;
    // A slot beyond the count: a copy still carries all 44,101 of them.
    source.items[vemra::Graph::Series::capacity() - 1] = { 7.0, 8.0 };

    auto scratch = scratchForAFullSeries();
    auto copied = std::make_unique<Code::GraphSeries>();
    copied->copyFrom (source, 2, scratch);

    const auto made = std::make_unique<Code::GraphSeries> (*copied);
    auto assigned = std::make_unique<Code::GraphSeries>();
    // The copy is first filled from slot 0, so assigning over it must replace both a different
    // slot number and different contents.
    assigned->copyFrom (graph->data.items[0], 0, scratch);
    *assigned = *copied;

    for (const auto* copy : { copied.get(), made.get(), assigned.get() })
    {
        EXPECT_EQ (copy->count, 200u);
        EXPECT_EQ (copy->in.value, 0.25f);
        EXPECT_EQ (copy->function, someFunction);
        EXPECT_EQ (copy->hash, 0x1234567890abcdefull);
        EXPECT_EQ (copy->slot, 2);
        EXPECT_EQ (std::memcmp (copy->items, source.items, sizeof (source.items)), 0)
            << "every slot, whatever the count";
        // This relies on the first generated reference case describing this same 200-point signal
        // with outliers.
        expectStatistics (copy->statistics, Reference::generatedCases[0].expected);
    }
}

TEST (GraphSeriesList, TellsAChangedGraphFromTheOneLastCopied)
{
    auto graph = std::make_unique<vemra::Graph>();
    auto list = std::make_unique<Code::GraphSeriesList>();
    EXPECT_TRUE (list->matches (*graph)) << "nothing against nothing";

    (*graph)[0] += { { 0, 1 }, { 1, 2 } };
    (*graph)[2] += { { 0, 3 } };
    EXPECT_FALSE (list->matches (*graph));
    list->assign (*graph);
    // Slot 1 holds no points and is skipped, so list positions 0 and 1 stand for slots 0 and 2.
    ASSERT_EQ (list->size(), 2) << "the series holding points, the empty one between them left out";
    EXPECT_EQ ((*list)[0].slot, 0);
    EXPECT_EQ ((*list)[1].slot, 2);
    EXPECT_TRUE (list->matches (*graph));

    const struct
    {
        const char* change;
        void (*apply) (vemra::Graph&);
    } changes[] = {
        { "a y value", [] (vemra::Graph& g) { g.data.items[2].items[0].y = 4; } },
        { "an x value", [] (vemra::Graph& g) { g.data.items[0].items[1].x = 1.5; } },
        { "a point more", [] (vemra::Graph& g) { g.data.items[2].add (vemra::Point { 1, 3 }); } },
        { "a series more", [] (vemra::Graph& g) { g.data.items[3].add (vemra::Point { 0, 0 }); } },
        { "a series emptied", [] (vemra::Graph& g) { g.data.items[2].count = 0; } },
        { "the same points in another series", [] (vemra::Graph& g) { std::swap (g.data.items[2], g.data.items[1]); } },
        { "the ranges the sound set", [] (vemra::Graph& g) { g (0, 2); } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        // Each change is made to a fresh copy, so every check compares the same assigned list
        // against a graph that differs in only one way.
        auto changed = std::make_unique<vemra::Graph> (*graph);
        c.apply (*changed);
        EXPECT_FALSE (list->matches (*changed));
    }

    // A NaN never compares equal: a graph holding one is always a changed graph.
    graph->data.items[0].items[0].y = std::numeric_limits<double>::quiet_NaN();
    list->assign (*graph);
    EXPECT_FALSE (list->matches (*graph));

    // A count beyond the slots (a graph read from another module) is cut to the slots.
    graph->data.items[0].count = 50000;
    list->assign (*graph);
    EXPECT_EQ ((*list)[0].size(), (int) vemra::Graph::Series::capacity());

    // After clear the list is expected to report itself empty.
    list->clear();
    EXPECT_TRUE (list->isEmpty());
}
} // namespace WorkspaceTest
