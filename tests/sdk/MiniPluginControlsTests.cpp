// The mini-plugin's control list operations: the factories, adding, menus, the range maps and
// clamps, additions beyond a capacity, change reports, groups, and copying from a record
// with the same field names.
#include <miniplugin.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using MiniPlugin::Parameter;
using MiniPlugin::Parameters;

namespace
{
// The capacity and self-copy tests copy and compare whole records byte for byte, which is only
// defined for trivially copyable types.
static_assert (std::is_trivially_copyable_v<Parameters>, "the byte comparisons below copy records with memcpy");

//==============================================================================
TEST (MiniPluginControls, FactoriesSetTypeRangeAndStartingValues)
{
    // Each factory must set value and smoothed equal to initial, and it leaves the size on auto
    // when no rectangle is given.
    struct Case
    {
        const char* what;
        Parameter control;
        Parameter::Type type;
        float min, max, initial;
        std::uint32_t optionCount;
    };

    // Unless given, the range defaults to [0, 1] and initial to 0. A toggle given true starts at
    // 1, and a three-option menu ranges over 0 to 2.
    const std::vector<Case> cases = {
        { "Dial with defaults", MiniPlugin::Dial ("Gain"), Parameter::ROTARY, 0, 1, 0, 0 },
        { "Dial", MiniPlugin::Dial ("Gain", -1, 2, 0.5f), Parameter::ROTARY, -1, 2, 0.5f, 0 },
        { "Button", MiniPlugin::Button ("Gain"), Parameter::BUTTON, 0, 1, 0, 0 },
        { "Toggle off", MiniPlugin::Toggle ("Gain"), Parameter::TOGGLE, 0, 1, 0, 0 },
        { "Toggle on", MiniPlugin::Toggle ("Gain", true), Parameter::TOGGLE, 0, 1, 1, 0 },
        { "Slider", MiniPlugin::Slider ("Gain", 0, 100, 25), Parameter::SLIDER, 0, 100, 25, 0 },
        { "Menu", MiniPlugin::Menu ("Gain", "Sine", "Saw", "Square"), Parameter::MENU, 0, 2, 0, 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_STREQ (c.control.name, "Gain");
        EXPECT_EQ (c.control.type, c.type);
        EXPECT_EQ (c.control.min, c.min);
        EXPECT_EQ (c.control.max, c.max);
        EXPECT_EQ (c.control.initial, c.initial);
        EXPECT_EQ (c.control.value, c.initial);
        EXPECT_EQ (c.control.smoothed, c.initial);
        EXPECT_EQ (c.control.options.count, c.optionCount);
        EXPECT_TRUE (c.control.size.isAuto());
    }

    // Giving a rectangle makes the size relative; height is its fourth number.
    const auto placed = MiniPlugin::Slider ("Mix", 0, 1, 0, { 10, 20, 30, 40 });
    EXPECT_TRUE (placed.size.isRelative());
    EXPECT_EQ (placed.size.height, 40);
}

// Adding by arguments fills slot 0, raises count to 1, and starts value and smoothed at the given
// initial value.
TEST (MiniPluginControls, AddingWithAllArgumentsFillsTheNextSlotStartingAtInitial)
{
    auto params = std::make_unique<Parameters>();
    params->add ("Cutoff", Parameter::SLIDER, 20.0f, 20000.0f, 440.0f, { 0, 0, 50, 100 });

    const auto& cutoff = (*params)[0];
    EXPECT_EQ (params->count, 1u);
    EXPECT_STREQ (cutoff.name, "Cutoff");
    EXPECT_EQ (cutoff.type, Parameter::SLIDER);
    EXPECT_EQ (cutoff.max, 20000.0f);
    EXPECT_EQ (cutoff.value, 440.0f);
    EXPECT_EQ (cutoff.smoothed, 440.0f);
    EXPECT_EQ (cutoff.size.width, 50);
}

// The index sequence expands the 130 strings into 130 separate arguments to the variadic Menu
// factory.
template <std::size_t... I>
Parameter menuOf (const std::array<std::string, 130>& texts, std::index_sequence<I...>)
{
    return MiniPlugin::Menu ("Many", texts[I].c_str()...);
}

// Same expansion, but into a brace list for the add overload that takes options.
template <std::size_t... I>
void addMenuOf (Parameters& params, const std::array<std::string, 130>& texts, std::index_sequence<I...>)
{
    params.add ("Many", Parameter::MENU, { texts[I].c_str()... });
}

// A menu's range is 0 to count − 1 over the options kept. Three options give a max of 2, none give
// −1, and 130 are cut to 128, giving 127.
TEST (MiniPluginControls, MenusKeepAtMost128OptionsAndRangeOverTheOnesKept)
{
    std::array<std::string, 130> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = "Option " + std::to_string (i);

    auto params = std::make_unique<Parameters>();
    params->add ("Empty", Parameter::MENU, {});
    params->add ("Wave", Parameter::MENU, { "Sine", "Saw", "Square" });
    addMenuOf (*params, texts, std::make_index_sequence<130>());

    struct Case
    {
        const char* what;
        Parameter control;
        float max;
        std::uint32_t optionCount;
        const char* lastOption;
    };

    const std::vector<Case> cases = {
        { "Menu with three options", MiniPlugin::Menu ("Wave", "Sine", "Saw", "Square"), 2, 3, "Square" },
        { "Menu without options", MiniPlugin::Menu ("Wave"), -1, 0, nullptr },
        { "Menu with 130 options", menuOf (texts, std::make_index_sequence<130>()), 127, 128, "Option 127" },
        { "add with no options", (*params)[0], -1, 0, nullptr },
        { "add with three options", (*params)[1], 2, 3, "Square" },
        { "add with 130 options", (*params)[2], 127, 128, "Option 127" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.control.type, Parameter::MENU);
        EXPECT_EQ (c.control.min, 0.0f);
        EXPECT_EQ (c.control.max, c.max);
        EXPECT_EQ (c.control.value, 0.0f);
        EXPECT_EQ (c.control.options.count, c.optionCount);
        // With no options, optionCount − 1 would wrap to the largest unsigned value, so the last
        // option is only read when one exists.
        if (c.lastOption != nullptr)
        {
            EXPECT_STREQ (c.control.options[c.optionCount - 1], c.lastOption);
        }
    }
}

// Within a range the result is (x − min) / (max − min) without clamping: 15 in [0, 10] gives 1.5.
// When min equals max, x is clamped to [0, 1] instead, so 7 gives 1 and −2 gives 0.
TEST (MiniPluginControls, NormaliseMapsTheRangeAndClampsWhenMinEqualsMax)
{
    struct Case
    {
        float min, max, x, expected;
    };

    const Case cases[] = {
        { 0, 10, 5, 0.5f },   { -1, 1, -1, 0 }, { 20, 20000, 20000, 1 }, { 0, 10, 15, 1.5f },
        { 3, 3, 0.4f, 0.4f }, { 3, 3, 7, 1 },   { 3, 3, -2, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("[" + std::to_string (c.min) + ", " + std::to_string (c.max) + "] x = " + std::to_string (c.x));
        auto control = MiniPlugin::Dial ("Gain", c.min, c.max);
        // Setting value too lets normalised() be checked against normalise on the same number.
        control.value = c.x;
        EXPECT_FLOAT_EQ (control.normalise (c.x), c.expected);
        EXPECT_FLOAT_EQ (control.normalised(), c.expected);
    }
}

// set clamps to [−10, 10], while setNormalised computes min + n × range unchecked. So 0.75 gives
// −10 + 15 = 5, and 1.5 gives −10 + 30 = 20.
TEST (MiniPluginControls, SetClampsToTheRangeButSetNormalisedDoesNot)
{
    struct Case
    {
        const char* what;
        void (*change) (Parameter&);
        float expected;
    };

    const Case cases[] = {
        { "set above max", [] (Parameter& p) { p.set (12); }, 10 },
        { "set below min", [] (Parameter& p) { p.set (-12); }, -10 },
        { "set inside", [] (Parameter& p) { p.set (3); }, 3 },
        { "setNormalised 0.75", [] (Parameter& p) { p.setNormalised (0.75f); }, 5 },
        { "setNormalised 1.5", [] (Parameter& p) { p.setNormalised (1.5f); }, 20 },
        { "setNormalised -0.5", [] (Parameter& p) { p.setNormalised (-0.5f); }, -20 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto control = MiniPlugin::Dial ("Gain", -10, 10);
        c.change (control);
        // Converting a control to float yields its current value.
        EXPECT_FLOAT_EQ (static_cast<float> (control), c.expected);
    }

    auto control = MiniPlugin::Dial ("Gain", -10, 10);
    // set returns the control itself, so calls can be chained; range() is max − min, here 20.
    EXPECT_EQ (&control.set (1), &control);
    EXPECT_FLOAT_EQ (control.range(), 20);
}

//==============================================================================
TEST (MiniPluginControls, AdditionsBeyondACapacityLeaveTheRecordUnchanged)
{
    // Controls, options on control 0 and groups are all filled to their capacities before any case
    // tries one more.
    auto full = std::make_unique<Parameters>();
    for (std::uint32_t i = 0; i < MiniPlugin::MAX_PARAMETERS; ++i)
        full->add ("Control", Parameter::ROTARY, 0, 1, 0.5f);
    for (std::uint32_t i = 0; i < MiniPlugin::MAX_OPTIONS; ++i)
        (*full)[0].options.add ("Option");
    for (std::uint32_t i = 0; i < MiniPlugin::MAX_GROUPS; ++i)
        full->groups.add ({ "Group", MiniPlugin::AUTO_SIZE, i, 1 });

    struct Case
    {
        const char* what;
        void (*add) (Parameters&);
    };

    const Case cases[] = {
        { "a 129th control", [] (Parameters& p) { p.add (MiniPlugin::Dial ("Extra")); } },
        { "a 129th control by +=", [] (Parameters& p) { p += MiniPlugin::Dial ("Extra"); } },
        { "a 129th control by name", [] (Parameters& p) { p.add ("Extra", Parameter::SLIDER, 0, 2, 1); } },
        { "a 129th menu by name", [] (Parameters& p) { p.add ("Extra", Parameter::MENU, { "A", "B" }); } },
        { "a 129th blank slot", [] (Parameters& p) { EXPECT_EQ (p.add(), nullptr); } },
        { "an 11th group", [] (Parameters& p) { p.groups.add ({ "Extra", MiniPlugin::AUTO_SIZE, 0, 2 }); } },
        { "an 11th blank group", [] (Parameters& p) { EXPECT_EQ (p.groups.add(), nullptr); } },
        { "a 129th option", [] (Parameters& p) { p[0].options.add ("Extra"); } },
        { "a 129th blank option", [] (Parameters& p) { EXPECT_EQ (p[0].options.add(), nullptr); } },
    };

    auto attempt = std::make_unique<Parameters>();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh byte copy of the full record, so one case's attempt cannot
        // affect the next.
        std::memcpy (static_cast<void*> (attempt.get()), full.get(), sizeof (Parameters));
        c.add (*attempt);
        // The whole record must match byte for byte: a refused addition may not touch counts,
        // slots or names.
        EXPECT_EQ (std::memcmp (attempt.get(), full.get(), sizeof (Parameters)), 0);
    }
}

// changed compares each counted control with a stored copy in value[], updates that copy, and
// reports true only on the first check after a change.
TEST (MiniPluginControls, ChangedReportsEachNewValueOnce)
{
    auto params = std::make_unique<Parameters>();
    *params = { MiniPlugin::Dial ("A"), MiniPlugin::Dial ("B"), MiniPlugin::Dial ("C") };

    EXPECT_FALSE (params->changed());

    (*params)[1].value = 0.5f;
    EXPECT_TRUE (params->changed());
    EXPECT_EQ (params->value[1], 0.5f);
    EXPECT_FALSE (params->changed());

    // Controls beyond the count are not looked at.
    (*params)[5].value = 1.0f;
    EXPECT_FALSE (params->changed());
}

// getGroup returns the first group whose [start, start + length) holds the index. Indexes 2 and 3
// lie in both A and B and give A, 4 and 5 give B, and 6 gives none. The empty group holds nothing,
// and the Wraps group, whose end overflows 32 bits, matches neither 6, 10 nor −1.
TEST (MiniPluginControls, GetGroupReturnsTheFirstGroupThatContainsTheIndex)
{
    auto params = std::make_unique<Parameters>();
    params->groups.add ({ "A", MiniPlugin::AUTO_SIZE, 0, 4 });
    params->groups.add ({ "B", MiniPlugin::AUTO_SIZE, 2, 4 });
    params->groups.add ({ "Empty", MiniPlugin::AUTO_SIZE, 10, 0 });
    params->groups.add ({ "Wraps", MiniPlugin::AUTO_SIZE, 0xFFFFFFF0u, 0x20 });

    struct Case
    {
        int index;
        const char* group;
    };

    const Case cases[] = { { 0, "A" }, { 2, "A" },     { 3, "A" },      { 4, "B" },
                           { 5, "B" }, { 6, nullptr }, { 10, nullptr }, { -1, nullptr } };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("index " + std::to_string (c.index));
        const auto* group = params->getGroup (c.index);
        // inGroup must agree with whether getGroup found a group.
        EXPECT_EQ (params->inGroup (c.index), c.group != nullptr);
        if (c.group == nullptr)
        {
            EXPECT_EQ (group, nullptr);
            continue;
        }

        ASSERT_NE (group, nullptr) << "expected " << c.group;
        EXPECT_STREQ (group->name, c.group);
    }
}

//==============================================================================
// A collection laid out differently from the ABI records but with the same field names,
// as the DSP library's controls are: wider numbers, a different enumeration, a value
// type that converts to a number, and controls reached through indexing.
namespace Lookalike
{
// The numbering differs from Parameter::Type, yet a Menu here must become Parameter::MENU in the
// copy.
enum class Kind : int
{
    Rotary = 1,
    Menu = 5
};

// Held as a double and read through its conversion, as the value and smoothed fields are read.
struct Signal
{
    double sample = 0;
    operator double() const { return sample; }
};

// 33 characters per text, with a conversion to const char* for copying names and options.
struct Label
{
    char text[33] {};
    operator const char*() const { return text; }
};

struct Extent
{
    int x = -1, y = -1, width = -1, height = -1;
};

// Holds 130 options, more than a control keeps, and stores its range and starting value as
// doubles.
struct Control
{
    Label name;
    Kind type = Kind::Rotary;
    double min = 0, max = 1, initial = 0;
    Extent size;
    struct
    {
        std::uint32_t count = 0;
        Label items[130];
    } options;
    Signal value, smoothed;
};

struct Group
{
    Label name;
    Extent size;
    std::uint32_t start = 0, length = 0;
};

// Holds pointers to the controls and 12 groups, more than a record keeps; operator[] dereferences
// the stored pointer.
struct Controls
{
    std::uint32_t count = 0;
    std::vector<const Control*> entries;
    struct
    {
        std::uint32_t count = 0;
        Group items[12];
    } groups;

    const Control& operator[] (std::uint32_t i) const { return *entries[i]; }
};
} // namespace Lookalike

// The copy keeps the first 128 controls, the first 128 options of each and the first 10 groups,
// and converts each value to the record's types.
TEST (MiniPluginControls, CopyingFromARecordWithTheSameFieldNamesKeepsWhatFits)
{
    auto menu = std::make_unique<Lookalike::Control>();
    std::strcpy (menu->name.text, "Wave");
    menu->type = Lookalike::Kind::Menu;
    menu->min = 0;
    // max stays 129 in the copy even though only 128 options are kept; the range is copied, not
    // recomputed.
    menu->max = 129;
    menu->initial = 0;
    menu->size = { 1, 2, 3, 4 };
    menu->options.count = 130;
    for (int i = 0; i < 130; ++i)
        std::snprintf (menu->options.items[i].text, 33, "Option %d", i);
    menu->value.sample = 7;
    menu->smoothed.sample = 6.5;

    Lookalike::Controls collection;
    collection.count = 130;
    // All 130 entries point at the same control, so every copied control is the menu.
    collection.entries.assign (130, menu.get());
    collection.groups.count = 12;
    for (std::uint32_t i = 0; i < 12; ++i)
    {
        std::snprintf (collection.groups.items[i].name.text, 33, "Group %u", i);
        collection.groups.items[i].size = { 9, 8, 7, 6 };
        collection.groups.items[i].start = i;
        collection.groups.items[i].length = 2;
    }

    // Indexing reaches the referenced control, so a later change shows in the copy.
    menu->value.sample = 9;

    auto params = std::make_unique<Parameters>();
    *params = collection;

    ASSERT_EQ (params->count, 128u);
    const auto& last = (*params)[127];
    EXPECT_STREQ (last.name, "Wave");
    EXPECT_EQ (last.type, Parameter::MENU);
    EXPECT_EQ (last.max, 129.0f);
    EXPECT_EQ (last.size.y, 2);
    EXPECT_EQ (last.options.count, 128u);
    EXPECT_STREQ (last.options[127], "Option 127");
    // Value is 9, not 7, because the copy reads through the pointer after the change.
    EXPECT_EQ (last.value, 9.0f);
    EXPECT_EQ (last.smoothed, 6.5f);

    ASSERT_EQ (params->groups.count, 10u);
    EXPECT_STREQ (params->groups[9].name, "Group 9");
    EXPECT_EQ (params->groups[9].start, 9u);
    EXPECT_EQ (params->groups[9].length, 2u);
    EXPECT_EQ (params->groups[9].size.height, 6);

    // Copying a record onto itself changes nothing.
    auto before = std::make_unique<Parameters>();
    // A byte snapshot is taken so the self-copy can be checked for any change at all.
    std::memcpy (static_cast<void*> (before.get()), params.get(), sizeof (Parameters));
    params->copyFrom (*params);
    EXPECT_EQ (std::memcmp (before.get(), params.get(), sizeof (Parameters)), 0);
}

// Assigning a brace list sets count to the list's length and empties the groups, whatever was
// there before.
TEST (MiniPluginControls, AssigningABraceListReplacesControlsAndDropsGroups)
{
    auto params = std::make_unique<Parameters>();
    params->add ("Old");
    params->add ("Older");
    params->add ("Oldest");
    params->groups.add ({ "Old", MiniPlugin::AUTO_SIZE, 0, 3 });

    *params = { MiniPlugin::Toggle ("On", true), MiniPlugin::Button ("Go") };

    EXPECT_EQ (params->count, 2u);
    EXPECT_EQ (params->groups.count, 0u);
    EXPECT_STREQ ((*params)[0].name, "On");
    EXPECT_EQ ((*params)[1].type, Parameter::BUTTON);
}
} // namespace
