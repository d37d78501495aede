// Checks the mini-plugin control and preset records byte by byte as another module reads
// them, and the captions they hold (the control list's operations: MiniPluginControlsTests.cpp;
// the header compiled alone: MiniPluginHeadersTests.cpp).
#include "RecordBytes.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using MiniPlugin::Parameter;
using MiniPlugin::Parameters;
using namespace RecordBytes;

namespace
{
//==============================================================================
TEST (MiniPluginRecords, ControlsReadBackAtTheirFixedOffsets)
{
    // The record lives on the heap because it is large: the value array alone starts at byte
    // 550916, so sizeof (Parameters) is over half a megabyte.
    auto params = std::make_unique<Parameters>();

    // Filling all 128 slots makes the count 128 and makes index 127 a valid control.
    for (int i = 0; i < 128; ++i)
        params->add (MiniPlugin::Dial ("Filler"));

    (*params)[0] = MiniPlugin::Dial ("Cutoff", 20.0f, 20000.0f, 440.0f, { 1, 2, 3, 4 });
    (*params)[1] = MiniPlugin::Menu ("Wave", "Sine", "Saw", "Square");
    (*params)[127] = MiniPlugin::Slider ("Last", -1.0f, 1.0f, 0.25f);
    (*params)[127].smoothed = 0.125f;
    // Assignments made through the subscript must show up in changed(). ASSERT stops the test
    // before the byte checks if they do not.
    ASSERT_TRUE (params->changed());

    // Ten groups give group index 9 and the group count of 10 checked below.
    for (int i = 0; i < 10; ++i)
        params->groups.add ({ "Filler", MiniPlugin::AUTO_SIZE, 0, 1 });

    // Group 0 gets an explicit size of 5, 6, 7, 8, read back from groupAt (0) + 36 on, and covers
    // controls 2 to 4 (start 2, length 3).
    params->groups[0] = { "Osc", { 5, 6, 7, 8 }, 2, 3 };
    // Group 9 keeps its automatic size, which reads back as -1. It starts at 126 with length 2,
    // which reaches the last control, 127.
    params->groups[9] = { "Amp", MiniPlugin::AUTO_SIZE, 126, 2 };

    // expectBytes checks each entry at its byte offset from the record's start: the first list as
    // numbers or bitsOf patterns, the second as names. Worked numbers: a three-option Menu reads
    // type 5 and max 2.0, one less than its option count. Its options sit 33 bytes apart from +72.
    // Control 127's value is seen at 550916 + 4 * 127 = 551424, four bytes before the group count
    // at 551428.
    expectBytes (params.get(),
                 {
                     { "control count", 0, 128 },
                     { "control 0 type", controlAt (0) + 36, bitsOf (1) },
                     { "control 0 min", controlAt (0) + 40, bitsOf (20.0f) },
                     { "control 0 max", controlAt (0) + 44, bitsOf (20000.0f) },
                     { "control 0 initial", controlAt (0) + 48, bitsOf (440.0f) },
                     { "control 0 x", controlAt (0) + 52, bitsOf (1) },
                     { "control 0 y", controlAt (0) + 56, bitsOf (2) },
                     { "control 0 width", controlAt (0) + 60, bitsOf (3) },
                     { "control 0 height", controlAt (0) + 64, bitsOf (4) },
                     { "control 0 option count", controlAt (0) + 68, 0 },
                     { "control 0 value", controlAt (0) + 4296, bitsOf (440.0f) },
                     { "control 0 smoothed", controlAt (0) + 4300, bitsOf (440.0f) },
                     { "control 1 type", controlAt (1) + 36, bitsOf (5) },
                     { "control 1 max", controlAt (1) + 44, bitsOf (2.0f) },
                     { "control 1 automatic x", controlAt (1) + 52, bitsOf (-1) },
                     { "control 1 automatic height", controlAt (1) + 64, bitsOf (-1) },
                     { "control 1 option count", controlAt (1) + 68, 3 },
                     { "control 127 type", controlAt (127) + 36, bitsOf (4) },
                     { "control 127 min", controlAt (127) + 40, bitsOf (-1.0f) },
                     { "control 127 value", controlAt (127) + 4296, bitsOf (0.25f) },
                     { "control 127 smoothed", controlAt (127) + 4300, bitsOf (0.125f) },
                     { "value seen for control 0", 550916, bitsOf (440.0f) },
                     { "value seen for control 127", 550916 + 4 * 127, bitsOf (0.25f) },
                     { "group count", 551428, 10 },
                     { "group 0 x", groupAt (0) + 36, bitsOf (5) },
                     { "group 0 height", groupAt (0) + 48, bitsOf (8) },
                     { "group 0 start", groupAt (0) + 52, 2 },
                     { "group 0 length", groupAt (0) + 56, 3 },
                     { "group 9 width", groupAt (9) + 44, bitsOf (-1) },
                     { "group 9 start", groupAt (9) + 52, 126 },
                     { "group 9 length", groupAt (9) + 56, 2 },
                 },
                 {
                     { "control 0 name", controlAt (0), "Cutoff" },
                     { "control 1 name", controlAt (1), "Wave" },
                     { "control 1 option 0", controlAt (1) + 72, "Sine" },
                     { "control 1 option 1", controlAt (1) + 72 + 33, "Saw" },
                     { "control 1 option 2", controlAt (1) + 72 + 66, "Square" },
                     { "control 127 name", controlAt (127), "Last" },
                     { "group 0 name", groupAt (0), "Osc" },
                     { "group 9 name", groupAt (9), "Amp" },
                 });

    // groupAt (10) is one past group 9, so this checks that the record ends right after its tenth
    // group slot.
    EXPECT_EQ (groupAt (10), sizeof (Parameters));
}

TEST (MiniPluginRecords, PresetsReadBackAtTheirFixedOffsets)
{
    auto presets = std::make_unique<MiniPlugin::Presets>();

    // All 128 slots are filled so that preset 127 exists. Preset 1, never overwritten, keeps its
    // "Filler" name.
    for (int i = 0; i < 128; ++i)
        presets->add ({ "Filler", {} });

    (*presets)[0] = { "Init", { 0.5f, -2.0f } };
    (*presets)[127] = { "Last", { 7.0f } };

    // A preset holds its name at its start, its value count at +36, and its values from +40 on,
    // four bytes apart.
    expectBytes (presets.get(),
                 {
                     { "preset count", 0, 128 },
                     { "preset 0 value count", presetAt (0) + 36, 2 },
                     { "preset 0 value 0", presetAt (0) + 40, bitsOf (0.5f) },
                     { "preset 0 value 1", presetAt (0) + 44, bitsOf (-2.0f) },
                     { "preset 127 value count", presetAt (127) + 36, 1 },
                     { "preset 127 value 0", presetAt (127) + 40, bitsOf (7.0f) },
                 },
                 {
                     { "preset 0 name", presetAt (0), "Init" },
                     { "preset 1 name", presetAt (1), "Filler" },
                     { "preset 127 name", presetAt (127), "Last" },
                 });

    // The Presets record ends exactly after its 128th slot.
    EXPECT_EQ (presetAt (128), sizeof (MiniPlugin::Presets));
}

TEST (MiniPluginRecords, AFreshControlListIsEmptyWithAutomaticSizesAndZeroValues)
{
    auto params = std::make_unique<Parameters>();
    // The slots are fixed storage inside the record, so the last one can be read while count is
    // still 0.
    const auto& last = (*params)[127];

    EXPECT_EQ (params->count, 0u);
    EXPECT_EQ (params->groups.count, 0u);
    EXPECT_EQ (params->value[127], 0.0f);
    EXPECT_STREQ (last.name, "");
    EXPECT_EQ (last.type, Parameter::NONE);
    // An automatic size is what reads back as -1 in the byte layout above.
    EXPECT_TRUE (last.size.isAuto());
    EXPECT_EQ (last.options.count, 0u);
    EXPECT_EQ (last.value, 0.0f);
    EXPECT_EQ (last.smoothed, 0.0f);
}

//==============================================================================
TEST (MiniPluginCaption, AssignmentKeepsAtMost32CharactersAndZeroFillsTheRest)
{
    // Forty characters is more than a caption keeps, so the text has to be cut.
    const std::string forty (40, 'a');
    // Thirty-two characters is exactly the limit, so the text must be kept whole.
    const std::string thirtyTwo (32, 'b');

    struct Case
    {
        const char* what;
        const char* text;
        std::string expected;
    };

    const Case cases[] = {
        { "a 40-character text is cut", forty.c_str(), forty.substr (0, 32) },
        { "a 32-character text is kept", thirtyTwo.c_str(), thirtyTwo },
        { "a short text", "Gain", "Gain" },
        { "an empty text", "", "" },
        { "null", nullptr, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Start full, so the zero-filling of what the new text does not cover shows.
        MiniPlugin::Caption caption = std::string (40, 'x').c_str();
        // The caption first holds 32 'x' characters, cut from 40. Any byte the new text does not
        // overwrite would still show as 'x'.
        caption = c.text;

        EXPECT_EQ (std::string (caption.c_str()), c.expected);
        // Index 32 is the terminator slot after 32 characters. For "Gain", bytes 4 through 32, 29
        // in all, must be zero.
        for (auto i = c.expected.size(); i <= 32; ++i)
            EXPECT_EQ (caption.string[i], 0) << "byte " << i;

        // Caption::from must give the same text as assignment, null included.
        EXPECT_EQ (std::string (MiniPlugin::Caption::from (c.text)), c.expected);
    }
}

TEST (MiniPluginCaption, EqualityComparesCharactersAndNullIsNeverEqual)
{
    const MiniPlugin::Caption gain = "Gain";
    // This is a separate buffer with the same characters, so equality must compare characters
    // rather than pointers.
    const std::string sameButElsewhere = "Gain";

    struct Case
    {
        const char* other;
        bool equal;
    };

    // "Gai" and "Gains" differ only in length. The empty text and null both compare unequal to
    // "Gain".
    const Case cases[] = {
        { sameButElsewhere.c_str(), true }, { "Gai", false }, { "Gains", false }, { "", false }, { nullptr, false }
    };

    for (auto& c : cases)
    {
        // The trace is labelled "null" when the case has no text.
        SCOPED_TRACE (c.other == nullptr ? "null" : c.other);
        EXPECT_EQ (gain == c.other, c.equal);
        // The comparison must agree with the caption on either side.
        EXPECT_EQ (c.other == gain, c.equal);
        EXPECT_EQ (gain != c.other, ! c.equal);
    }

    // A Caption against another Caption must compare the same way as against plain text.
    EXPECT_TRUE (gain == MiniPlugin::Caption ("Gain"));
    EXPECT_TRUE (gain != MiniPlugin::Caption ("Gate"));
}
} // namespace
