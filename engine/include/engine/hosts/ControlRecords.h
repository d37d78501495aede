// Checks the control and preset records a mini-plugin hands its host before the host reads
// them: they come from code built minutes ago, and every count, range and text in them is
// used to index, scale and print.
#pragma once

#include <juce_core/juce_core.h>
#include <miniplugin.h>

namespace Engine::ControlRecords
{
/** Empty when the records are safe to read: counts within their capacities, each used
    control's range, initial and current value finite, each used preset value finite, and
    every used text (control, option, group and preset names) terminated within its field.
    Otherwise the first problem found, e.g. "control 2 has a value that is not finite".
    A range may run either way: an empty menu's maximum is its minimum minus one, and a
    dial may count down. */
juce::String check (const MiniPlugin::Parameters& controls, const MiniPlugin::Presets& presets);

/** value clamped to the control's range, whichever way the range runs. */
float clamp (const MiniPlugin::Parameter& control, float value) noexcept;
} // namespace Engine::ControlRecords
