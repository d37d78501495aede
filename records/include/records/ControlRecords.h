// Checks the control and preset records a mini-plugin hands its host before the host reads
// them: they come from code built minutes ago, and every count, range and text in them is
// used to index, scale and print.
#pragma once

#include <juce_core/juce_core.h>
#include <miniplugin.h>

namespace MiniPlugin::ControlRecords
{
/** Empty when the records are safe to read: counts within their capacities, each used
    control's range, initial and current value finite, each used preset value finite, and
    every used text (control, option, group and preset names) terminated within its field.
    Otherwise the first problem found, e.g. "control 2 has a value that is not finite".
    A range may run either way: an empty menu's maximum is its minimum minus one, and a
    dial may count down. */
juce::String check (const MiniPlugin::Parameters& controls, const MiniPlugin::Presets& presets);

/** Where in a record a problem lies, so that each caller can say it in its own words. */
enum class Part
{
    none,
    controls, // the control count, a control's type, range direction or texts
    options,  // a control's option count
    numbers,  // a control's minimum, maximum or initial value is not finite
    groups    // the group count or a group's name
};

struct Problem
{
    Part part = Part::none;
    juce::String detail; // e.g. "control 2 has 129 options (at most 128)"; empty when none

    bool found() const noexcept { return part != Part::none; }
};

/** A Sound's controls record as every Sound host and the build tool's probe accept it; the
    first problem in this order: at most 128 controls; for each used control in turn a known
    type, at most 128 options, a finite minimum, maximum and initial value, a minimum not
    above the maximum, a name and every used option terminated within their fields; then at
    most 10 groups, each name terminated. The current values are not looked at: a Sound
    host reads them through the sound's exports. */
Problem checkSound (const MiniPlugin::Parameters& controls);

/** value clamped to the control's range, whichever way the range runs. */
float clamp (const MiniPlugin::Parameter& control, float value) noexcept;
} // namespace MiniPlugin::ControlRecords
