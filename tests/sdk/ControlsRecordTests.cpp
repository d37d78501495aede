// A collection of controls as declared and as hosts read it: the flat record at the
// mini-plugin's offsets, groups and member collections in order, borrowed dials, presets and
// the changes a collection reports.
#include "ControlsFixtures.h"
#include "RecordBytes.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace vemra;
using namespace RecordBytes;
using namespace ControlsFixtures;

namespace
{
// All 128 slots, the collection's capacity, are filled before three are overwritten. This checks
// the last slot and the arrays after the controls at full size.
TEST (Controls, TheFlatRecordReadsBackAtTheMiniPluginOffsets)
{
    auto controls = makeControls();
    for (int i = 0; i < 128; ++i)
        controls->add ("Filler");

    EXPECT_EQ (controls->add(), nullptr) << "a full collection has no blank slot to give";

    (*controls)[0] = Dial ("Cutoff", 20, 20000, 440, { 1, 2, 3, 4 });
    (*controls)[1] = Menu ("Wave", "Sine", "Saw", "Square");
    (*controls)[127] = Slider ("Last", -1, 1, 0.25f);
    (*controls)[127].smoothed = 0.125f;
    // The assignments above are changes, so changed() must report true. It runs before the bytes
    // are read, and the value-seen words below hold 440 and 0.25 as assigned.
    ASSERT_TRUE (controls->changed());
    // A size is x, y, width, height, so group 0's x word reads 5. Group 1 has no size, and its
    // width word reads -1, the automatic marker the menu also shows.
    controls->group ("Osc", 2, 3, { 5, 6, 7, 8 });
    controls->group ("Amp", 126, 2);

    // Casting to the record base must not move the pointer, since a host reads the collection's
    // own address as the record.
    const void* record = static_cast<const internal::ControlsRecord*> (controls.get());
    ASSERT_EQ (record, (const void*) controls.get()) << "the record must start the collection";

    // Options start at +72 and take 33 bytes each, so option 2 is at +72+66 and 128 options end at
    // +4296, where value and smoothed follow. The value-seen floats start at 550916, and 550916 +
    // 4 × 128 = 551428 holds the group count. The menu's max is 2 for three options.
    expectBytes (record,
                 {
                     { "control count", 0, 128 },
                     { "control 0 type", controlAt (0) + 36, bitsOf (1) },
                     { "control 0 min", controlAt (0) + 40, bitsOf (20.0f) },
                     { "control 0 max", controlAt (0) + 44, bitsOf (20000.0f) },
                     { "control 0 initial", controlAt (0) + 48, bitsOf (440.0f) },
                     { "control 0 x", controlAt (0) + 52, bitsOf (1) },
                     { "control 0 height", controlAt (0) + 64, bitsOf (4) },
                     { "control 0 option count", controlAt (0) + 68, 0 },
                     { "control 0 value", controlAt (0) + 4296, bitsOf (440.0f) },
                     { "control 0 smoothed", controlAt (0) + 4300, bitsOf (0.0f) },
                     { "control 1 type", controlAt (1) + 36, bitsOf (5) },
                     { "control 1 max", controlAt (1) + 44, bitsOf (2.0f) },
                     { "control 1 automatic width", controlAt (1) + 60, bitsOf (-1) },
                     { "control 1 option count", controlAt (1) + 68, 3 },
                     { "control 127 type", controlAt (127) + 36, bitsOf (4) },
                     { "control 127 value", controlAt (127) + 4296, bitsOf (0.25f) },
                     { "control 127 smoothed", controlAt (127) + 4300, bitsOf (0.125f) },
                     { "value seen for control 0", 550916, bitsOf (440.0f) },
                     { "value seen for control 127", 550916 + 4 * 127, bitsOf (0.25f) },
                     { "group count", 551428, 2 },
                     { "group 0 x", groupAt (0) + 36, bitsOf (5) },
                     { "group 0 start", groupAt (0) + 52, 2 },
                     { "group 0 length", groupAt (0) + 56, 3 },
                     { "group 1 width", groupAt (1) + 44, bitsOf (-1) },
                     { "group 1 start", groupAt (1) + 52, 126 },
                 },
                 {
                     { "control 0 name", controlAt (0), "Cutoff" },
                     { "control 1 option 2", controlAt (1) + 72 + 66, "Square" },
                     { "control 127 name", controlAt (127), "Last" },
                     { "group 0 name", groupAt (0), "Osc" },
                     { "group 1 name", groupAt (1), "Amp" },
                 });

    // 70660 = 128 × 552 + 4: room for 128 presets plus one 4-byte word.
    static_assert (sizeof (Preset) == 552 && sizeof (Presets) == 70660);
}

// Unnamed braces, like those around Mute and Gain, flatten their entries without making a group.
// Seven entries thus yield two groups, and Wheels starts at 2 + 2 = 4.
TEST (Controls, DeclaringGroupsNumbersEntriesInOrderAndTitlesTheNamedOnes)
{
    auto controls = makeControls();
    auto gain = Dial ("Gain", 0, 2, 1);
    *controls = { { "Osc", { Dial ("Pitch"), Menu ("Wave", "Sine") } },
                  { Toggle ("Mute"), gain },
                  { "Wheels", { 1, 2, 3, 4 }, { PitchBend(), ModWheel() } },
                  Button ("Go") };

    ASSERT_EQ (controls->count, 7u);
    const char* names[] = { "Pitch", "Wave", "Mute", "Gain", "PITCH\nBEND", "MOD\nWHEEL", "Go" };
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ ((*controls)[i].name, names[i]) << i;

    ASSERT_EQ (controls->groups.count, 2u);
    EXPECT_STREQ (controls->groups[0].name, "Osc");
    EXPECT_EQ (controls->groups[0].start, 0u);
    EXPECT_EQ (controls->groups[0].length, 2u);
    EXPECT_STREQ (controls->groups[1].name, "Wheels");
    EXPECT_EQ (controls->groups[1].start, 4u);
    EXPECT_EQ (controls->groups[1].length, 2u);
    EXPECT_EQ (controls->groups[1].size.height, 4);
    // Entry 5 is in Wheels, which holds entries 4 and 5. Entry 3, Gain, sits in the unnamed
    // braces, so it is in no group.
    EXPECT_EQ (controls->getGroup (5), &controls->groups[1]);
    EXPECT_FALSE (controls->inGroup (3));

    // A mutable control is borrowed: the sound's member and the entry are one control.
    gain = 1.5f;
    EXPECT_EQ ((float) (*controls)[3], 1.5f);
    (*controls)[3].set (0.25f);
    EXPECT_EQ ((float) gain, 0.25f);
    // Borrowing gain makes hasReferences() true. clear() below drops the entries, the groups and
    // that reference together.
    EXPECT_TRUE (controls->hasReferences());

    controls->clear();
    EXPECT_EQ (controls->count, 0u);
    EXPECT_EQ (controls->groups.count, 0u);
    EXPECT_FALSE (controls->hasReferences());
    *controls += gain;
    EXPECT_STREQ (controls->key (0), "control/Gain") << "scopes start again from root";
}

TEST (Controls, AMemberCollectionInAGroupKeepsItsOrderUnderOneScopeAndGroup)
{
    struct Sound
    {
        Controls controls;
        Member osc;
        // The body runs after osc is built, so its collection is already declared when controls
        // borrows it, one birth later, hence c1.
        Sound() { controls = { Dial ("Gain"), { "Osc", { osc.controls } } }; }
    };
    auto sound = std::make_unique<Sound>();
    auto& controls = sound->controls;

    ASSERT_EQ (controls.count, 3u);
    EXPECT_EQ (keysOf (controls), (std::vector<std::string> { "root/Gain/0", "c1/root/Pitch/0", "c1/root/Wave/0" }));
    EXPECT_EQ (scopesOf (controls), (std::vector<std::string> { "root", "c1", "c1" }));
    // Entry 2 is in the c1 block starting at 1 with size 2. Entry 0 is in the root block, which
    // covers all three entries.
    EXPECT_EQ (controls.scopeStart (2), 1);
    EXPECT_EQ (controls.scopeSize (2), 2);
    EXPECT_EQ (controls.scopeStart (0), 0);
    EXPECT_EQ (controls.scopeSize (0), 3);
    ASSERT_EQ (controls.groups.count, 1u);
    EXPECT_EQ (controls.groups[0].start, 1u);
    EXPECT_EQ (controls.groups[0].length, 2u);

    controls[1].set (880);
    EXPECT_EQ ((float) sound->osc.controls[0], 880.0f);

    // The flat record follows the member once snapshotted.
    sound->osc.controls[1].set (1);
    // Writing the member reaches the borrowed entry, but the flat items array is refreshed only by
    // snapshot(). Until then it still holds Wave's declared 0.
    EXPECT_EQ ((float) controls.items[2].value, 0.0f);
    EXPECT_EQ ((float) controls.snapshot()[2].value, 1.0f);
}

TEST (Controls, ADialBorrowedTwiceSharesOneValueAndOneInputFlag)
{
    auto dial = Dial ("Depth");
    auto controls = makeControls();
    *controls = { dial, Dial ("Other"), dial };

    // Both indices name one object, so a write through either, and an input flag set through
    // either, applies to both.
    EXPECT_EQ (&(*controls)[0], &(*controls)[2]);
    (*controls)[2].set (0.75f);
    EXPECT_EQ ((float) (*controls)[0], 0.75f);

    controls->markInput (2);
    EXPECT_TRUE (controls->isInput (0));
    EXPECT_FALSE (controls->isInput (1));
    EXPECT_TRUE (controls->isInput (2));
    controls->markInput (200); // out of range: ignored
    // Clearing the flag through index 0 clears it for index 2 as well.
    controls->markInput (0, false);
    EXPECT_FALSE (controls->isInput (2));

    (*controls)[0].set (1);
    controls->normalise (0.5f); // scales the shared dial once
    EXPECT_EQ ((float) dial, 0.5f);
}

TEST (Controls, APresetSetsEveryNonInputControlItHasAValueFor)
{
    auto controls = makeControls();
    *controls = { Dial ("a", 0, 1), Dial ("b", 0, 10), Dial ("c", 0, 1, 0.5f), Dial ("d") };
    controls->markInput (1);

    Presets presets;
    presets.add ("Loud", 2.0f, 9.0f, 0.25f);
    *controls = presets[0];

    EXPECT_EQ ((float) (*controls)[0], 1.0f) << "clamped";
    EXPECT_EQ ((float) (*controls)[1], 0.0f) << "an input control keeps its value";
    EXPECT_EQ ((float) (*controls)[2], 0.25f);
    EXPECT_EQ ((float) (*controls)[3], 0.0f) << "beyond the preset's values";

    // Unlike a preset, set() writes its values in entry order whatever the input flag. Entry 1
    // takes 3 even though it is marked as input.
    controls->set (0.5f, 3);
    EXPECT_EQ ((float) (*controls)[0], 0.5f);
    EXPECT_EQ ((float) (*controls)[1], 3.0f);
}

TEST (Presets, AssigningAppendsUpToTheFirstUnnamedPresetAndAtMost128)
{
    Presets presets = { { "Init", { 1, 2 } } };
    presets += Preset { "Two", { 3 } };

    auto more = std::make_unique<Presets>();
    more->add ("Three", 4);
    more->add ("");
    more->add ("Hidden", 5);
    // Appending *more stops at its unnamed second preset: Three is added and Hidden never is.
    presets = *more;
    presets = { { "Four", {} } };

    ASSERT_EQ (presets.count, 4u);
    const char* names[] = { "Init", "Two", "Three", "Four" };
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ (presets[i].name, names[i]);
    EXPECT_EQ (presets[0].values.count, 2u);
    EXPECT_EQ (presets[2].values[0], 4.0f);

    auto full = std::make_unique<Presets>();
    for (int i = 0; i < 130; ++i)
        full->add ("p", (float) i);
    // Of 130 adds only the first 128 are kept, and assigning more to a full list adds nothing.
    EXPECT_EQ (full->count, 128u);
    *full = presets;
    EXPECT_EQ (full->count, 128u);
}

TEST (Controls, ChangedReportsEachNewValueOnce)
{
    auto controls = makeControls();
    *controls = { Dial ("a"), Dial ("b") };
    // A fresh declaration is not reported as a change. Each later write is reported by exactly one
    // call.
    EXPECT_FALSE (controls->changed());
    (*controls)[1].set (0.5f);
    EXPECT_TRUE (controls->changed());
    EXPECT_FALSE (controls->changed());
    // Over the values 0 and 0.5: rms is sqrt((0 + 0.25) / 2) = sqrt(0.125), mean is (0 + 0.5) / 2
    // = 0.25, and max is 0.5.
    EXPECT_FLOAT_EQ (controls->rms(), std::sqrt (0.125f));
    EXPECT_FLOAT_EQ (controls->mean(), 0.25f);
    EXPECT_FLOAT_EQ (controls->max(), 0.5f);
}
} // namespace
