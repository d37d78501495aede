// The graph a sound draws: data added to series, functions plotted into series that are
// reused by identity and computed again only when their bound arguments change, the dirty
// flag, clearing and truncation, and the per-thread owner that allocates only when drawn.
#include <vemra.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using vemra::Graph;
using vemra::Point;

// Shared by every test in this file, so each test that counts evaluations of scaled sets it to
// zero before it plots.
int calls = 0;

// Plotting this samples it once per point, so one plot of 1025 points adds 1025 to calls; k is the
// argument a plot binds.
float scaled (float x, float k)
{
    ++calls;
    return x * k;
}

// Each N is a separate function with its own address, so line<0> to line<4> count as five
// different functions; at the default x of -1 it gives -1 + N.
template <int N>
float line (float x)
{
    return x + N;
}

std::unique_ptr<Graph> newGraph() { return std::make_unique<Graph>(); }

TEST (Graph, NumbersAppendPointsAtTheNextIndexOfSeriesZero)
{
    auto graph = newGraph();
    // A bare number is appended to series 0 at the next index, so 0.5, 1.5 and 2.5 land at x = 0,
    // 1 and 2, while Points keep the x they carry.
    graph->add (0.5);
    *graph += 1.5;
    *graph << 2.5;
    *graph += Point { 10, 20 };
    *graph += { { 30, 40 }, { 50, 60 } };

    // Series 0 is where numbers and points go when no index is given.
    const auto& series = graph->data.items[0];
    ASSERT_EQ (series.count, 6u);
    const Point expected[] = { { 0, 0.5 }, { 1, 1.5 }, { 2, 2.5 }, { 10, 20 }, { 30, 40 }, { 50, 60 } };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (series.items[i].x, expected[i].x) << i;
        EXPECT_EQ (series.items[i].y, expected[i].y) << i;
    }
    // isActive holds here only because series 0 has points, since data.count stays 0.
    EXPECT_EQ (graph->data.count, 0u) << "data does not count as a plotted series";
    EXPECT_TRUE (graph->isActive());
}

TEST (Graph, AssigningAListClearsTheGraphFirst)
{
    // The four arguments are the x range and then the y range, as the later axis checks show.
    auto graph = newGraph();
    (*graph) (0, 10, -1, 1);
    // Gives series 0 a function, which the list assignment below must drop again.
    graph->plot (line<1>);
    (*graph)[2] += 7.0;

    *graph = { { 1, 2 }, { 3, 4 } };

    // Only the two listed points remain, so the earlier plot and the point in series 2 were
    // cleared first.
    EXPECT_EQ (graph->data.items[0].count, 2u);
    EXPECT_EQ (graph->data.items[0].items[1].y, 4.0);
    EXPECT_EQ (graph->data.items[0].function, nullptr);
    EXPECT_EQ (graph->data.items[2].count, 0u);
    EXPECT_EQ (graph->data.count, 0u);
    EXPECT_FALSE (graph->getAxes().x.isValid());
}

TEST (Graph, StreamingSignalsAppendsToTheSeriesTheyGoInto)
{
    auto graph = newGraph();
    // A signal streamed into a series is appended at the next index like a number, with its
    // current value as y.
    vemra::signal s = 0.25f;
    s >> *graph;
    s >> (*graph)[1];
    0.75f >> (*graph)[1];
    (*graph)[3] << 2.0f;

    // The one streamed into the graph itself goes to series 0, and the two into series 1 sit at x
    // = 0 and 1.
    EXPECT_EQ (graph->data.items[0].count, 1u);
    EXPECT_EQ (graph->data.items[1].count, 2u);
    EXPECT_EQ (graph->data.items[1].items[1].x, 1.0);
    EXPECT_EQ (graph->data.items[1].items[1].y, 0.75);
    EXPECT_EQ (graph->data.items[3].items[0].y, 2.0);
    // The series also keeps the last value streamed into it in its in member.
    EXPECT_EQ (graph->data.items[1].in.value, 0.75f);
}

