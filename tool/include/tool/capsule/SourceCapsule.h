// The source capsule's outer layout: the bytes every mini-plugin carries so its project can
// be recovered later. A 56-byte header (all integers little-endian) guards a ZIP payload:
//   0  "VEMRASRC"   8  version 1 (u32)   12  header size 56 (u32)
//   16 payload size (u64, at most 64 MiB)   24  SHA-256 of the payload (32 bytes)
//   56 payload
// What the payload holds is CapsulePacker's and CapsuleReader's business.
#pragma once

#include "tool/capsule/ByteRange.h"

#include <juce_core/juce_core.h>

namespace Tarpo
{
constexpr std::uint32_t capsuleVersion = 1;
constexpr std::uint32_t capsuleHeaderSize = 56;
constexpr std::uint64_t maximumCapsulePayloadSize = 0x4000000; // compressed
constexpr juce::int64 maximumCapsuleContentSize = 0x10000000;  // all entries uncompressed
constexpr int maximumCapsuleEntries = 8192;                    // the manifest included

/** The header for the payload followed by the payload. The payload must not be larger
    than maximumCapsulePayloadSize (an assertion: packers check first). */
juce::MemoryBlock makeSourceCapsule (ByteView payload);

/** Writes the header into the first capsuleHeaderSize bytes of a block whose payload
    follows them, so a packer can write the payload in place and copy nothing. */
void sealSourceCapsule (juce::MemoryBlock& capsule);

/** The capsule at the start of the bytes (header and payload; anything after them, such as
    a section's padding, is left out). Raises "Invalid source capsule" for fewer than 56
    bytes or no magic, "Invalid capsule version/size" for another version or header size, a
    payload size above the limit or more than the bytes hold, and "Source checksum mismatch"
    when the payload's SHA-256 differs from the header's. */
ByteView verifySourceCapsule (ByteView bytes);

/** The payload of a capsule that verifySourceCapsule returned. */
ByteView getCapsulePayload (ByteView verifiedCapsule);

/** The verified capsule (header and payload only) of a capsule file, or of a binary that
    carries one in its source section (when the file does not begin with the magic). Raises
    "Could not read binary" when the file cannot be read whole or exceeds 1 GiB, the texts
    of findBinarySection, and those of verifySourceCapsule. */
juce::MemoryBlock readSourceCapsule (const juce::File& file);
} // namespace Tarpo
