// What a host's getDebugData copies of the graph: only a changed, active graph, only for a
// caller that wants one, straight into the caller's destination; from the mini-plugin's
// export or from the debugger's shared block.
#include "engine/debug/DebugCopies.h"
#include "engine/debug/DebugSharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{
/** A graph with `points` points of value y in series 0 (none: not active). */
std::unique_ptr<vemra::Graph> graphOf (int points, double y)
{
    auto graph = std::make_unique<vemra::Graph>();
    for (int i = 0; i < points; ++i)
        (*graph)[0] += vemra::Point { (double) i, y };
    return graph;
}

struct Answer
{
    bool written = false;
    int count = 0;
    double lastY = 0.0;
};

/** One getDebugData as a host makes it, the export handing out `drawn`; destination null
    when no graph is wanted. */
Answer askForeign (Engine::DebugCopies& copies, vemra::Graph& drawn, vemra::Graph* destination)
{
    bool written = true;
    Engine::DebugCopies::Request request (nullptr, destination, destination != nullptr ? &written : nullptr, nullptr);
    copies.takeShared (nullptr, request);
    copies.takeForeign (request, nullptr, 0, &drawn, nullptr);
    copies.finish (request);

    Answer answer;
    answer.written = destination != nullptr && written;
    if (answer.written)
    {
        answer.count = (int) destination->data.items[0].count;
        answer.lastY = destination->data.items[0].items[answer.count - 1].y;
    }
    return answer;
}

TEST (DebugCopies, TheMiniPluginsGraphIsCopiedOnlyWhenItIsActiveChangedAndWanted)
{
    struct Case
    {
        const char* what;
        int points;
        bool dirty;
        bool wanted;
        bool written;
        bool dirtyAfter;
    };

    const Case cases[] = {
        { "a changed graph, wanted", 3, true, true, true, false },
        { "a changed graph nobody wants: left unread and dirty", 3, true, false, false, true },
        { "an unchanged graph", 3, false, true, false, false },
        { "an empty graph", 0, true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine::DebugCopies copies;
        auto drawn = graphOf (c.points, 7.5);
        drawn->setDirty (c.dirty);
        auto destination = graphOf (1, -1.0);

        const auto answer = askForeign (copies, *drawn, c.wanted ? destination.get() : nullptr);

        EXPECT_EQ (answer.written, c.written);
        EXPECT_EQ (drawn->isDirty(), c.dirtyAfter);
        if (c.written)
        {
            EXPECT_EQ (answer.count, c.points);
            EXPECT_EQ (answer.lastY, 7.5);
            EXPECT_TRUE (destination->isDirty()) << "the window is handed a changed graph";
        }
        else
        {
            EXPECT_EQ (destination->data.items[0].count, 1u) << "the destination was written";
        }
    }
}

// The harness owns the shared block's flag and may clear it after any block: a change it
// showed while the window was not taking reaches the window with the first call that wants a
// graph, once.
TEST (DebugCopies, TheDebuggersChangedGraphGoesToTheFirstCallerThatWantsOneAndOnlyOnce)
{
    Debug::SharedMemory<Debug::State> block;
    ASSERT_TRUE (block.create());
    auto& state = *block.get();
    const auto harnessDraws = [&state] (int points, bool dirty) {
        auto graph = graphOf (points, 2.0);
        graph->setDirty (dirty);
        std::memcpy (state.graph, static_cast<const void*> (graph.get()), sizeof (vemra::Graph));
    };

    Engine::DebugCopies copies;
    auto destination = graphOf (1, -1.0);
    const auto ask = [&] (bool wanted) {
        bool written = false;
        Engine::DebugCopies::Request request (nullptr, wanted ? destination.get() : nullptr,
                                              wanted ? &written : nullptr, nullptr);
        copies.takeShared (&state, request);
        EXPECT_TRUE (request.haveGraph) << "the export is not asked for a graph the block has";
        return written;
    };

    harnessDraws (4, true);
    EXPECT_FALSE (ask (false)) << "not wanted";
    harnessDraws (5, false);
    EXPECT_TRUE (ask (true)) << "the change seen before goes to the first caller that wants one";
    EXPECT_EQ (destination->data.items[0].count, 5u);
    EXPECT_TRUE (destination->isDirty());
    EXPECT_FALSE (ask (true)) << "nothing changed since";

    harnessDraws (6, true);
    EXPECT_TRUE (ask (true));
    EXPECT_EQ (destination->data.items[0].count, 6u);
}
} // namespace
