// Where the window places a mini-plugin's widgets and group boxes, for records written by
// hand: the layouts the window is known to produce, worked out here from the rules (75 units
// a column, 115 a row, groups 37 below their title and 7 in from their edge), and records a
// careless or hostile sound could hand over.
#include "editor/ControlLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using MiniPlugin::Parameter;
using Rect = juce::Rectangle<int>;
using Box = juce::Rectangle<float>;

// A fresh, empty record on the heap; each test builds its controls and groups into one of these
// before asking the layout about it.
std::unique_ptr<MiniPlugin::Parameters> record() { return std::make_unique<MiniPlugin::Parameters>(); }

// Appends one group named "Group" that covers the `length` controls from index `start`, with
// `size` as its place and size (-1 fields meaning unset, as the cases use them).
void addGroup (MiniPlugin::Parameters& controls, Parameter::Size size, std::uint32_t start, std::uint32_t length)
{
    auto& group = *controls.groups.add();
    group.name = "Group";
    group.size = size;
    group.start = start;
    group.length = length;
}

// One layout to check: the controls are added in order, each listed group spans controls 1 and 2,
// and `widgets` holds the box each control's widget is expected to get.
struct PlacementCase
{
    const char* what;
    std::vector<Parameter> controls;
    std::vector<Parameter::Size> groups; // each group covers controls 1 and 2
    std::vector<Rect> widgets;           // expected, one per control
};

class WidgetPlacement : public ::testing::TestWithParam<PlacementCase>
{};

// Besides the widget box, each label is checked to sit 20 above and 20 left of its widget, 40
// wider and 20 high: a widget at { 25, 50, 50, 60 } has its label at { 5, 30, 90, 20 }.
TEST_P (WidgetPlacement, PutsEachWidgetWhereTheRulesSay)
{
    const auto& c = GetParam();
    auto controls = record();
    for (const auto& control : c.controls)
        controls->add (control);
    for (const auto& size : c.groups)
        addGroup (*controls, size, 1, 2);

    const auto placements = Ui::ControlLayout::placeWidgets (*controls);
    // ASSERT rather than EXPECT: the loop below indexes c.widgets by the placements' index, so the
    // sizes must match first.
    ASSERT_EQ (placements.size(), c.widgets.size());

    for (size_t i = 0; i < placements.size(); ++i)
    {
        EXPECT_TRUE (placements[i].placed) << c.what << ", control " << i;
        EXPECT_EQ (placements[i].widget, c.widgets[i]) << c.what << ", control " << i;
        EXPECT_EQ (placements[i].label, c.widgets[i].translated (-20, -20).withSize (c.widgets[i].getWidth() + 40, 20))
            << c.what << ", control " << i;
    }
}

// Built without a box, these two are placed automatically; the cases only need their types and
// sizes.
const auto dial = MiniPlugin::Dial ("Dial");
const auto menu = MiniPlugin::Menu ("Menu", "A", "B", "C");

// Worked from the rules: automatic widgets sit at x = 25 + 75 * column and y = 50 + 115 * row, so
// the sixth dial goes to (25, 165). In a group at (200, 10) the first widget goes to (207, 47) and
// the next column 75 on, at 282; a width of 40 fits no second column, so the third dial drops a
// row to 47 + 115 = 162. A sized control's own (10, 5) becomes (210, 52): 200 + 10 across, 10 + 37
// + 5 down.
INSTANTIATE_TEST_SUITE_P (
    Layouts, WidgetPlacement,
    ::testing::Values (PlacementCase { "six automatic dials fill a row of five, then start a second",
                                       { dial, dial, dial, dial, dial, dial },
                                       {},
                                       { { 25, 50, 50, 60 },
                                         { 100, 50, 50, 60 },
                                         { 175, 50, 50, 60 },
                                         { 250, 50, 50, 60 },
                                         { 325, 50, 50, 60 },
                                         { 25, 165, 50, 60 } } },
                       PlacementCase { "a menu is 20 high; a sized slider keeps its own box",
                                       { menu, MiniPlugin::Slider ("Bar", 0.0f, 1.0f, 0.0f, { 300, 30, 20, 100 }) },
                                       {},
                                       { { 25, 50, 50, 20 }, { 300, 30, 20, 100 } } },
                       PlacementCase { "a placed group of width 160 holds two columns, 7 in and 37 down",
                                       { dial, dial, dial },
                                       { { 200, 10, 160, -1 } },
                                       { { 25, 50, 50, 60 }, { 207, 47, 50, 60 }, { 282, 47, 50, 60 } } },
                       PlacementCase { "a group narrower than one column lays its controls out in one",
                                       { dial, dial, dial },
                                       { { 200, 10, 40, -1 } },
                                       { { 25, 50, 50, 60 }, { 207, 47, 50, 60 }, { 207, 162, 50, 60 } } },
                       PlacementCase { "a sized control in a placed group is placed from the group's corner",
                                       { dial, MiniPlugin::Dial ("Sized", 0.0f, 1.0f, 0.0f, { 10, 5, 40, 40 }), dial },
                                       { { 200, 10, -1, -1 } },
                                       { { 25, 50, 50, 60 }, { 210, 52, 40, 40 }, { 282, 47, 50, 60 } } },
                       PlacementCase { "a group without a position leaves its controls where they would be",
                                       { dial, dial, dial },
                                       { { -1, -1, -1, -1 } },
                                       { { 25, 50, 50, 60 }, { 100, 50, 50, 60 }, { 175, 50, 50, 60 } } }));

