// The capsule header: what it holds, how a capsule file is read back, and the text each
// kind of damage to the header or payload is refused with.
#include "tool/capsule/SourceCapsule.h"

#include "CapsuleTestHelpers.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

using CapsuleTests::blockOf;
using CapsuleTests::textOf;
using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// The payload mixes text with the bytes 0x01, 0x02 and 0xff. It is 25 bytes long, which is the
// payload size the header is expected to record.
const std::string payload = "PK-like payload bytes \x01\x02\xff";

// Builds a fresh capsule around the payload. The tests start from these bytes and damage copies of
// them.
std::string validCapsule() { return textOf (Tarpo::makeSourceCapsule (Tarpo::viewOf (blockOf (payload)))); }

// Verifies raw bytes as a capsule and returns the bytes the verified view covers, so any refusal
// surfaces as the verifier's error text.
std::string verified (const std::string& bytes)
{
    const auto block = blockOf (bytes);
    const auto capsule = Tarpo::verifySourceCapsule (Tarpo::viewOf (block));
    return { (const char*) capsule.data(), capsule.size() };
}

// Overwrites size bytes at offset with value, least significant byte first. For example, value 2
// with size 4 at offset 8 writes 02 00 00 00.
std::string withUnsigned (std::string bytes, size_t offset, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + (size_t) i] = (char) (value >> (8 * i));
    return bytes;
}
} // namespace

TEST (TarpoSourceCapsule, WritesMagicVersionSizesAndThePayloadChecksum)
{
    const auto capsule = validCapsule();
    const auto digest = juce::SHA256 (payload.data(), payload.size()).getRawData();

    // The header layout, traced from these checks: an 8-byte magic, a 4-byte version of 1, a
    // 4-byte header size of 0x38 = 56, an 8-byte payload size of 0x19 = 25, then the 32-byte
    // SHA-256 at offset 24, with the payload starting at offset 56.
    ASSERT_EQ (capsule.size(), 56 + payload.size());
    EXPECT_EQ (capsule.substr (0, 24),
               std::string ("VEMRASRC\x01\0\0\0\x38\0\0\0", 16) + std::string ("\x19\0\0\0\0\0\0\0", 8));
    EXPECT_EQ (capsule.substr (24, 32), textOf (digest));
    EXPECT_EQ (capsule.substr (56), payload);
    // Reading the payload back through verifySourceCapsule and getCapsulePayload gives the
    // original bytes.
    EXPECT_EQ (textOf (juce::MemoryBlock (
                   Tarpo::getCapsulePayload (Tarpo::verifySourceCapsule (Tarpo::viewOf (blockOf (capsule)))).data(),
                   payload.size())),
               payload);
}

TEST (TarpoSourceCapsule, ReadsACapsuleFileBackUnchangedWithoutTrailingBytes)
{
    TestSupport::TemporaryFolder folder ("tarpo-capsule");
    const auto capsule = validCapsule();

    EXPECT_EQ (textOf (Tarpo::readSourceCapsule (asFile (folder.write ("exact.vsrc", capsule)))), capsule);
    // Bytes after the declared payload, here 300 zeros, are dropped on reading rather than
    // refused.
    EXPECT_EQ (
        textOf (Tarpo::readSourceCapsule (asFile (folder.write ("padded.vsrc", capsule + std::string (300, '\0'))))),
        capsule);
    EXPECT_EQ (failureOf ([&] { Tarpo::readSourceCapsule (asFile (folder.path() / "missing.vsrc")); }),
               "Could not read binary");
}

TEST (TarpoSourceCapsule, RefusesEachKindOfDamagedHeaderWithItsText)
{
    const auto capsule = validCapsule();
    auto flippedPayload = capsule;
    // Offset 60 lies inside the payload, which starts at 56, and offset 30 lies inside the
    // checksum, which spans 24 to 55, so each copy differs from the original by one bit in one
    // region.
    flippedPayload[60] ^= 0x10;
    auto flippedChecksum = capsule;
    flippedChecksum[30] ^= 0x01;

    // Three texts divide the damage. Anything without a full 56-byte header or the right magic is
    // invalid. A wrong version, a wrong header size, or a payload size above 0x4000000 or beyond
    // the bytes present is a version/size error. Bytes that are well formed but disagree with the
    // checksum are a mismatch. A declared size of 24 instead of 25 still fits the data, so that
    // case reaches the checksum and fails there.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* failure;
    } cases[] {
        { "nothing", "", "Invalid source capsule" },
        { "the magic alone", "VEMRASRC", "Invalid source capsule" },
        { "a header cut short", capsule.substr (0, 55), "Invalid source capsule" },
        { "another magic", "VEMRASRX" + capsule.substr (8), "Invalid source capsule" },
        { "an ELF file",
          "\x7f"
          "ELF"
              + capsule.substr (4),
          "Invalid source capsule" },
        { "version 2", withUnsigned (capsule, 8, 2, 4), "Invalid capsule version/size" },
        { "version 0", withUnsigned (capsule, 8, 0, 4), "Invalid capsule version/size" },
        { "header size 57", withUnsigned (capsule, 12, 57, 4), "Invalid capsule version/size" },
        { "a payload above 64 MiB", withUnsigned (capsule, 16, 0x4000001, 8), "Invalid capsule version/size" },
        { "a payload size near 2^64", withUnsigned (capsule, 16, ~0ull, 8), "Invalid capsule version/size" },
        { "a payload cut short", capsule.substr (0, capsule.size() - 1), "Invalid capsule version/size" },
        { "one payload bit flipped", flippedPayload, "Source checksum mismatch" },
        { "one checksum bit flipped", flippedChecksum, "Source checksum mismatch" },
        { "a shorter payload size", withUnsigned (capsule, 16, payload.size() - 1, 8), "Source checksum mismatch" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (failureOf ([&] { verified (c.bytes); }), c.failure);
    }
}

TEST (TarpoSourceCapsule, AcceptsAnEmptyPayloadThatMatchesItsChecksum)
{
    // An empty payload is still hashed: the header's checksum must equal the digest of no bytes,
    // and the capsule then verifies unchanged.
    const auto empty = textOf (Tarpo::makeSourceCapsule ({}));
    EXPECT_EQ (verified (empty), empty);
}