TEST (Graph, AFullSeriesIgnoresFurtherPoints)
{
    auto graph = newGraph();
    // Adding 10 points more than fit shows that overflow is dropped without error and leaves the
    // kept points unchanged.
    for (int i = 0; i < 44101 + 10; ++i)
        graph->add (i);
    EXPECT_EQ (graph->data.items[0].count, 44101u);
    // The last kept point is the 44101st add, with y 44100.
    EXPECT_EQ (graph->data.items[0].items[44100].y, 44100.0);
}

TEST (Graph, APlottedFunctionIsSampledAtOneThousandAndTwentyFivePointsOverTheXRange)
{
    auto graph = newGraph();
    (*graph) (-2, 2);
    // plot returns the series it filled, with 1025 points from -2 to 2 in steps of 4/1024: i = 512
    // gives x = 0, and i = 1024 gives x = 2 and y = 6.
    const auto* series = graph->plot (scaled, 3.0f);

    ASSERT_NE (series, nullptr);
    ASSERT_EQ (series->count, 1025u);
    for (int i : { 0, 1, 512, 1024 })
    {
        // The same spacing the graph uses, min + i·(max − min)/1024, so both ends of the range are
        // sampled.
        const double x = -2 + i * 4.0 / 1024;
        EXPECT_EQ (series->items[i].x, x);
        EXPECT_FLOAT_EQ ((float) series->items[i].y, (float) x * 3.0f);
    }
    EXPECT_EQ (graph->data.count, 1u);
    // The series remembers which function filled it by its address.
    EXPECT_EQ (series->function, reinterpret_cast<const void*> (&scaled));
}

TEST (Graph, AnUnsetXRangeBecomesMinusOneToOneWhenAFunctionIsPlotted)
{
    auto graph = newGraph();
    // With no x range set, plot picks -1 to 1 but leaves the y range unset.
    graph->plot (line<0>);
    EXPECT_EQ (graph->getAxes().x.min, -1.0);
    EXPECT_EQ (graph->getAxes().x.max, 1.0);
    EXPECT_EQ (graph->data.items[0].items[1024].x, 1.0);
    EXPECT_FALSE (graph->getAxes().y.isValid());
}

TEST (Graph, PlottingTheSameFunctionWithTheSameArgumentsComputesNothing)
{
    auto graph = newGraph();
    // Reset the counter so the counts below are this test's own.
    calls = 0;
    const auto* first = graph->plot (scaled, 2.0f);
    EXPECT_EQ (calls, 1025);

    // Clearing the flag first lets the next check see only what the repeated plot did.
    graph->setDirty (false);
    // Same function and same argument: the same series comes back, with no evaluations and no
    // dirty flag.
    EXPECT_EQ (graph->plot (scaled, 2.0f), first);
    EXPECT_EQ (calls, 1025);
    EXPECT_FALSE (graph->isDirty()) << "nothing changed";

    // A new argument reuses the series but computes all 1025 points again; the last point is at x
    // = 1, so y = 1 × 4.
    EXPECT_EQ (graph->plot (scaled, 4.0f), first) << "the same function keeps its series";
    EXPECT_EQ (calls, 2050) << "new arguments compute the points again";
    EXPECT_TRUE (graph->isDirty());
    EXPECT_FLOAT_EQ ((float) first->items[1024].y, 4.0f);
    EXPECT_EQ (graph->data.count, 1u);
}

TEST (Graph, PlottingFiveFunctionsKeepsTheFirstFour)
{
    auto graph = newGraph();
    // At most four functions are plotted, so the fifth returns nullptr and is stored nowhere.
    EXPECT_NE (graph->plot (line<0>), nullptr);
    EXPECT_NE (graph->plot (line<1>), nullptr);
    EXPECT_NE (graph->plot (line<2>), nullptr);
    EXPECT_NE (graph->plot (line<3>), nullptr);
    EXPECT_EQ (graph->plot (line<4>), nullptr);

    EXPECT_EQ (graph->data.count, 4u);
    // The first point of each series is at x = -1, so series s holds -1 + s, which shows that the
    // series were filled in plotting order.
    for (int s = 0; s < 4; ++s)
        EXPECT_DOUBLE_EQ (graph->data.items[s].items[0].y, -1.0 + s) << s;

    // A function that is already plotted is still found while all four series are taken.
    EXPECT_EQ (graph->plot (line<2>), &graph->data.items[2]) << "a known function is still found";
}

