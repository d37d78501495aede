// What the writer of the variables dump (for the line debugger's "frame dump") and its reader
// (the variables view) agree on: the element tags, the bounds and the types whose record
// carries three elements between its type and its value.
#pragma once

#include <string_view>

namespace Debug::VariablesDumpFormat
{
constexpr char scopeTag = '@';
constexpr char textTag = 'S';
constexpr char integerTag = 'i';
constexpr char compoundTag = 'C';
constexpr char byteTag = 'b';

/** Children of one compound that are written and read; the rest are not sent. */
constexpr int maxChildren = 101;

/** A type spelled exactly as one of the DSP library's six units (without "vemra::"). */
constexpr bool hasUnitElements (std::string_view type) noexcept
{
    return type == "Pitch" || type == "Frequency" || type == "Amplitude" || type == "Gain" || type == "Phase"
        || type == "Velocity";
}
} // namespace Debug::VariablesDumpFormat
