// Finds a named section in a binary built on any platform, so that a capsule can be
// recovered from a mini-plugin whichever system linked it: 64-bit little-endian ELF, PE32+,
// thin Mach-O (32 or 64 bit, either byte order) and universal (fat) Mach-O files.
// Every count, offset, size and name index comes from the file and is checked against it.
#pragma once

#include "tool/capsule/ByteRange.h"

#include <string_view>

namespace Tarpo
{
/** The raw bytes of the section with the given name (sourceSectionName or
    markerSectionName), as a view into bytes; the linker's padding is part of them.
    ELF: the section whose name in the section-name table equals name (a section without
    file data gives an empty view). PE: the first section whose name, its first 8 bytes up
    to a zero byte, equals name. Mach-O: the first record in a segment command whose first 8
    name bytes are "__source" for sourceSectionName and "__marker" for any other name.
    Universal: every slice is searched with depth + 1 and all must give equal bytes.
    Raises "Nested universal binary" at depth 3 or more; "Truncated binary" for any field or
    range outside the bytes; "Invalid PE" without the "PE" signature; "Invalid PE section
    count" above 4095 sections; "Invalid ELF" for a section-header size other than 64 or a
    section-name table index outside the table; "Invalid fat binary" unless a universal file
    has 1 to 32 slices; "Universal source mismatch" when slices differ; "Invalid Mach-O
    commands" when the load commands overrun the file or number more than 65535; "Invalid
    Mach-O command" for a command size below 8 or beyond the commands; "Invalid Mach-O
    sections" when a segment's records overrun its command. A missing section, or a format
    that is none of these (32-bit or big-endian ELF too), raises "No embedded Vemra source.
    Rebuild this mini-plugin with Belmor's source-embedding build." for sourceSectionName and
    "No embedded Tarpo marker section" for any other name. */
ByteView findBinarySection (ByteView bytes, std::string_view name, int depth = 0);
} // namespace Tarpo
