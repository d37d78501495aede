// Replacing a file so that readers, and the file system after a crash or power cut, see
// either the old content or the whole new content, never a mixture: the bytes go to a new
// staging file in the target's folder, are forced to disk, the staging file is renamed over
// the target, and the folder is forced to disk so the rename itself survives.
// Failures are returned (with errno kept), never thrown: callers word their own errors.
#pragma once

#include <cstddef>
#include <filesystem>

namespace Platform
{
class FileReplacement
{
public:
    /** Creates the staging file, which must not exist yet (O_EXCL, mode 0666 less the
        umask); isOpen() says whether that worked, getError() why not. When the target is
        an existing regular file, the staging file takes its mode (and, where the system
        allows, its owner): a private file must not become readable to others by being
        saved. */
    FileReplacement (std::filesystem::path stagingFile, std::filesystem::path targetFile);

    /** Removes the staging file unless commit() has renamed it over the target. */
    ~FileReplacement();

    FileReplacement (const FileReplacement&) = delete;
    FileReplacement& operator= (const FileReplacement&) = delete;

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Appends all the bytes, across short writes and interruptions. */
    bool write (const void* data, size_t size) noexcept;

    /** Forces the written bytes to disk. */
    bool flush() noexcept;

    /** Closes the staging file, renames it over the target and forces the folder to disk
        (a file system that cannot do that for folders counts as done). Call flush() first.
        isCommitted() is true from the rename on, even when the folder flush then fails. */
    bool commit() noexcept;

    bool isCommitted() const noexcept { return committed; }
    /** The errno of the last failure. */
    int getError() const noexcept { return error; }
    const std::filesystem::path& getStagingFile() const noexcept { return staging; }

private:
    std::filesystem::path staging, target;
    int descriptor = -1;
    int error = 0;
    bool created = false, committed = false;

    bool failed() noexcept;
};
} // namespace Platform
