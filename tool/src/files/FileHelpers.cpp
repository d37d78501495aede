// Hashing, bounded reads and folder creation.
#include "tool/files/FileHelpers.h"

#include "platform/Folders.h"
#include "platform/RegularFile.h"

#include "files/Sha256.h"
#include "files/ToolError.h"

#include <stdexcept>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarpo
{
juce::String sha256Hex (const void* data, size_t size) { return Sha256::hex (Sha256::of (data, size)); }

juce::String hashFile (const juce::File& file)
{
    // Only a regular file, opened without waiting: a FIFO under a source's name must not
    // hold the build.
    const auto bytes = Platform::readRegularFile (file.getFullPathName().toStdString(), (size_t) maximumBinarySize);
    if (! bytes)
        fail ("Could not read " + file.getFullPathName());

    return Sha256::hex (Sha256::of (bytes.value().data(), bytes.value().size()));
}

bool pathExists (const juce::File& path) noexcept
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status (path.getFullPathName().toStdString(), error);
    return ! error && status.type() != std::filesystem::file_type::not_found;
}

juce::MemoryBlock readBinary (const juce::File& file)
{
    // Only a regular file, opened without waiting: a FIFO or device must not hold recover.
    const auto opened = Platform::openRegularFile (file.getFullPathName().toStdString());
    if (! opened)
        fail ("Could not read binary");

    const int descriptor = opened.value();
    struct stat info = {};
    if (::fstat (descriptor, &info) != 0 || info.st_size > maximumBinarySize)
    {
        ::close (descriptor);
        fail ("Could not read binary");
    }

    const auto size = (size_t) info.st_size;
    juce::MemoryBlock bytes (size);
    auto* destination = static_cast<char*> (bytes.getData());
    size_t done = 0;
    bool failed = false;

    while (done < size)
    {
        const auto n = ::read (descriptor, destination + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failed = n < 0;
            break;
        }
        done += (size_t) n;
    }

    // The file may have changed since its size was taken: it must end exactly there.
    char extra = 0;
    const bool endsThere = ! failed && done == size && ::read (descriptor, &extra, 1) == 0;
    ::close (descriptor);

    if (! endsThere)
        fail ("Could not read binary");

    return bytes;
}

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

bool ensureDirectory (const juce::File& folder)
{
    return static_cast<bool> (Platform::createFolders (folder.getFullPathName().toStdString()));
}
} // namespace Tarpo
