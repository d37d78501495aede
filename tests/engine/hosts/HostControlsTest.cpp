// The host's own copy of a mini-plugin's controls: the rule that decides which values a
// reload keeps, values set while nothing is loaded, and readers on other threads while loads
// replace the controls (run under ThreadSanitizer too).
#include "engine/feed/ControlChangeQueue.h"
#include "engine/hosts/HostControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Builds a controls record on the heap from a brace list, so each test can hand adopt or prepare a
// record of a few controls in one expression; the caller keeps the pointer for as long as the
// record must live.
std::unique_ptr<MiniPlugin::Parameters> recordsOf (std::initializer_list<MiniPlugin::Parameter> controls)
{
    auto records = std::make_unique<MiniPlugin::Parameters>();
    *records = controls;
    return records;
}
} // namespace

TEST (HostControls, AReloadKeepsAValueOnlyWhereNameInitialValueTypeOptionsAndRangeStillMatch)
{
    struct Case
    {
        const char* what;
        MiniPlugin::Parameter before, after;
        float set, expected;
    };
    // Only "unchanged" and "range grew" keep the set value. For example, "range grew" keeps 0.7
    // because it lies inside the new 0 to 2 range. "now out of range" does not clamp 0.75 to 0.5;
    // it falls back to the new initial value 0. "options changed" resets the menu from 1 to 0, its
    // record's value.
    const Case cases[] = {
        { "unchanged", MiniPlugin::Dial ("Gain", 0, 4, 0.5f), MiniPlugin::Dial ("Gain", 0, 4, 0.5f), 1.5f, 1.5f },
        { "renamed", MiniPlugin::Dial ("Drive", 0, 1, 0.1f), MiniPlugin::Dial ("Heat", 0, 1, 0.1f), 0.6f, 0.1f },
        { "initial changed", MiniPlugin::Dial ("Width", 0, 1, 0.5f), MiniPlugin::Dial ("Width", 0, 1, 0.25f), 0.9f,
          0.25f },
        { "type changed", MiniPlugin::Dial ("Mode", 0, 1, 0.3f), MiniPlugin::Slider ("Mode", 0, 1, 0.3f), 0.8f, 0.3f },
        { "options changed", MiniPlugin::Menu ("Shape", "Sine", "Saw"), MiniPlugin::Menu ("Shape", "Sine", "Saw", "Sq"),
          1.0f, 0.0f },
        { "now out of range", MiniPlugin::Dial ("Offset", -1, 1, 0), MiniPlugin::Dial ("Offset", -0.5f, 0.5f, 0), 0.75f,
          0.0f },
        { "range grew", MiniPlugin::Dial ("Level", 0, 1, 0.3f), MiniPlugin::Dial ("Level", 0, 2, 0.3f), 0.7f, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine::HostControls controls;
        // A load with false keeps nothing, so the set that follows starts from the record's
        // initial value.
        controls.adopt (*recordsOf ({ c.before }), false);
        controls.set (0, c.set, false);

        controls.unload();
        // Unloading and then adopting with true is a reload of the same mini-plugin. The appended
        // "Extra" control has no earlier value to keep.
        controls.adopt (*recordsOf ({ c.after, MiniPlugin::Dial ("Extra", 0, 1, 0.4f) }), true);
        EXPECT_FLOAT_EQ (controls.get (0, false), c.expected);
        EXPECT_FLOAT_EQ (controls.get (1, false), 0.4f) << "a new control starts at its record's value";

        // A load of another mini-plugin keeps nothing.
        controls.set (0, c.set, false);
        // Adopting with false, even with a record identical to the one loaded, drops the value
        // just set.
        controls.adopt (*recordsOf ({ c.after }), false);
        EXPECT_FLOAT_EQ (controls.get (0, false), c.after.value);
    }
}

TEST (HostControls, AValueSetWhileNothingIsLoadedIsKeptByTheReloadButNotReadBeforeIt)
{
    Engine::HostControls controls;
    const auto records = recordsOf ({ MiniPlugin::Dial ("Gain", 0, 4, 0.5f) });
    controls.adopt (*records, false);
    // The generation is taken here so the test can show that unload alone changes it.
    const auto loadedGeneration = controls.getGeneration();

    controls.unload();
    EXPECT_NE (controls.getGeneration(), loadedGeneration) << "a window re-reads the controls";
    EXPECT_EQ (controls.size(), 0);
    // The value is normalised, 0.75 of the range. It is accepted and held although no control
    // exists to store it in.
    EXPECT_TRUE (controls.set (0, 0.75f, true)) << "the host's automation during a rebuild";
    EXPECT_EQ (controls.get (0, false), 0.0f) << "nothing is loaded to read it from";
    auto copy = std::make_unique<MiniPlugin::Parameters>();
    // copyTo fails while nothing is loaded, which leaves nothing half-copied to check.
    EXPECT_FALSE (controls.copyTo (*copy));

    controls.adopt (*records, true);
    // The held 0.75 is mapped onto the reloaded 0 to 4 range: 0 + 0.75 × 4 = 3.0.
    EXPECT_FLOAT_EQ (controls.get (0, false), 3.0f);
    ASSERT_TRUE (controls.copyTo (*copy));
    EXPECT_EQ (copy->count, 1u);
    EXPECT_FLOAT_EQ (copy->items[0].value, 3.0f) << "the copy carries the current values";
}

// A load prepares the new controls while the old mini-plugin plays, the exchange commits them
// (on the audio thread), and the load settles them afterwards.
TEST (HostControls, APreparedShapeIsUnseenUntilItsCommitWhichKeepsAValueSetMeanwhile)
{
    Engine::HostControls controls;
    controls.adopt (*recordsOf ({ MiniPlugin::Dial ("Gain", 0, 4, 0.5f) }), false);
    const auto generation = controls.getGeneration();

    // prepare only stages the two-control shape; size and name below still answer from the
    // one-control shape that plays.
    controls.prepare (*recordsOf ({ MiniPlugin::Dial ("Gain", 0, 4, 0.5f), MiniPlugin::Dial ("Extra", 0, 1, 0.4f) }));
    EXPECT_EQ (controls.size(), 1) << "the readers still see the controls of the one that plays";
    EXPECT_EQ (controls.name (1), "");
    EXPECT_TRUE (controls.set (0, 3.0f, false)) << "the host's automation while the new one is made ready";

    // commit(true) swaps in the prepared shape, and the keep rule applies to the value set after
    // prepare, so 3.0 survives.
    controls.commit (true);
    EXPECT_EQ (controls.size(), 2);
    EXPECT_FLOAT_EQ (controls.get (0, false), 3.0f) << "kept by the reload";
    EXPECT_FLOAT_EQ (controls.get (1, false), 0.4f);
    // The generation does not change on commit. Only settle, after the swap, bumps it.
    EXPECT_EQ (controls.getGeneration(), generation) << "the window re-reads once they are settled";

    controls.settle();
    EXPECT_NE (controls.getGeneration(), generation);
    EXPECT_FLOAT_EQ (controls.get (0, false), 3.0f);
}

TEST (HostControls, ValuesAreClampedAndNonFiniteValuesAndOtherIndicesAreRefused)
{
    Engine::HostControls controls;
    controls.adopt (*recordsOf ({ MiniPlugin::Dial ("Gain", 0, 4, 0.5f) }), false);

    // Both outputs start at -1 so the checks show that set wrote them.
    float stored = -1.0f, previous = -1.0f;
    // 9.0 is clamped to 4.0, the top of the range. previous receives the 0.5 the control held
    // before.
    EXPECT_TRUE (controls.set (0, 9.0f, false, &stored, &previous));
    EXPECT_FLOAT_EQ (stored, 4.0f);
    EXPECT_FLOAT_EQ (previous, 0.5f);
    // set returns false for an unchanged value, a non-finite value in either mode, and any index
    // outside 0 to size-1, including -1.
    EXPECT_FALSE (controls.set (0, 4.0f, false)) << "an unchanged value is no change";
    EXPECT_FALSE (controls.set (0, std::numeric_limits<float>::quiet_NaN(), false));
    EXPECT_FALSE (controls.set (0, std::numeric_limits<float>::infinity(), true));
    EXPECT_FALSE (controls.set (1, 0.5f, false));
    EXPECT_FALSE (controls.set (-1, 0.5f, false));
    // Read normalised, the stored 4.0 is 4 / 4 = 1.0.
    EXPECT_FLOAT_EQ (controls.get (0, true), 1.0f);
    EXPECT_EQ (controls.name (0), "Gain");
    EXPECT_EQ (controls.name (1), "");
}

TEST (HostControls, ReadersOnOtherThreadsNeverSeeHalfOfOneLoadAndHalfOfAnother)
{
    // Two mini-plugins whose every control name tells which one it belongs to: a read that
    // mixed the two, or read a shape being written, would show a name of neither.
    auto first = std::make_unique<MiniPlugin::Parameters>();
    auto second = std::make_unique<MiniPlugin::Parameters>();
    // Both records are filled to maxControls, so every index a reader asks for exists in both
    // shapes.
    for (int i = 0; i < Engine::HostControls::maxControls; ++i)
    {
        // The two names differ in length, so a name read half from one record and half from the
        // other matches neither.
        first->add (MiniPlugin::Dial ("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 0, 1, 0.25f));
        second->add (MiniPlugin::Dial ("bb", 10, 20, 15.0f));
    }

    Engine::HostControls controls;
    controls.adopt (*first, false);
    std::atomic<bool> stop { false };
    std::atomic<int> badNames { 0 }, badCopies { 0 }, reads { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&, r] {
            auto copy = std::make_unique<MiniPlugin::Parameters>();
            while (! stop.load())
            {
                // A shared counter plus the reader's own offset walks each reader through every
                // index in turn.
                const int index = (reads.fetch_add (1) + r) % Engine::HostControls::maxControls;
                const auto name = controls.name (index);
                // An empty name is allowed because between unload and adopt nothing is loaded.
                if (name != "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" && name != "bb" && name.isNotEmpty())
                    ++badNames;

                // Each reader also writes, so sets race with the reloads as well as reads.
                controls.set (index, 0.5f, true);
                // Only reader 0 copies. A whole copy must carry one record's name and minimum in
                // every item; any item unlike item 0 means a mixed copy.
                if (r == 0 && controls.copyTo (*copy))
                    for (std::uint32_t i = 1; i < copy->count; ++i)
                        if (! (copy->items[i].name == copy->items[0].name) || copy->items[i].min != copy->items[0].min)
                            ++badCopies;
            }
        });

    for (int load = 0; load < 2000; ++load)
    {
        controls.unload();
        // Even loads adopt second and odd loads adopt first, alternating the two shapes 2000
        // times. Because the names differ, the keep flag keeps nothing.
        controls.adopt (load % 2 == 0 ? *second : *first, true);
    }

    stop = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (badNames.load(), 0);
    EXPECT_EQ (badCopies.load(), 0);
    // This proves the readers ran at least once while the loads went on.
    EXPECT_GT (reads.load(), 0);
}

TEST (HostControls, AutomationDuringReloadsIsNeverUndoneAndNeverLeftOutsideTheNewRange)
{
    // The only writer reads back, with every store, the value it replaced: anything but its
    // own previous value means a reload wrote over automation that came after the kept value.
    const auto same = recordsOf ({ MiniPlugin::Dial ("Gain", 0, 1, 0.5f) });
    Engine::HostControls controls;
    controls.adopt (*same, false);
    std::atomic<bool> stop { false };
    std::atomic<int> undone { 0 }, writes { 0 };

    std::thread automation ([&] {
        // The writer's last value starts from the control's current value, so its first store can
        // be checked too.
        float last = controls.valueAt (0);
        for (int k = 0; ! stop.load(); ++k)
        {
            // The values cycle from 0.001 (k = 0) up to 1.0 (k = 999), never 0, so each one
            // differs from the value written just before it.
            const float value = (float) (k % 1000 + 1) / 1000.0f;
            float replaced = 0.0f;
            // A store counts when set reports a change, or when the value it replaced equals the
            // value written. The replaced value must then be this thread's previous write;
            // anything else means a reload put an older value back.
            if (controls.set (0, value, false, nullptr, &replaced) || replaced == value)
            {
                if (replaced != last)
                    ++undone;
                last = value;
            }
            ++writes;
        }
    });

    for (int load = 0; load < 5000; ++load)
    {
        controls.unload();
        // Adopting the same record with true keeps the value on each of the 5000 reloads.
        controls.adopt (*same, true);
    }
    stop = true;
    automation.join();
    EXPECT_EQ (undone.load(), 0) << "of " << writes.load() << " writes";

    // Automation writing the top of a wide range while reloads narrow it: once a reload has
    // returned, the value lies in the range it loaded.
    const auto wide = recordsOf ({ MiniPlugin::Dial ("Gain", 0, 1, 0.25f) });
    // Both records share name, type and initial value and differ only in the top of the range.
    const auto narrow = recordsOf ({ MiniPlugin::Dial ("Gain", 0, 0.5f, 0.25f) });
    stop = false;
    std::thread top ([&] {
        while (! stop.load())
            controls.set (0, 1.0f, true);
    });

    int outside = 0;
    for (int load = 0; load < 5000; ++load)
    {
        // Here adopt is called without unload, so each load replaces a loaded shape directly.
        controls.adopt (load % 2 == 0 ? *narrow : *wide, true);
        // After each narrow load returns, the value must not exceed 0.5, even with the writer
        // still storing 1.0 normalised.
        if (load % 2 == 0 && controls.valueAt (0) > 0.5f)
            ++outside;
    }
    stop = true;
    top.join();
    EXPECT_EQ (outside, 0);
}

TEST (ControlChangeQueue, ChangesFromManyThreadsArriveOnceEachInTheOrderEachThreadSentThem)
{
    Engine::ControlChangeQueue queue;
    // 4 writers × 20000 changes = 80000 changes to arrive.
    constexpr int writers = 4, perWriter = 20000;
    std::atomic<int> refused { 0 };

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            for (int i = 0; i < perWriter; ++i)
                while (! queue.push ({ w, (float) i }))
                    ++refused; // full: the reader has not caught up yet
        });

    // next[w] is the sequence number expected next from writer w. The check on each change also
    // advances it.
    std::vector<int> next (writers, 0);
    int received = 0, outOfOrder = 0;
    while (received < writers * perWriter)
    {
        Engine::ControlChange change;
        // An empty pop just spins, because the writers may not have pushed yet.
        if (! queue.pop (change))
            continue;
        if ((int) change.value != next[(size_t) change.index]++)
            ++outOfOrder;
        ++received;
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (outOfOrder, 0);
    // After all 80000 have arrived, the queue must be empty, with no extra or duplicated change
    // left.
    EXPECT_EQ (queue.size(), 0);
    Engine::ControlChange none;
    EXPECT_FALSE (queue.pop (none));
}

TEST (ControlChangeQueue, AFullQueueRefusesTheNextChangeAndTakesOneAgainOnceOneIsTaken)
{
    Engine::ControlChangeQueue queue;
    // The queue is filled with exactly capacity changes, numbered 0 onward.
    for (int i = 0; i < (int) Engine::ControlChangeQueue::capacity; ++i)
        ASSERT_TRUE (queue.push ({ 0, (float) i }));

    EXPECT_FALSE (queue.push ({ 1, 1.0f }));
    EXPECT_EQ (queue.size(), (int) Engine::ControlChangeQueue::capacity);

    Engine::ControlChange oldest;
    // The first change taken is the oldest, value 0, so the queue is first in, first out.
    ASSERT_TRUE (queue.pop (oldest));
    EXPECT_EQ (oldest.value, 0.0f);
    // Taking one change makes room for exactly one more.
    EXPECT_TRUE (queue.push ({ 1, 1.0f }));

    queue.clear();
    EXPECT_EQ (queue.size(), 0);
}
