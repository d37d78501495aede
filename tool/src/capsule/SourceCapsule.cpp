// Writing and checking the capsule header.
#include "tool/capsule/SourceCapsule.h"

#include "tool/capsule/BinarySection.h"
#include "tool/capsule/SectionNames.h"
#include "tool/files/FileHelpers.h"
#include "files/Sha256.h"
#include "files/ToolError.h"

#include <cstring>

namespace Tarpo
{
namespace
{
// The eight bytes at the start of every capsule header. Both verification and readSourceCapsule
// test for them, and readSourceCapsule uses them to choose between a bare capsule and a binary
// section.
constexpr char magic[8] { 'V', 'E', 'M', 'R', 'A', 'S', 'R', 'C' };
// The digest fills header bytes 24 to 55, right after the 8-byte payload size that ends at offset
// 24.
constexpr std::uint64_t checksumOffset = 24, checksumSize = 32;

bool beginsWithMagic (ByteView bytes)
{
    return bytes.size() >= sizeof (magic) && std::memcmp (bytes.data(), magic, sizeof (magic)) == 0;
}

juce::MemoryBlock sha256Of (ByteView bytes)
{
    const auto digest = Sha256::of (bytes.data(), bytes.size());
    return { digest.data(), digest.size() };
}
} // namespace

juce::MemoryBlock makeSourceCapsule (ByteView payload)
{
    juce::MemoryBlock capsule (capsuleHeaderSize + payload.size());
    // The payload goes after the room left for the header, and sealing then fills that room.
    capsule.copyFrom (payload.data(), (int) capsuleHeaderSize, payload.size());
    sealSourceCapsule (capsule);
    return capsule;
}

void sealSourceCapsule (juce::MemoryBlock& capsule)
{
    jassert (capsule.getSize() >= capsuleHeaderSize); // seal a capsule made with room for its header
    // The payload size written is whatever follows the header in the block, so a caller that grows
    // or shrinks the block must seal again.
    const auto payloadSize = capsule.getSize() - capsuleHeaderSize;
    jassert (payloadSize <= maximumCapsulePayloadSize);

    auto* header = static_cast<std::uint8_t*> (capsule.getData());
    // Writes the lowest byte first: the value 0x0102 with size 4 becomes 02 01 00 00.
    const auto putLittleEndian = [header] (size_t offset, std::uint64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i)
            header[offset + i] = (std::uint8_t) (value >> (8 * i));
    };

    std::memcpy (header, magic, sizeof (magic));
    putLittleEndian (8, capsuleVersion, 4);
    putLittleEndian (12, capsuleHeaderSize, 4);
    putLittleEndian (16, payloadSize, 8);

    // The checksum covers the payload alone, so the header fields written above do not affect it.
    const auto digest = Sha256::of (header + capsuleHeaderSize, payloadSize);
    std::memcpy (header + checksumOffset, digest.data(), digest.size());
}

ByteView verifySourceCapsule (ByteView bytes)
{
    // Checking the size first keeps the subtraction in the next test from wrapping below zero.
    if (bytes.size() < capsuleHeaderSize || ! beginsWithMagic (bytes))
        fail ("Invalid source capsule");

    const auto version = readUnsigned (bytes, 8, 4);
    const auto headerSize = readUnsigned (bytes, 12, 4);
    const auto payloadSize = readUnsigned (bytes, 16, 8);

    // A declared payload larger than the bytes actually present is refused, while bytes after the
    // payload are allowed.
    if (version != capsuleVersion || headerSize != capsuleHeaderSize || payloadSize > maximumCapsulePayloadSize
        || payloadSize > bytes.size() - capsuleHeaderSize)
        fail ("Invalid capsule version/size");

    // The returned view drops any trailing bytes, such as padding after a capsule found inside a
    // section.
    const auto capsule = bytes.first ((size_t) (capsuleHeaderSize + payloadSize));
    const auto stored = sliceBytes (capsule, checksumOffset, checksumSize);

    if (sha256Of (getCapsulePayload (capsule)) != juce::MemoryBlock (stored.data(), stored.size()))
        fail ("Source checksum mismatch");

    return capsule;
}

ByteView getCapsulePayload (ByteView verifiedCapsule)
{
    // Reads the payload size from the header again without checking it, so this is only sound on a
    // view that verifySourceCapsule returned.
    return sliceBytes (verifiedCapsule, capsuleHeaderSize, readUnsigned (verifiedCapsule, 16, 8));
}

juce::MemoryBlock readSourceCapsule (const juce::File& file)
{
    const auto bytes = readBinary (file);
    auto contents = viewOf (bytes);

    // A file that does not start with the magic is taken as a binary that holds the capsule in a
    // named section.
    if (! beginsWithMagic (contents))
        contents = findBinarySection (contents, sourceSectionName);

    const auto capsule = verifySourceCapsule (contents);
    // Copies the viewed bytes, because the block they point into is local and is freed on return.
    return { capsule.data(), capsule.size() };
}
} // namespace Tarpo
