// A ZIP archive held in memory (embedded in the plug-in, or built by a test) with the
// SHA-256 that identifies an install made from it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Toolchain
{
class PackedArchive
{
public:
    /** Refers to `size` bytes at `data`, which must outlive the object; the name is what
        messages call the archive ("vemra.zip"). Zero bytes read as an archive without
        entries. */
    PackedArchive (juce::String name, const void* data, size_t size);

    const juce::String& getName() const noexcept { return name; }
    const void* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }

    /** The SHA-256 of the bytes in lower-case hexadecimal. */
    const juce::String& getHash() const noexcept { return hash; }

    /** Opens the archive for reading; the result refers to this object's bytes. */
    std::unique_ptr<juce::ZipFile> open() const;

private:
    juce::String name;
    const void* data;
    size_t size;
    juce::String hash;
};
} // namespace Toolchain
