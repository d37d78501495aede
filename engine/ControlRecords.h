// Checks the control and preset records a mini-plugin hands its host before the host reads
// them: they come from code built minutes ago, and every count, range and text in them is
// used to index, scale and print.
#pragma once

#include <juce_core/juce_core.h>
#include <miniplugin.h>

namespace ControlRecords
{
/** Empty when the records are sound: counts within their capacities, each used control's
    range, initial and current value finite with min <= max, each used preset value finite,
    and every used text (control, option, group and preset names) terminated within its
    field. Otherwise the first problem found, e.g. "control 2 has the range [1, -1]". */
juce::String check (const MiniPlugin::Parameters& controls, const MiniPlugin::Presets& presets);
} // namespace ControlRecords
