// The record the audio thread leaves a failed call's report in: one report waits at a time,
// a fault takes the place of a waiting note, everything else posted meanwhile is counted,
// and nothing posted is lost between a poster and a taker on two threads.
#include "engine/hosts/PendingReport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Kind = Engine::PendingReport::Kind;

Engine::PendingReport::Entry entryOf (Kind kind, const char* label, int errorNumber = 0)
{
    Engine::PendingReport::Entry entry;
    entry.kind = kind;
    entry.label = label;
    entry.errorNumber = errorNumber;
    return entry;
}

TEST (PendingReport, TheFirstReportWaitsAndTheOnesPostedWhileItWaitsAreOnlyCounted)
{
    Engine::PendingReport report;
    Engine::PendingReport::Entry taken;
    int leftOut = -1;
    EXPECT_FALSE (report.take (taken, leftOut)) << "nothing waits yet";
    EXPECT_EQ (leftOut, -1);

    EXPECT_TRUE (report.post (entryOf (Kind::fault, "first", 3)));
    EXPECT_FALSE (report.post (entryOf (Kind::fault, "second")));
    EXPECT_FALSE (report.post (entryOf (Kind::text, "third")));
    EXPECT_TRUE (report.isPending());

    ASSERT_TRUE (report.take (taken, leftOut));
    EXPECT_STREQ (taken.label, "first");
    EXPECT_EQ (taken.kind, Kind::fault);
    EXPECT_EQ (taken.errorNumber, 3);
    EXPECT_EQ (leftOut, 2);
    EXPECT_FALSE (report.isPending());
    EXPECT_FALSE (report.take (taken, leftOut)) << "taken once";

    // Emptied, the record takes the next report, and the count starts again.
    EXPECT_TRUE (report.post (entryOf (Kind::text, "next")));
    ASSERT_TRUE (report.take (taken, leftOut));
    EXPECT_STREQ (taken.label, "next");
    EXPECT_EQ (leftOut, 0);
}

TEST (PendingReport, AFaultTakesThePlaceOfAWaitingNoteButNotOfAWaitingFault)
{
    struct Case
    {
        const char* what;
        Kind waiting, posted;
        bool replaced;
    };
    const Case cases[] = {
        { "a fault after a missing export", Kind::missingExport, Kind::fault, true },
        { "a fault after a text", Kind::text, Kind::fault, true },
        { "a fault after a fault", Kind::fault, Kind::fault, false },
        { "a text after a missing export", Kind::missingExport, Kind::text, false },
        { "a missing export after a fault", Kind::fault, Kind::missingExport, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine::PendingReport report;
        ASSERT_TRUE (report.post (entryOf (c.waiting, "waiting")));
        EXPECT_EQ (report.post (entryOf (c.posted, "posted")), c.replaced);

        Engine::PendingReport::Entry taken;
        int leftOut = 0;
        ASSERT_TRUE (report.take (taken, leftOut));
        EXPECT_STREQ (taken.label, c.replaced ? "posted" : "waiting");
        EXPECT_EQ (leftOut, 1) << "the report that is not printed is counted";
    }
}

TEST (PendingReport, EveryReportPostedOnOneThreadIsEitherTakenOnAnotherOrCounted)
{
    constexpr int posts = 20000;
    Engine::PendingReport report;
    std::atomic<bool> done { false };
    int posted = 0;

    std::thread audio ([&] {
        for (int i = 0; i < posts; ++i)
            if (report.post (entryOf (i % 3 == 0 ? Kind::fault : Kind::text, "block", i)))
                ++posted;
        done = true;
    });

    int taken = 0, counted = 0, lastNumber = -1;
    bool ordered = true;
    const auto takeOne = [&] {
        Engine::PendingReport::Entry entry;
        int leftOut = 0;
        if (! report.take (entry, leftOut))
            return;
        ++taken;
        counted += leftOut;
        ordered = ordered && entry.errorNumber > lastNumber && entry.label != nullptr;
        lastNumber = entry.errorNumber;
    };

    while (! done.load())
        takeOne();
    audio.join();

    // A report left out while the taker was reading is counted with the next one taken.
    if (report.post (entryOf (Kind::fault, "last", posts)))
        ++posted;
    takeOne();

    EXPECT_EQ (taken + counted, posts + 1);
    EXPECT_TRUE (ordered) << "each report is whole and comes after the one taken before";
    EXPECT_GE (taken, 1);
    EXPECT_LE (taken, posted);
}
} // namespace
