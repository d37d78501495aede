// Where the window puts a mini-plugin's control widgets and group boxes, in logical units,
// read only from its control records. The records come from user code, so every count is
// held to what its field can carry and nothing here writes into them.
#pragma once

#include <miniplugin.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Ui::ControlLayout
{
enum class Widget
{
    none,
    rotary,
    button,
    toggle,
    slider,
    menu,
    meter,
    wheel
};

/** The widget a control type gets; NONE (a list's terminator) and unknown types get none. */
Widget widgetFor (const MiniPlugin::Parameter& control);

/** True for the widgets drawn by a juce::Slider. */
bool isSliderWidget (Widget widget);

/** A range a slider can show: both bounds finite and min below max. */
bool hasUsableRange (const MiniPlugin::Parameter& control);

/** The record's control count held to its capacity. */
int controlCount (const MiniPlugin::Parameters& controls);
/** The record's group count held to its capacity (10). */
int groupCount (const MiniPlugin::Parameters& controls);
/** The control's option count held to its capacity (128). */
int optionCount (const MiniPlugin::Parameter& control);

/** True when every group lies inside the control count; otherwise no group box is drawn
    (the record itself is left as the mini-plugin wrote it). */
bool groupsAreValid (const MiniPlugin::Parameters& controls);

/** A slider whose size asks for a width of 1 to 39 has no text box. */
bool hasTextBox (const MiniPlugin::Parameter& control);
/** A SLIDER or METER bar stands upright when its size is at least as high as it is wide. */
bool isVertical (const MiniPlugin::Parameter& control);

struct Placement
{
    bool placed = false; // false for controls without a widget
    juce::Rectangle<int> widget;
    juce::Rectangle<int> label;
};

/** One placement per control (count held to capacity). */
std::vector<Placement> placeWidgets (const MiniPlugin::Parameters& controls);

/** The largest bottom edge of the placed widgets, at least 230. */
int widgetsBottom (const std::vector<Placement>& placements);

/** One box per group (count held to 10); a box of width 0 or less is not drawn. labelEmpty
    tells, per control, whether its label shows no text (its widget then counts from 15
    units below its top). Empty when the groups are not valid. */
std::vector<juce::Rectangle<float>> groupBoxes (const MiniPlugin::Parameters& controls,
                                                const std::vector<Placement>& placements,
                                                const std::vector<bool>& labelEmpty);
} // namespace Ui::ControlLayout
