// Reads of the mini-plugin's flat control and preset records as another module sees them:
// little-endian words and 33-byte captions at fixed offsets, so the checks do not lean on the
// machine's own byte order or on the declarations they check.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

struct WordAt
{
    std::string what;
    std::size_t offset;
    std::uint32_t bits;
};

struct TextAt
{
    std::string what;
    std::size_t offset;
    std::string text;
};

/** Expects each word and caption of the record at its offset, each failure naming what and where. */
inline void expectBytes (const void* record, const std::vector<WordAt>& words, const std::vector<TextAt>& texts)
{
    for (auto& word : words)
    {
        SCOPED_TRACE (word.what + " at " + std::to_string (word.offset));
        EXPECT_EQ (u32At (record, word.offset), word.bits);
    }

    for (auto& text : texts)
    {
        SCOPED_TRACE (text.what + " at " + std::to_string (text.offset));
        EXPECT_EQ (captionAt (record, text.offset), text.text);
    }
}
} // namespace RecordBytes
