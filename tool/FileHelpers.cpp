// Hashing, bounded reads and folder creation.
#include "tool/FileHelpers.h"

#include "platform/Folders.h"

#include "tool/Sha256.h"
#include "tool/ToolError.h"

#include <stdexcept>

#include <filesystem>

namespace Tarpo
{
juce::String sha256Hex (const void* data, size_t size) { return Sha256::hex (Sha256::of (data, size)); }

// Hashes the file in 64 KiB reads, so memory use stays fixed whatever the file's size. A directory
// or a file that cannot be opened raises "Could not read" with its path.
juce::String hashFile (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk() || file.isDirectory())
        fail ("Could not read " + file.getFullPathName());

    Sha256 hash;
    juce::HeapBlock<char> buffer (1 << 16);

    for (;;)
    {
        const auto n = stream.read (buffer.get(), 1 << 16);

        // A failed read is raised rather than treated as the end of the file, so a hash is never
        // returned for partial content.
        if (n < 0 || stream.getStatus().failed())
            fail ("Could not read " + file.getFullPathName());

        if (n == 0)
            break;

        hash.update (buffer.get(), (size_t) n);
    }

    return Sha256::hex (hash.finish());
}

// symlink_status does not follow links, so a dangling link still counts as existing. Any error
// reports false.
bool pathExists (const juce::File& path) noexcept
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status (path.getFullPathName().toStdString(), error);
    return ! error && status.type() != std::filesystem::file_type::not_found;
}

juce::MemoryBlock readBinary (const juce::File& file)
{
    const auto size = file.getSize();

    // The size is checked before opening, so an oversized file is refused before any buffer is
    // allocated.
    if (size > maximumBinarySize)
        fail ("Could not read binary");

    juce::FileInputStream stream (file);

    if (! stream.openedOk() || file.isDirectory())
        fail ("Could not read binary");

    juce::MemoryBlock bytes ((size_t) size);
    auto* destination = static_cast<char*> (bytes.getData());
    juce::int64 done = 0;

    // A read may return fewer bytes than asked for. The loop continues until the measured size is
    // reached or a read returns nothing.
    while (done < size)
    {
        const auto n = stream.read (destination + done, (int) (size - done));
        if (n <= 0)
            break;
        done += n;
    }

    // The file may have changed since its size was taken: it must end exactly there.
    char extra = 0;
    if (done != size || stream.read (&extra, 1) != 0 || stream.getStatus().failed())
        fail ("Could not read binary");

    return bytes;
}

// Returns the bytes only when they read cleanly and number exactly countedSize. A size mismatch,
// or a std::runtime_error thrown while reading, gives nullopt.
std::optional<juce::MemoryBlock> readCountedFile (const juce::File& file, juce::int64 countedSize)
{
    try
    {
        auto bytes = readBinary (file);
        if ((juce::int64) bytes.getSize() == countedSize)
            return bytes;
    }
    catch (const std::runtime_error&)
    {}

    return std::nullopt;
}

// The platform's error text is discarded, and callers see only whether the folders exist.
bool ensureDirectory (const juce::File& folder)
{
    std::string ignored;
    return Platform::createFolders (folder.getFullPathName().toStdString(), ignored);
}
} // namespace Tarpo