// Control 1 has type NONE and control 2 a type the layout does not place; neither gets a widget,
// so the bottom is 300 + 60 from the first dial alone, not 960 from the one at y 900. With no
// placements at all the bottom is 230.
TEST (ControlLayout, ControlsWithoutAWidgetArePassedOverAndDoNotCountForTheBottom)
{
    auto controls = record();
    controls->add (MiniPlugin::Dial ("Dial", 0.0f, 1.0f, 0.0f, { 10, 300, 50, 60 }));
    controls->add ("None", Parameter::NONE);
    // add() with no arguments hands back a new item that is then filled in by hand, so its type
    // can be set to a number no constructor would give.
    auto* unknown = controls->add();
    *unknown = MiniPlugin::Dial ("Unknown", 0.0f, 1.0f, 0.0f, { 10, 900, 50, 60 });
    unknown->type = static_cast<Parameter::Type> (42);

    const auto placements = Ui::ControlLayout::placeWidgets (*controls);

    ASSERT_EQ (placements.size(), 3u);
    EXPECT_TRUE (placements[0].placed);
    EXPECT_FALSE (placements[1].placed);
    EXPECT_FALSE (placements[2].placed);
    EXPECT_EQ (Ui::ControlLayout::widgetsBottom (placements), 360);
    EXPECT_EQ (Ui::ControlLayout::widgetsBottom ({}), 230);
}

// One group box to check: the group's size, per control whether its label is empty (left empty
// here, all three count as labelled), and the box expected.
struct GroupCase
{
    const char* what;
    Parameter::Size group;
    std::vector<bool> labelEmpty;
    Box box;
};

class GroupBox : public ::testing::TestWithParam<GroupCase>
{};

// Controls 1 and 2 (automatic dials at 100, 50 and 175, 50 when the group has no position)
// form the group.
TEST_P (GroupBox, FramesItsControlsAsTheRulesSay)
{
    const auto& c = GetParam();
    auto controls = record();
    for (int i = 0; i < 3; ++i)
        controls->add (MiniPlugin::Dial ("Dial"));
    addGroup (*controls, c.group, 1, 2);

    // Worked for the automatic case: the dials span x 100 to 225 and y 50 to 110, so the box runs
    // from 93 to 232 (139 wide) and from 13 to 117 (104 high). With empty labels the top counts
    // from 65, giving 28 and a height of 89. Placed at (10, 20) without a width: items at 7 and
    // 82, right edge 132, plus the first x 7 makes 139.
    const auto boxes = Ui::ControlLayout::groupBoxes (*controls, Ui::ControlLayout::placeWidgets (*controls),
                                                      c.labelEmpty.empty() ? std::vector<bool> (3, false)
                                                                           : c.labelEmpty);

    ASSERT_EQ (boxes.size(), 1u) << c.what;
    EXPECT_EQ (boxes[0], c.box) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Groups, GroupBox,
    ::testing::Values (
        GroupCase { "automatic: the widgets' union grown 7 aside, 37 above and 7 below",
                    { -1, -1, -1, -1 },
                    {},
                    { 93.0f, 13.0f, 139.0f, 104.0f } },
        GroupCase { "automatic: widgets whose labels are empty count from 15 below their top",
                    { -1, -1, -1, -1 },
                    { false, true, true },
                    { 93.0f, 28.0f, 139.0f, 89.0f } },
        GroupCase { "placed without a width: items 75 apart from 7, 104 high, right edge plus the first x",
                    { 10, 20, -1, -1 },
                    {},
                    { 10.0f, 20.0f, 139.0f, 104.0f } },
        GroupCase {
            "placed with a size: the record's box", { 10, 20, 300, 150 }, {}, { 10.0f, 20.0f, 300.0f, 150.0f } }));

