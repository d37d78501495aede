/*
 * Checks a mini-plugin's controls and presets records before they are read, by two paths that both
 * stop at the first problem. check returns that problem as text; it also checks each control's
 * current value and the presets, and accepts a range that runs either way. checkSound returns a
 * Problem tagged with a Part, in the fixed order its header gives, and ignores current values and
 * presets. On both paths each count is compared with its maximum before any item under it is read.
 * clamp is independent of both checks.
 */
#include "records/ControlRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MiniPlugin::ControlRecords
{
namespace
{
template <std::uint32_t Size>
bool isTerminated (const MiniPlugin::Text<Size>& text)
{
    // Searches the whole fixed field for a 0 byte and reads nothing beyond it, so a text filled to
    // the last byte without a terminator fails.
    return std::memchr (text.string, 0, sizeof (text.string)) != nullptr;
}

// Checks in the order name, numbers, option count, options; min above max is not checked here,
// because check accepts ranges that run downwards.
juce::String checkControl (const MiniPlugin::Parameter& control, std::uint32_t index)
{
    const auto which = "control " + juce::String (index);

    if (! isTerminated (control.name))
        return which + " has an unterminated name";

    // Unlike checkSoundControl, the current value is included as well.
    for (const float number : { control.min, control.max, control.initial, control.value })
        if (! std::isfinite (number))
            return which + " has a value that is not finite";

    // Must come before the option loop, which indexes items up to count.
    if (control.options.count > MiniPlugin::MAX_OPTIONS)
        return which + " has " + juce::String (control.options.count) + " options (at most "
            + juce::String (MiniPlugin::MAX_OPTIONS) + ")";

    for (std::uint32_t option = 0; option < control.options.count; ++option)
        if (! isTerminated (control.options.items[option]))
            return which + " has an unterminated option " + juce::String (option);

    return {};
}

// The value count is compared only with MAX_PARAMETERS, not with the number of controls the record
// declares.
juce::String checkPreset (const MiniPlugin::Preset& preset, std::uint32_t index)
{
    const auto which = "preset " + juce::String (index);

    if (! isTerminated (preset.name))
        return which + " has an unterminated name";

    if (preset.values.count > MiniPlugin::MAX_PARAMETERS)
        return which + " has " + juce::String (preset.values.count) + " values (at most "
            + juce::String (MiniPlugin::MAX_PARAMETERS) + ")";

    for (std::uint32_t value = 0; value < preset.values.count; ++value)
        if (! std::isfinite (preset.values.items[value]))
            return which + " has a value that is not finite";

    return {};
}
// For example, before "it declares ", count 130, after " controls" and most 128 give "it declares
// 130 controls (at most 128)".
juce::String tooMany (const juce::String& before, std::uint32_t count, const juce::String& after, std::uint32_t most)
{
    return before + juce::String (count) + after + " (at most " + juce::String (most) + ")";
}

Problem checkSoundControl (const MiniPlugin::Parameter& control, std::uint32_t index)
{
    const auto which = "control " + juce::String (index);

    // Any type value below NONE or above WHEEL is unknown; it is printed as an int, since it has
    // no name.
    if (control.type < MiniPlugin::Parameter::NONE || control.type > MiniPlugin::Parameter::WHEEL)
        return { Part::controls, which + " has an unknown type " + juce::String ((int) control.type) };
    if (control.options.count > MiniPlugin::MAX_OPTIONS)
        return { Part::options, tooMany (which + " has ", control.options.count, " options", MiniPlugin::MAX_OPTIONS) };
    if (! std::isfinite (control.min) || ! std::isfinite (control.max) || ! std::isfinite (control.initial))
        return { Part::numbers, which + " has a range or initial value that is not finite" };
    // Reached only with finite numbers, so a NaN can never pass this comparison by making it
    // false.
    if (control.min > control.max)
        return { Part::controls, which + " has a range that runs downwards" };
    if (! isTerminated (control.name))
        return { Part::controls, which + " has an unterminated name" };

    for (std::uint32_t option = 0; option < control.options.count; ++option)
        if (! isTerminated (control.options.items[option]))
            return { Part::controls, which + " has an unterminated option " + juce::String (option) };

    return {};
}
} // namespace

// Returns the first problem found: the control count, then each control in index order, then the
// group count, then each group's name.
Problem checkSound (const MiniPlugin::Parameters& controls)
{
    if (controls.count > MiniPlugin::MAX_PARAMETERS)
        return { Part::controls, tooMany ("it declares ", controls.count, " controls", MiniPlugin::MAX_PARAMETERS) };

    for (std::uint32_t i = 0; i < controls.count; ++i)
        if (auto problem = checkSoundControl (controls.items[i], i); problem.found())
            return problem;

    if (controls.groups.count > MiniPlugin::MAX_GROUPS)
        return { Part::groups, tooMany ("it declares ", controls.groups.count, " control groups", MiniPlugin::MAX_GROUPS) };

    for (std::uint32_t i = 0; i < controls.groups.count; ++i)
        if (! isTerminated (controls.groups.items[i].name))
            return { Part::groups, "control group " + juce::String (i) + " has an unterminated name" };

    return {};
}

// Sorting the two ends makes a downward range work: with min 10 and max 0, 12 gives 10 and -1
// gives 0. A NaN value fails both comparisons and is returned as it is.
float clamp (const MiniPlugin::Parameter& control, float value) noexcept
{
    const float low = std::min (control.min, control.max);
    const float high = std::max (control.min, control.max);
    return value < low ? low : (value > high ? high : value);
}

// Order is the control count, the controls, the group count, the group names, the preset count,
// then the presets; the first failure ends the check.
juce::String check (const MiniPlugin::Parameters& controls, const MiniPlugin::Presets& presets)
{
    if (controls.count > MiniPlugin::MAX_PARAMETERS)
        return "it declares " + juce::String (controls.count) + " controls (at most "
            + juce::String (MiniPlugin::MAX_PARAMETERS) + ")";

    for (std::uint32_t i = 0; i < controls.count; ++i)
        if (auto problem = checkControl (controls.items[i], i); problem.isNotEmpty())
            return problem;

    if (controls.groups.count > MiniPlugin::MAX_GROUPS)
        return "it declares " + juce::String (controls.groups.count) + " control groups (at most "
            + juce::String (MiniPlugin::MAX_GROUPS) + ")";

    for (std::uint32_t i = 0; i < controls.groups.count; ++i)
        if (! isTerminated (controls.groups.items[i].name))
            return "control group " + juce::String (i) + " has an unterminated name";

    // The preset limit comes from the record's own capacity() rather than from a constant.
    if (presets.count > presets.capacity())
        return "it declares " + juce::String (presets.count) + " presets (at most " + juce::String (presets.capacity())
            + ")";

    for (std::uint32_t i = 0; i < presets.count; ++i)
        if (auto problem = checkPreset (presets.items[i], i); problem.isNotEmpty())
            return problem;

    return {};
}
} // namespace MiniPlugin::ControlRecords
