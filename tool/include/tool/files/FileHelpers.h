// File operations the build tool's verbs share: content hashes, whole reads of binaries
// with a size limit, and folder creation that tolerates other processes.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Tarpo
{
/** The largest binary readBinary reads: 1 GiB. */
constexpr juce::int64 maximumBinarySize = 0x40000000;

/** The SHA-256 of the bytes as 64 lower-case hexadecimal digits. */
juce::String sha256Hex (const void* data, size_t size);

/** The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits. Raises "Could not
    read " and the full path when the file cannot be opened or a read fails. */
juce::String hashFile (const juce::File& file);

/** All bytes of the file. Raises "Could not read binary" when the file is larger than
    maximumBinarySize (without reading it), cannot be opened, or cannot be read whole. */
juce::MemoryBlock readBinary (const juce::File& file);

/** All bytes of a file whose size was counted before (for a limit): nothing when it cannot
    be read whole or its size is no longer countedSize, so a limit holds for what is read. */
std::optional<juce::MemoryBlock> readCountedFile (const juce::File& file, juce::int64 countedSize);

/** True when anything is at the path: a file, a folder, or a link even if it points
    nowhere. Never raises. */
bool pathExists (const juce::File& path) noexcept;

/** True when the folder exists, can be created with its parents, or exists after a failed
    creation (another process made it meanwhile). */
bool ensureDirectory (const juce::File& folder);
} // namespace Tarpo
