// The host's automation of a real session's live controls (no worker runs): normalised
// values mapped onto each control's range into the slots the worker drains, stamped with the
// schema they were meant for, and shown at once, also while the message thread replaces the
// controls' description.
#include "LiveControlsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace LiveControlsMetadata;

class LiveHostAutomationTest : public LiveControlsFixture
{};
} // namespace

TEST_F (LiveHostAutomationTest, TheHostsNormalisedValuesMapOntoEachRangeAndWaitInTheSlotsStampedWithTheSchema)
{
    describe (metadata ({ editable ("Up", 0, 10, 0), editable ("Down", 10, 0, 0), editable ("Flat", 5, 5, 5),
                          control ("Note", 0, 127, 60, "\"input\": true") },
                        { "Warm" }));
    const struct
    {
        int index;
        float normalised, value, readBack;
    } cases[] {
        { 0, 0.25f, 2.5f, 0.25f }, { 0, 1.5f, 10.0f, 1.0f }, { 0, -1.0f, 0.0f, 0.0f },
        { 1, 0.25f, 7.5f, 0.25f }, { 1, 1.5f, 0.0f, 1.0f },  { 2, 0.7f, 5.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " at " + std::to_string (c.normalised));
        session.setNormalisedLiveControl (c.index, c.normalised);
        EXPECT_EQ (session.getControlValue (c.index), c.value);
        EXPECT_FLOAT_EQ (session.getNormalisedLiveControl (c.index), c.readBack);
        const auto pending = LiveControlsProbe::takePending (session);
        ASSERT_EQ (pending.values.size(), 1u);
        EXPECT_EQ (pending.values[0].index, c.index);
        EXPECT_EQ (pending.values[0].value, c.value);
        EXPECT_EQ (pending.values[0].schema, pending.currentSchema);
    }

    // Inputs, indexes outside the controls and non-finite values leave nothing.
    const std::pair<int, float> ignored[] {
        { 3, 0.5f }, { -1, 0.5f }, { 4, 0.5f }, { 0, std::nanf ("") }, { 0, std::numeric_limits<float>::infinity() }
    };
    for (const auto& [index, normalised] : ignored)
        session.setNormalisedLiveControl (index, normalised);
    session.selectLivePreset (1); // beyond the one preset
    session.selectLivePreset (-2);
    EXPECT_TRUE (LiveControlsProbe::takePending (session).values.empty());
    EXPECT_EQ (session.getControlValue (3), 60.0f);
    EXPECT_EQ (session.getNormalisedLiveControl (4), 0.0f);

    // Taken in the order set; what was set before the schema was replaced is stale.
    session.selectLivePreset (0);
    session.setNormalisedLiveControl (0, 0.5f);
    describe (metadata ({ editable ("Up", 0, 10, 0) }, { "Warm" }));
    session.selectLivePreset (-1);
    const auto pending = LiveControlsProbe::takePending (session);
    ASSERT_EQ (pending.values.size(), 2u); // the later program replaced the earlier one
    EXPECT_EQ (pending.values[0].index, 0);
    EXPECT_NE (pending.values[0].schema, pending.currentSchema);
    EXPECT_EQ (pending.values[1].index, -2);
    EXPECT_EQ (pending.values[1].value, -1.0f);
    EXPECT_EQ (pending.values[1].schema, pending.currentSchema);
    EXPECT_TRUE (LiveControlsProbe::takePending (session).values.empty());

    // A shown value outside its range reads as the range's end.
    describe (metadata ({ editable ("Over", 0, 10, 12), editable ("Under", 10, 0, 12) }));
    EXPECT_EQ (session.getNormalisedLiveControl (0), 1.0f);
    EXPECT_EQ (session.getNormalisedLiveControl (1), 0.0f);
}

// The host's audio thread sets the first control all along while the message thread
// describes the controls again and again, alternately with two ranges that do not meet:
// each shown value lies in the range described last. Under ThreadSanitizer this also shows
// that the audio thread's path reads none of the tables messagesLock guards.
TEST_F (LiveHostAutomationTest,
        TheAudioThreadSetsValuesWhileTheControlsAreDescribedAgainAndEachShownValueFitsTheNewRange)
{
    std::vector<std::string> low, high;
    for (int i = 0; i < 128; ++i)
    {
        low.push_back (editable ("C" + std::to_string (i), 0, 1, 0.5));
        high.push_back (editable ("C" + std::to_string (i), 100, 200, 150));
    }
    const auto lowMetadata = metadata (low), highMetadata = metadata (high);
    describe (lowMetadata);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
            session.setNormalisedLiveControl (0, 0.25f);
    });
    int outside = 0;
    for (int round = 0; round < 400; ++round)
    {
        const bool isHigh = round % 2 == 0;
        describe (isHigh ? highMetadata : lowMetadata);
        const float shown = session.getControlValue (0);
        if (isHigh ? (shown < 100.0f || shown > 200.0f) : (shown < 0.0f || shown > 1.0f))
            ++outside;
    }
    stop = true;
    audio.join();
    EXPECT_EQ (outside, 0);
}