TEST (Graph, FunctionObjectsPlotWithTheirBoundArgumentsAndAreIdentifiedByAddress)
{
    auto graph = newGraph();
    int evaluated = 0;
    // A Function object holds a callable and the arguments bound by with(), and evaluated counts
    // its calls.
    vemra::Function<float, float> gain ([&evaluated] (float x, float k) {
        ++evaluated;
        return x * k;
    });
    // Wraps scaled, but it is identified as its own object, so it takes a second series.
    vemra::Function<float, float> other (scaled);

    gain.with (0.5f);
    // Setting the input to a marker value shows whether plotting overwrote it.
    gain.in = 99.0f;
    *graph << gain;
    EXPECT_EQ (evaluated, 1025);
    EXPECT_FLOAT_EQ ((float) graph->data.items[0].items[1024].y, 0.5f);
    EXPECT_EQ (graph->data.items[0].function, &gain);
    // The series records both the object's address and its hash().
    EXPECT_EQ (graph->data.items[0].hash, (std::uint64_t) gain.hash());
    EXPECT_EQ (gain.in.value, 99.0f) << "plotting leaves the object's input alone";

    // Plotting with >> is the same as <<: same object and same bound argument, so no new
    // evaluations.
    gain >> *graph;
    EXPECT_EQ (evaluated, 1025) << "same object, same arguments";

    // A new bound argument makes the assignment form compute the points again.
    gain.with (0.25f);
    *graph = gain;
    EXPECT_EQ (evaluated, 2050);

    other.with (1.0f);
    other >> *graph;
    EXPECT_EQ (graph->data.count, 2u);
}

TEST (Graph, CallablesAreIdentifiedByTheirType)
{
    auto graph = newGraph();
    // The same lambda expression in a loop has one closure type, so three assignments use one
    // series. The second lambda is a different type and takes series 1, where -1 + 1 gives 0 at
    // the first point.
    for (int block = 0; block < 3; ++block)
        *graph = [] (float x) { return x * x; };
    graph->plot ([] (double x, double k) { return x + k; }, 1.0);

    EXPECT_EQ (graph->data.count, 2u);
    EXPECT_DOUBLE_EQ (graph->data.items[1].items[0].y, 0.0);
}

TEST (Graph, DirtyIsSetByChangesOnly)
{
    auto graph = newGraph();
    // A new graph starts clean.
    EXPECT_FALSE (graph->isDirty());

    (*graph) (0, 1);
    EXPECT_TRUE (graph->isDirty());
    graph->setDirty (false);
    (*graph) (0, 1);
    EXPECT_FALSE (graph->isDirty()) << "the same range again";

    (*graph)[1];
    EXPECT_TRUE (graph->isDirty()) << "indexing hands out a series to change";
    graph->setDirty (false);
    // Clearing marks the graph dirty even though the flag was just reset.
    graph->clear();
    EXPECT_TRUE (graph->isDirty());
}

TEST (Graph, ClearEmptiesEverySeriesAndTheAxes)
{
    auto graph = newGraph();
    (*graph) (0, 10, 0, 5);
    graph->plot (line<1>);
    (*graph)[3] += 1.0;

    graph->clear();

    EXPECT_FALSE (graph->isActive());
    EXPECT_EQ (graph->data.count, 0u);
    // Every series loses its points, its function and its hash, so nothing from before the clear
    // is remembered.
    for (auto& series : graph->data.items)
    {
        EXPECT_EQ (series.count, 0u);
        EXPECT_EQ (series.function, nullptr);
        EXPECT_EQ (series.hash, 0u);
    }
    EXPECT_EQ (graph->getAxes().x.max, 0.0);
    EXPECT_EQ (graph->getAxes().y.max, 0.0);

    // With the identity gone, the same function is computed again rather than reused.
    calls = 0;
    graph->plot (scaled, 1.0f);
    EXPECT_EQ (calls, 1025) << "a cleared series is computed again";
}

