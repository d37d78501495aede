// Host values and programs reach the worker through LivePendingControls while several
// threads write them: each slot's last value arrives, values are never paired with another
// write's schema, and a value set before another slot's never comes after it.
#include "LivePendingWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
struct NoScope
{};
} // namespace

TEST (LivePendingControls, EverySlotsLastValueArrivesAndNothingIsTakenAheadOfAValueSetBeforeIt)
{
    const auto run = LivePendingWriters::run<NoScope>();
    const auto& taken = run.taken;
    ASSERT_FALSE (taken.empty());

    std::map<int, float> last;
    for (const auto& t : taken)
    {
        // Each write stores k with schema k: anything else mixes two writes.
        ASSERT_EQ (t.value, (float) t.schema) << "slot " << t.index;
        ASSERT_GE (t.value, last[t.index]) << "slot " << t.index << " went back";
        last[t.index] = t.value;
    }
    for (const auto& pair : LivePendingWriters::pairs)
        for (int slot : pair)
            EXPECT_EQ (last[slot], (float) LivePendingWriters::rounds) << "slot " << slot;

    // A writer's second slot set to k was set after its first was: when it is taken, the
    // first has arrived with k or more, or arrives later with a value set after it (k has
    // then been replaced by that newer value, which still comes after the second's k).
    for (const auto& pair : LivePendingWriters::pairs)
    {
        const int first = pair[0], second = pair[1];
        float firstSoFar = 0.0f;
        for (std::size_t p = 0; p < taken.size(); ++p)
        {
            if (taken[p].index == first)
                firstSoFar = taken[p].value;
            if (taken[p].index != second || firstSoFar >= taken[p].value)
                continue;
            const auto later = std::find_if (taken.begin() + (std::ptrdiff_t) p, taken.end(),
                                             [&] (const auto& t) { return t.index == first; });
            ASSERT_TRUE (later != taken.end() && later->value > taken[p].value)
                << "slot " << second << " = " << taken[p].value << " was taken before slot " << first << " had it";
        }
    }
    RecordProperty ("takes", run.takes);
}
