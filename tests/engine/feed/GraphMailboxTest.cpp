// The graph mailbox between the block path and the window: which step each state allows,
// and a producer and a consumer at full speed that never meet in the slot.
#include "engine/feed/GraphMailbox.h"

#include <vemra/graph.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The three states a mailbox is seen in from outside; stateOf derives them from isWanted and
// hasGraph alone, so the test never reads the mailbox's inner state.
enum class Slot
{
    wanted,
    lent,
    posted
};

// Gives names so that EXPECT_STREQ prints a readable state on a mismatch; "?" covers a value
// outside the three enumerators.
const char* nameOf (Slot slot)
{
    switch (slot)
    {
        case Slot::wanted: return "wanted";
        case Slot::lent: return "lent";
        case Slot::posted: return "posted";
    }
    return "?";
}

// Wanted is checked first; when the mailbox is not wanted, a held graph reads as posted and no
// graph reads as lent.
Slot stateOf (const Engine::GraphMailbox& mailbox)
{
    if (mailbox.isWanted())
        return Slot::wanted;
    return mailbox.hasGraph() ? Slot::posted : Slot::lent;
}

/** Brings a new mailbox into the state; a posted slot holds one point of value 42. */
void bring (Engine::GraphMailbox& mailbox, Slot state)
{
    // A new mailbox is already wanted, so that state needs no step.
    if (state == Slot::wanted)
        return;

    // A new mailbox must lend; an ASSERT in a void helper returns only from bring, and the test
    // carries on in whatever state was reached.
    auto* slot = mailbox.lend();
    ASSERT_NE (slot, nullptr);
    if (state == Slot::lent)
        return;

    // Clearing first leaves series 0 with exactly one point, which the check on windowGotTheGraph
    // needs (count == 1 and y == 42).
    slot->clear();
    (*slot)[0] += vemra::Point { 0.0, 42.0 };
    mailbox.endLoan (true);
}

// Each row starts from a new mailbox brought into its state, applies one step, and checks the
// answer, the resulting state, the post count and what the window received.
TEST (GraphMailbox, EachStateAllowsOnlyItsOwnSteps)
{
    using Step = std::function<bool (Engine::GraphMailbox&, vemra::Graph&)>;
    // The answer of lend is whether a slot pointer came back; the table shows it comes back only
    // in the wanted state.
    const Step lend = [] (Engine::GraphMailbox& m, vemra::Graph&) { return m.lend() != nullptr; };
    // Post and give back have no answer of their own, so they report true; what they did shows in
    // the state and post count checked after them.
    const Step post = [] (Engine::GraphMailbox& m, vemra::Graph&) {
        m.endLoan (true);
        return true;
    };
    const Step giveBack = [] (Engine::GraphMailbox& m, vemra::Graph&) {
        m.endLoan (false);
        return true;
    };
    // Take writes into the window graph and answers whether a graph was handed over.
    const Step take = [] (Engine::GraphMailbox& m, vemra::Graph& window) { return m.take (window); };
    const Step discard = [] (Engine::GraphMailbox& m, vemra::Graph&) { return m.discard(); };
    // TouchSlot has no answer; every row for it expects the state and post count to stay as they
    // were.
    const Step touch = [] (Engine::GraphMailbox& m, vemra::Graph&) {
        m.touchSlot();
        return true;
    };

    struct Transition
    {
        Slot from;
        const char* step;
        Step run;
        bool answer;
        Slot to;
        std::uint64_t posts; // counted after the step, from those the set-up made
        // Whether the window now holds the single point of value 42 that bring posted.
        bool windowGotTheGraph;
    };

    // For example, posted plus discard gives wanted with posts still 1 and an untouched window: a
    // discard does not take back the post count.
    const Transition transitions[] = {
        { Slot::wanted, "lend", lend, true, Slot::lent, 0, false },
        { Slot::wanted, "take", take, false, Slot::wanted, 0, false },
        { Slot::wanted, "discard", discard, false, Slot::wanted, 0, false },
        { Slot::wanted, "touch", touch, true, Slot::wanted, 0, false },
        { Slot::lent, "lend", lend, false, Slot::lent, 0, false },
        { Slot::lent, "post", post, true, Slot::posted, 1, false },
        { Slot::lent, "give back", giveBack, true, Slot::wanted, 0, false },
        { Slot::lent, "take", take, false, Slot::lent, 0, false },
        { Slot::lent, "discard", discard, false, Slot::lent, 0, false },
        { Slot::lent, "touch", touch, true, Slot::lent, 0, false },
        { Slot::posted, "lend", lend, false, Slot::posted, 1, false },
        { Slot::posted, "take", take, true, Slot::wanted, 1, true },
        { Slot::posted, "discard", discard, true, Slot::wanted, 1, false },
        { Slot::posted, "touch", touch, true, Slot::posted, 1, false },
    };

    for (const auto& t : transitions)
    {
        // Labels each failure with its starting state and step, since every row runs the same
        // checks.
        SCOPED_TRACE (std::string (nameOf (t.from)) + ", " + t.step);
        Engine::GraphMailbox mailbox;
        bring (mailbox, t.from);
        // A new window for each row; rows that expect false rely on a new graph not already
        // holding one point at 42.
        auto window = std::make_unique<vemra::Graph>();

        EXPECT_EQ (t.run (mailbox, *window), t.answer);
        EXPECT_STREQ (nameOf (stateOf (mailbox)), nameOf (t.to));
        EXPECT_EQ (mailbox.getPostCount(), t.posts);
        EXPECT_EQ (window->data.items[0].count == 1 && window->data.items[0].items[0].y == 42.0, t.windowGotTheGraph);
    }
}