// Ranges reaching past three controls: 2 + 2 ends at index 3 and 4 starts beyond the end; the last
// two wrap in 32-bit unsigned sums to 0 and 1, inside the controls, yet must still count as
// invalid.
TEST (ControlLayout, GroupsThatReachPastTheControlsDrawNoBoxAndLeaveTheRecordAsItWas)
{
    for (const auto& [start, length] : std::vector<std::pair<std::uint32_t, std::uint32_t>> {
             { 2, 2 }, { 4, 1 }, { 1, 0xffffffffu }, { 0xffffffffu, 2 } })
    {
        auto controls = record();
        for (int i = 0; i < 3; ++i)
            controls->add (MiniPlugin::Dial ("Dial"));
        addGroup (*controls, { -1, -1, -1, -1 }, start, length);
        // A byte copy taken before the calls; the memcmp below requires the layout functions to
        // leave every byte of the record as it was.
        const auto before = std::make_unique<MiniPlugin::Parameters> (*controls);

        const auto placements = Ui::ControlLayout::placeWidgets (*controls);
        EXPECT_FALSE (Ui::ControlLayout::groupsAreValid (*controls)) << start << "+" << length;
        EXPECT_TRUE (Ui::ControlLayout::groupBoxes (*controls, placements, std::vector<bool> (3, false)).empty());
        EXPECT_EQ (std::memcmp (before.get(), controls.get(), sizeof (MiniPlugin::Parameters)), 0);
    }
}

// Counts read from the record are held to what it holds: 50 groups give 10, 500 options give 128,
// and 100000 controls give 128.
TEST (ControlLayout, CountsFromARecordAreHeldToWhatTheirFieldsCarry)
{
    auto controls = record();
    controls->add (MiniPlugin::Dial ("Dial"));
    controls->groups.count = 50;
    // Every group slot gets a drawable box, so the number of boxes returned shows how many groups
    // were counted.
    for (auto& group : controls->groups.items)
        group.size = { 0, 0, 10, 10 };
    controls->items[0].options.count = 500;

    EXPECT_EQ (Ui::ControlLayout::groupCount (*controls), 10);
    EXPECT_EQ (Ui::ControlLayout::optionCount (controls->items[0]), 128);
    // One labelEmpty flag, as the record here holds one added control.
    EXPECT_EQ (Ui::ControlLayout::groupBoxes (*controls, Ui::ControlLayout::placeWidgets (*controls), { false }).size(),
               10u);

    // The count is raised without adding items; placeWidgets still returns one placement per
    // control held to, 128.
    controls->count = 100000;
    EXPECT_EQ (Ui::ControlLayout::controlCount (*controls), 128);
    EXPECT_EQ (Ui::ControlLayout::placeWidgets (*controls).size(), 128u);
}

// Only finite ranges with min below max are usable; equal, reversed or infinite bounds fail, and
// so do NaN bounds, since every comparison with NaN is false.
TEST (ControlLayout, OnlyFiniteRisingRangesCanBeShownOnASlider)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float min, max;
        bool usable;
    } cases[] = { { 0.0f, 1.0f, true }, { -5.0f, 5.0f, true }, { 1.0f, 1.0f, false }, { 2.0f, 1.0f, false },
                  { 0.0f, inf, false }, { -inf, 0.0f, false }, { nan, 1.0f, false },  { 0.0f, nan, false } };

    for (const auto& c : cases)
    {
        auto control = MiniPlugin::Dial ("Dial");
        control.min = c.min;
        control.max = c.max;
        EXPECT_EQ (Ui::ControlLayout::hasUsableRange (control), c.usable) << c.min << " .. " << c.max;
    }
}

// A slider narrower than 40 (20, 39 or 1 wide) loses its text box and 40 keeps it; it stands
// upright unless wider than tall, so 1 x 1 is upright, and an unsized slider (all -1) keeps its
// text box and stands upright.
TEST (ControlLayout, NarrowSlidersLoseTheirTextBoxAndTallOnesStandUpright)
{
    const struct
    {
        Parameter::Size size;
        bool textBox, vertical;
    } cases[] = { { { 0, 0, 20, 100 }, false, true }, { { 0, 0, 39, 10 }, false, false },
                  { { 0, 0, 40, 100 }, true, true },  { { 0, 0, 100, 20 }, true, false },
                  { { -1, -1, -1, -1 }, true, true }, { { 0, 0, 1, 1 }, false, true } };

    for (const auto& c : cases)
    {
        auto control = MiniPlugin::Slider ("Bar", 0.0f, 1.0f, 0.0f, c.size);
        EXPECT_EQ (Ui::ControlLayout::hasTextBox (control), c.textBox) << c.size.width << " x " << c.size.height;
        EXPECT_EQ (Ui::ControlLayout::isVertical (control), c.vertical) << c.size.width << " x " << c.size.height;
    }
}
} // namespace
