// Bounded slices and integer reads.
#include "tool/capsule/ByteRange.h"

#include "files/ToolError.h"

#include <stdexcept>

namespace Tarpo
{
// Testing length against size - offset, after offset is known to be at most size, avoids overflow
// in offset + length. For size 100, offset 90 and length 20, 20 > 10 fails. A zero length at
// offset == size gives an empty view.
ByteView sliceBytes (ByteView block, std::uint64_t offset, std::uint64_t length)
{
    if (offset > block.size() || length > block.size() - offset)
        fail ("Truncated binary");

    return block.subspan ((size_t) offset, (size_t) length);
}

// The value is built from the most significant byte down, so a little-endian read takes the bytes
// from last to first: bytes 01 02 read as 2 little-endian bytes give 0x0201. A width outside 1 to
// 8 throws invalid_argument instead of calling fail.
std::uint64_t readUnsigned (ByteView block, std::uint64_t offset, int numBytes, bool bigEndian)
{
    if (numBytes < 1 || numBytes > 8)
        throw std::invalid_argument ("readUnsigned reads 1 to 8 bytes");

    const auto bytes = sliceBytes (block, offset, (std::uint64_t) numBytes);
    std::uint64_t value = 0;

    for (int i = 0; i < numBytes; ++i)
    {
        const auto byte = bytes[(size_t) (bigEndian ? i : numBytes - 1 - i)];
        value = (value << 8) | byte;
    }

    return value;
}
} // namespace Tarpo
