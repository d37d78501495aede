// Writing and checking the capsule header.
#include "tool/SourceCapsule.h"

#include "tool/BinarySection.h"
#include "tool/FileHelpers.h"
#include "tool/SectionNames.h"
#include "tool/ToolError.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace Tarpo
{
namespace
{
constexpr char magic[8] { 'V', 'E', 'M', 'R', 'A', 'S', 'R', 'C' };
// The checksum follows the magic (8 bytes), version (4), header size (4) and payload size (8): 8 +
// 4 + 4 + 8 = 24. A SHA-256 digest is 32 bytes.
constexpr std::uint64_t checksumOffset = 24, checksumSize = 32;

bool beginsWithMagic (ByteView bytes)
{
    return bytes.size() >= sizeof (magic) && std::memcmp (bytes.data(), magic, sizeof (magic)) == 0;
}

juce::MemoryBlock sha256Of (ByteView bytes) { return juce::SHA256 (bytes.data(), bytes.size()).getRawData(); }
} // namespace

// Writes the header fields at the offsets verifySourceCapsule reads (8, 12, 16, 24), then the
// payload. The digest covers the payload only.
juce::MemoryBlock makeSourceCapsule (ByteView payload)
{
    jassert (payload.size() <= maximumCapsulePayloadSize);

    juce::MemoryOutputStream out (capsuleHeaderSize + payload.size());
    out.write (magic, sizeof (magic));
    out.writeInt ((int) capsuleVersion);
    out.writeInt ((int) capsuleHeaderSize);
    out.writeInt64 ((juce::int64) payload.size());
    out << sha256Of (payload);
    out.write (payload.data(), payload.size());
    return out.getMemoryBlock();
}

ByteView verifySourceCapsule (ByteView bytes)
{
    if (bytes.size() < capsuleHeaderSize || ! beginsWithMagic (bytes))
        fail ("Invalid source capsule");

    const auto version = readUnsigned (bytes, 8, 4);
    const auto headerSize = readUnsigned (bytes, 12, 4);
    const auto payloadSize = readUnsigned (bytes, 16, 8);

    // The subtraction bytes.size() − capsuleHeaderSize cannot wrap, because the check above
    // already guarantees at least a full header.
    if (version != capsuleVersion || headerSize != capsuleHeaderSize || payloadSize > maximumCapsulePayloadSize
        || payloadSize > bytes.size() - capsuleHeaderSize)
        fail ("Invalid capsule version/size");

    // Any bytes past the stated payload are left out of the returned view.
    const auto capsule = bytes.first ((size_t) (capsuleHeaderSize + payloadSize));
    const auto stored = sliceBytes (capsule, checksumOffset, checksumSize);

    if (sha256Of (getCapsulePayload (capsule)) != juce::MemoryBlock (stored.data(), stored.size()))
        fail ("Source checksum mismatch");

    return capsule;
}

// Reads the payload size from offset 16 again without checking it, so this must only be given a
// capsule that verifySourceCapsule has returned.
ByteView getCapsulePayload (ByteView verifiedCapsule)
{
    return sliceBytes (verifiedCapsule, capsuleHeaderSize, readUnsigned (verifiedCapsule, 16, 8));
}

// A file that does not begin with the magic is searched for its source section instead. Either way
// the capsule is verified, and an owned copy of just the capsule's bytes is returned.
juce::MemoryBlock readSourceCapsule (const juce::File& file)
{
    const auto bytes = readBinary (file);
    auto contents = viewOf (bytes);

    if (! beginsWithMagic (contents))
        contents = findBinarySection (contents, sourceSectionName);

    const auto capsule = verifySourceCapsule (contents);
    return { capsule.data(), capsule.size() };
}
} // namespace Tarpo
