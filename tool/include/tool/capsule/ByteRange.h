// Bounded reads over a block of bytes read from a file: every offset and length taken from
// the data itself (section tables, headers) goes through these before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Tarpo
{
using ByteView = std::span<const std::uint8_t>;

/** The bytes of a block that has getData() and getSize(), such as a juce::MemoryBlock. */
template <typename Block>
ByteView viewOf (const Block& block)
{
    return { static_cast<const std::uint8_t*> (block.getData()), block.getSize() };
}

/** The bytes from offset to offset + length. Raises "Truncated binary" when the block is
    shorter than the offset or fewer than length bytes follow it (no overflow for any input). */
ByteView sliceBytes (ByteView block, std::uint64_t offset, std::uint64_t length);

/** The unsigned integer of numBytes (1 to 8) bytes at offset, little-endian unless bigEndian.
    Raises "Truncated binary" when the bytes are not all inside the block. */
std::uint64_t readUnsigned (ByteView block, std::uint64_t offset, int numBytes, bool bigEndian = false);
} // namespace Tarpo