// A discarded graph is gone: take finds nothing, and the slot can be lent again right away because
// discard leaves the mailbox wanted.
TEST (GraphMailbox, ADiscardedGraphNeverReachesTheWindowAndTheNextPostDoes)
{
    Engine::GraphMailbox mailbox;
    bring (mailbox, Slot::posted);
    ASSERT_TRUE (mailbox.discard());

    auto window = std::make_unique<vemra::Graph>();
    EXPECT_FALSE (mailbox.take (*window));

    auto* slot = mailbox.lend();
    ASSERT_NE (slot, nullptr);
    slot->clear();
    (*slot)[0] += vemra::Point { 0.0, 7.0 };
    (*slot)[0] += vemra::Point { 1.0, 7.0 };
    mailbox.endLoan (true);

    // The window must now hold the second post, two points of value 7, and not the discarded
    // single point.
    ASSERT_TRUE (mailbox.take (*window));
    EXPECT_EQ (window->data.items[0].count, 2u);
    EXPECT_EQ (window->data.items[0].items[1].y, 7.0);
    // Both posts are counted, the discarded one included.
    EXPECT_EQ (mailbox.getPostCount(), 2u);
}

// The producer posts as fast as the window lets it, writing its post's number into every
// point of four full series; the window takes graphs as fast as it can. Each taken graph
// must be one post whole, newer than the last, and the posts may run at most one ahead of
// the takes.
TEST (GraphMailbox, AProducerAtFullSpeedNeverHandsTheWindowATornGraphOrPostsMoreThanOneAheadOfItsTakes)
{
    constexpr int takes = 60;
    // Each series is filled to its capacity, so every post copies the most points a series can
    // hold.
    constexpr int seriesCount = 4, points = (int) vemra::Graph::Series::capacity();
    Engine::GraphMailbox mailbox;
    std::atomic<bool> stop { false };

    std::thread producer ([&] {
        std::vector<vemra::Point> row ((std::size_t) points);
        double generation = 0.0;
        while (! stop.load())
        {
            // Lend yields null while the slot is lent or posted, so the producer spins here until
            // the window takes.
            auto* slot = mailbox.lend();
            if (slot == nullptr)
            {
                std::this_thread::yield();
                continue;
            }

            // Generations count up from 1, one for each post, so each taken graph must carry a
            // larger number than the one before.
            generation += 1.0;
            for (auto& point : row)
                point = { generation, generation };
            for (int s = 0; s < seriesCount; ++s)
            {
                auto& series = slot->data.items[s];
                // A raw copy of the whole row, with the count set after it; the window checks both
                // the count and every point.
                std::memcpy (series.items, row.data(), row.size() * sizeof (vemra::Point));
                series.count = (std::uint32_t) points;
            }
            // Posting hands the slot over; the next lend fails until the window has taken it.
            mailbox.endLoan (true);
        }
    });

    auto window = std::make_unique<vemra::Graph>();
    double lastGeneration = 0.0;
    int torn = 0, stale = 0, postsAhead = 0;
    for (int taken = 1; taken <= takes; ++taken)
    {
        // Spins until a post is there; take answers false on an empty slot.
        while (! mailbox.take (*window))
            std::this_thread::yield();

        // After k takes at most k + 1 posts may exist: the k taken and one the producer may have
        // posted since; 3 posts after the first take would mean two posts with no take between
        // them.
        if (mailbox.getPostCount() > (std::uint64_t) taken + 1)
            ++postsAhead;

        // The first point gives the generation expected in every point of every series.
        const double generation = window->data.items[0].items[0].y;
        // A graph is stale when it is not strictly newer than the last one taken, e.g. generation
        // 5 taken twice.
        stale += generation <= lastGeneration ? 1 : 0;
        lastGeneration = generation;
        for (int s = 0; s < seriesCount; ++s)
        {
            const auto& series = window->data.items[s];
            // A series is whole only with the full count and every x and y equal to the
            // generation; the loop stops at the first point that differs.
            bool whole = series.count == (std::uint32_t) points;
            for (int i = 0; whole && i < points; ++i)
                whole = series.items[i].x == generation && series.items[i].y == generation;
            torn += whole ? 0 : 1;
        }
    }

    // The producer checks stop on each pass, including while it spins on a refused lend, so the
    // join ends.
    stop = true;
    producer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (stale, 0);
    EXPECT_EQ (postsAhead, 0);
    // The same bound as above, checked once more after the producer has stopped.
    EXPECT_LE (mailbox.getPostCount(), (std::uint64_t) takes + 1);
}
} // namespace
