// A sound's factory presets: named lists of control values, laid out like the mini-plugin's
// preset records so that an adapter hands them to hosts by plain copying.
#pragma once

#include "array.h"

#include <cstddef>
#include <initializer_list>
#include <type_traits>

namespace vemra
{
/** One value per control, in control order. */
using Values = Array<float, 128>;

/** A named list of control values. */
struct Preset
{
    Caption name;
    Values values;
};

/** At most 128 presets; further additions are ignored. Assigning adds to the list rather
    than replacing it, so a sound can gather the presets of its parts. */
struct Presets : Array<Preset, 128>
{
    using Array<Preset, 128>::add;

    Presets() = default;
    Presets (const Presets&) = default;
    Presets (std::initializer_list<Preset> list) : Array<Preset, 128> (list) {}

    Presets& operator+= (const Preset& preset)
    {
        add (preset);
        return *this;
    }

    /** Appends other's presets in order up to its first unnamed one. */
    Presets& operator= (const Presets& other)
    {
        // Counted first, so a list appended to itself stops at its own end.
        const std::uint32_t available = other.count < 128 ? other.count : 128;

        for (std::uint32_t i = 0; i < available && other.items[i].name.string[0] != 0; ++i)
            add (other.items[i]);

        return *this;
    }

    /** Appends each listed preset. */
    Presets& operator= (std::initializer_list<Preset> list)
    {
        for (auto& preset : list)
            add (preset);

        return *this;
    }

    /** Appends a preset named name holding the given values; nothing when 128 are present. */
    template <class... V, std::enable_if_t<(std::is_convertible_v<V, float> && ...), int> = 0>
    void add (const char* name, V... values)
    {
        if (Preset* preset = add())
        {
            preset->name = name;
            preset->values.clear();
            (preset->values.add (static_cast<float> (values)), ...);
        }
    }
};

static_assert (sizeof (Preset) == 552 && offsetof (Preset, values) == 36,
               "vemra::Preset must match the mini-plugin record");
static_assert (sizeof (Presets) == 70660, "vemra::Presets must match the mini-plugin record");
} // namespace vemra
