// What the system takes a file to be, whatever the path it is reached by: a file renamed
// over keeps its path but not its identity.
#pragma once

#include <filesystem>
#include <utility>

#include <sys/stat.h>

namespace TestSupport
{
using FileIdentity = std::pair<dev_t, ino_t>;

/** The file's device and inode; both zero when it cannot be read. */
inline FileIdentity fileIdentity (const std::filesystem::path& file)
{
    struct stat status
    {};
    if (::stat (file.c_str(), &status) != 0)
        return {};
    return { status.st_dev, status.st_ino };
}
} // namespace TestSupport