TEST (Graph, TruncateLimitsTheSeriesAndPointCounts)
{
    auto graph = newGraph();
    graph->plot (line<0>);
    graph->plot (line<1>);
    graph->plot (line<2>);
    (*graph)[3] += { { 0, 0 }, { 1, 1 } };

    // truncate(2) keeps two plotted series and cuts every series in data.items to two points,
    // including the two-point series 3.
    graph->truncate (2);
    EXPECT_EQ (graph->data.count, 2u);
    for (auto& series : graph->data.items)
        EXPECT_EQ (series.count, 2u);

    // A negative count empties the graph, the same as truncating to zero.
    graph->truncate (-3);
    EXPECT_EQ (graph->data.count, 0u);
    EXPECT_FALSE (graph->isActive());
}

TEST (Graph, IsActiveWithASeriesInUseOrAnySeriesHoldingPoints)
{
    auto graph = newGraph();
    EXPECT_FALSE (graph->isActive());
    (*graph)[2] += 1.0;
    EXPECT_TRUE (graph->isActive());

    graph->clear();
    // A nonzero series count alone is enough to make the graph active, even with no points held.
    graph->data.count = 1;
    EXPECT_TRUE (graph->isActive());
}

TEST (GraphOwner, CreatesTheThreadsGraphOnlyWhenDrawnInto)
{
    // Runs in a new thread so that no earlier test has drawn into this thread's graph; until
    // something is drawn, get() is null and the queries return false.
    std::thread ([] {
        EXPECT_EQ (vemra::graph.get(), nullptr);
        EXPECT_FALSE (vemra::graph.isActive());
        EXPECT_FALSE (vemra::graph.isDirty());
        EXPECT_EQ (vemra::graph.get(), nullptr) << "asking allocates nothing";

        // The first drawing operation creates the thread's graph.
        vemra::graph += 1.0;
        ASSERT_NE (vemra::graph.get(), nullptr);
        EXPECT_TRUE (vemra::graph.isActive());

        const Graph* mine = vemra::graph.get();
        // A thread started inside this one gets a graph of its own once it draws.
        std::thread ([mine] {
            vemra::graph (0, 1);
            EXPECT_NE (vemra::graph.get(), mine) << "every thread draws its own graph";
        }).join();
    }).join();
}

TEST (GraphOwner, OffersTheGraphOperations)
{
    std::thread ([] {
        auto& graph = vemra::graph;
        // x runs from 0 to 2, so the last plotted point has x = 2, and y is fixed at -1 to 1.
        graph (0, 2, -1, 1);
        graph.plot (scaled, 1.0f);
        graph = [] (float x) { return -x; };
        // Lands in series 0 after its 1025 plotted points, at x = 1025; the lambda above took
        // series 1 and line<1> takes series 2.
        vemra::signal (0.5f) >> graph;
        line<1> >> graph;
        // Appended to series 2; the check of point 1024 there still reads line<1>(2) = 3.
        graph[2] += 3.0;
        graph += { { 5, 6 } };

        const auto& data = graph.getData();
        EXPECT_EQ (data.count, 3u);
        EXPECT_EQ (data.items[0].items[1024].y, 2.0);
        EXPECT_EQ (data.items[1].items[1024].y, -2.0);
        EXPECT_EQ (data.items[2].items[1024].y, 3.0);
        // 1025 plotted points, plus the signal, plus the point {5, 6} at index 1026.
        EXPECT_EQ (data.items[0].count, 1027u) << "data goes after the plotted points of series 0";
        EXPECT_EQ (data.items[0].items[1025].x, 1025.0);
        EXPECT_EQ (data.items[0].items[1025].y, 0.5);
        EXPECT_EQ (data.items[0].items[1026].x, 5.0);
        // Plotting leaves the y range that was set explicitly unchanged.
        EXPECT_EQ (graph.getAxes().y.max, 1.0);

        graph.truncate (1);
        graph.clear();
        EXPECT_FALSE (graph.isActive());
    }).join();
}
} // namespace
