// How many bytes one ELF image takes, read from its own headers. A file made of images laid
// end to end (an exported plug-in: its shell, then the built sound, then the identity record)
// is only taken apart safely when each image says exactly where it ends, so nothing guesses
// at a boundary from sizes stored elsewhere.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>

namespace Platform
{
class ElfExtent
{
public:
    /** The length of the 64-bit little-endian ELF image that starts at offset in the file
        behind descriptor (the file offset is not moved): the furthest end of its header, its
        program and section header tables, every segment's file bytes and every section that
        occupies the file. Reads only the headers, each within the file's length. Fails, naming
        the file as name, when the bytes at offset are not such an image, a table is
        malformed, or the image reaches beyond the end of the file (a truncated copy). */
    static Result<std::uint64_t> measure (int descriptor, const std::string& name, std::uint64_t offset = 0);

    /** measure() for the regular file at path, opened without waiting. */
    static Result<std::uint64_t> measure (const std::string& path, std::uint64_t offset = 0);
};
} // namespace Platform
