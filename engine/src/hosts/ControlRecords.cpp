/*
 * Checks that a mini-plugin's control, group and preset records hold only what they claim. It also
 * clamps a value into a control's range. check() tests each count against its limit before walking
 * the items, so no loop indexes past an array. It returns the first problem found as text, or an
 * empty string when every record passes.
 */
#include "engine/hosts/ControlRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::ControlRecords
{
namespace
{
template <std::uint32_t Size>
bool isTerminated (const MiniPlugin::Text<Size>& text)
{
    // Searches the whole fixed array for a zero byte. If one is found, reading the text as a C
    // string stops inside the array.
    return std::memchr (text.string, 0, sizeof (text.string)) != nullptr;
}

juce::String checkControl (const MiniPlugin::Parameter& control, std::uint32_t index)
{
    const auto which = "control " + juce::String (index);

    if (! isTerminated (control.name))
        return which + " has an unterminated name";

    // All four of min, max, initial and value must be finite. A NaN or infinity in any of them
    // refuses the control.
    for (const float number : { control.min, control.max, control.initial, control.value })
        if (! std::isfinite (number))
            return which + " has a value that is not finite";

    // The count is checked before the loop below so that items[option] stays in bounds.
    if (control.options.count > MiniPlugin::MAX_OPTIONS)
        return which + " has " + juce::String (control.options.count) + " options (at most "
            + juce::String (MiniPlugin::MAX_OPTIONS) + ")";

    for (std::uint32_t option = 0; option < control.options.count; ++option)
        if (! isTerminated (control.options.items[option]))
            return which + " has an unterminated option " + juce::String (option);

    return {};
}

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
} // namespace

float clamp (const MiniPlugin::Parameter& control, float value) noexcept
{
    // Works when min and max are given in either order. For example, with min 1 and max -1, low is
    // -1 and high is 1, so a value of 3 becomes 1. A NaN value fails both comparisons and comes
    // back unchanged.
    const float low = std::min (control.min, control.max);
    const float high = std::max (control.min, control.max);
    return value < low ? low : (value > high ? high : value);
}

juce::String check (const MiniPlugin::Parameters& controls, const MiniPlugin::Presets& presets)
{
    // The control count is checked first, because the loop below indexes items up to count.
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

    // Presets are bounded by the array's own capacity rather than by a named limit.
    if (presets.count > presets.capacity())
        return "it declares " + juce::String (presets.count) + " presets (at most " + juce::String (presets.capacity())
            + ")";

    for (std::uint32_t i = 0; i < presets.count; ++i)
        if (auto problem = checkPreset (presets.items[i], i); problem.isNotEmpty())
            return problem;

    return {};
}
} // namespace Engine::ControlRecords
