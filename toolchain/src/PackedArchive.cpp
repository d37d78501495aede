/*
 * Pairs a byte range holding a zip archive with a name and the SHA-256 hex hash of its bytes, and
 * opens it as a ZipFile that reads straight from those bytes.
 */
#include "toolchain/PackedArchive.h"

#include <juce_cryptography/juce_cryptography.h>

namespace Toolchain
{
PackedArchive::PackedArchive (juce::String archiveName, const void* bytes, size_t byteCount)
    : name (std::move (archiveName)), data (bytes), size (byteCount),
      hash (juce::SHA256 (bytes, byteCount).toHexString())
{}

std::unique_ptr<juce::ZipFile> PackedArchive::open() const
{
    return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (data, size, false), true);
}
} // namespace Toolchain
