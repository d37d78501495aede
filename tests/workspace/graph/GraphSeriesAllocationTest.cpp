// Storing a changed graph in a view's list of copies assigns into room made once: four full
// series change hands on the message thread without a single allocation. The counting
// allocator replaces malloc, so sanitizer builds leave this file out.
#include "support/AllocationCounter.h"

#include "workspace/graph/GraphSeriesList.h"

#include <gtest/gtest.h>

#include <memory>

namespace WorkspaceTest
{
TEST (GraphSeriesListAllocation, StoringFourFullSeriesAndComparingThemAllocatesNothing)
{
    auto graph = std::make_unique<vemra::Graph>();
    for (int slot = 0; slot < GRAPH_SERIES; ++slot)
        for (int i = 0; i < (int) vemra::Graph::Series::capacity(); ++i)
            graph->data.items[slot].add (vemra::Point { (double) i, (double) ((i * (slot + 3)) % 101) });
    auto list = std::make_unique<Code::GraphSeriesList>();

    TestSupport::resetAllocationCount();
    bool matchedBefore = true, matchedAfter = false;
    {
        TestSupport::CountedAllocations counted;
        matchedBefore = list->matches (*graph);
        list->assign (*graph);
        matchedAfter = list->matches (*graph);
        graph->data.items[1].items[5].y = -1;
        list->assign (*graph);
    }
    EXPECT_EQ (TestSupport::countedAllocations(), 0);
    EXPECT_FALSE (matchedBefore);
    EXPECT_TRUE (matchedAfter);
    EXPECT_EQ (list->size(), GRAPH_SERIES);
    EXPECT_EQ ((*list)[1].items[5].y, -1);
}
} // namespace WorkspaceTest
