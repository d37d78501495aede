// Reads of the mini-plugin's flat control and preset records as another module sees them:
// little-endian words and 33-byte captions at fixed offsets, so the checks do not lean on the
// machine's own byte order or on the declarations they check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace RecordBytes
{
inline std::uint32_t u32At (const void* record, std::size_t offset)
{
    const auto* b = static_cast<const unsigned char*> (record) + offset;
    return std::uint32_t (b[0]) | std::uint32_t (b[1]) << 8 | std::uint32_t (b[2]) << 16 | std::uint32_t (b[3]) << 24;
}

inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline std::uint32_t bitsOf (std::int32_t value) { return static_cast<std::uint32_t> (value); }

/** The text at offset, or a note when its 33 bytes hold no terminator. */
inline std::string captionAt (const void* record, std::size_t offset)
{
    const auto* text = static_cast<const char*> (record) + offset;
    const auto length = ::strnlen (text, 33);
    return length == 33 ? std::string ("<no terminator>") : std::string (text, length);
}

/** Where control i and group i start in the control list record, and preset i in the preset list. */
constexpr std::size_t controlAt (std::size_t i) { return 4 + 4304 * i; }
constexpr std::size_t groupAt (std::size_t i) { return 551432 + 60 * i; }
constexpr std::size_t presetAt (std::size_t i) { return 4 + 552 * i; }
} // namespace RecordBytes
