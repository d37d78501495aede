// The VST3 class id a VST2 plug-in presents, computed as its definition says: the text of
// the kind ('VST' 565354, or 'VSE' 565345 for the controller), the id in eight digits and
// the codes of the fixed name's first nine characters (A-Z lower-cased), read back as a
// GUID's fields, the first three least significant byte first.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::array<std::uint8_t, 16> classIdFromText (bool forController, std::uint32_t id, const std::string& fixedName)
{
    char text[33] = {};
    int written = std::snprintf (text, sizeof (text), "%06X%08X", forController ? 0x565345u : 0x565354u, id);
    for (size_t i = 0; i < 9; ++i)
    {
        char c = fixedName.at (i);
        if (c >= 'A' && c <= 'Z')
            c = char (c - 'A' + 'a');
        written += std::snprintf (text + written, sizeof (text) - (size_t) written, "%02X",
                                  (unsigned) (unsigned char) c);
    }
    EXPECT_EQ (written, 32);

    unsigned int first = 0, second = 0, third = 0, rest[8] = {};
    EXPECT_EQ (std::sscanf (text, "%8x%4x%4x%2x%2x%2x%2x%2x%2x%2x%2x", &first, &second, &third, &rest[0], &rest[1],
                            &rest[2], &rest[3], &rest[4], &rest[5], &rest[6], &rest[7]),
               11);
    std::array<std::uint8_t, 16> bytes {};
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) i] = std::uint8_t (first >> (8 * i));
    bytes[4] = std::uint8_t (second);
    bytes[5] = std::uint8_t (second >> 8);
    bytes[6] = std::uint8_t (third);
    bytes[7] = std::uint8_t (third >> 8);
    for (size_t i = 0; i < 8; ++i)
        bytes[8 + i] = std::uint8_t (rest[i]);
    return bytes;
}
