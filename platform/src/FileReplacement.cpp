#include "platform/FileReplacement.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// Forces what the path names to disk: 0 or the errno. File systems that cannot flush a
// folder say EINVAL; there is nothing more to do on those.
int syncPath (const std::filesystem::path& path, int flags) noexcept
{
    const auto descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (descriptor < 0)
        return errno;

    const auto syncResult = ::fsync (descriptor);
    const auto syncError = errno;
    ::close (descriptor);
    return syncResult != 0 && syncError != EINVAL ? syncError : 0;
}

// A name is only durable once its folder is flushed.
int syncFolderOf (const std::filesystem::path& file) noexcept
{
    const auto folder = file.parent_path();
    return syncPath (folder.empty() ? "." : folder, O_DIRECTORY);
}

bool isWithoutSuchRename (int error) noexcept { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
} // namespace

FileReplacement::FileReplacement (std::filesystem::path stagingFile, std::filesystem::path targetFile)
    : staging (std::move (stagingFile)), target (std::move (targetFile))
{
    descriptor = ::open (staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = descriptor >= 0;
    if (! created)
    {
        error = errno;
        return;
    }

    struct stat existing = {};
    if (::stat (target.c_str(), &existing) != 0 || ! S_ISREG (existing.st_mode))
        return;

    // Only the superuser may give a file away; for a user's own file this changes nothing.
    [[maybe_unused]] const auto ownerKept = ::fchown (descriptor, existing.st_uid, existing.st_gid);
    if (::fchmod (descriptor, existing.st_mode & 07777) != 0)
    {
        error = errno;
        ::close (descriptor);
        descriptor = -1;
    }
}

FileReplacement::~FileReplacement()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    // Only a staging file this object created is removed: one that existed already was
    // someone else's.
    if (created && ! committed)
        ::unlink (staging.c_str());
}

bool FileReplacement::failed() noexcept
{
    error = errno;
    return false;
}

bool FileReplacement::write (const void* data, size_t size) noexcept
{
    if (descriptor < 0)
        return false;

    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed();
        if (n == 0)
        {
            error = EIO;
            return false;
        }

        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

bool FileReplacement::flush() noexcept
{
    if (descriptor < 0)
        return false;

    return ::fsync (descriptor) == 0 || failed();
}

bool FileReplacement::copyFrom (const std::filesystem::path& source) noexcept
{
    constexpr std::size_t largestCopy = std::size_t (1) << 30;

    try
    {
        const auto bytes = readRegularFile (source.string(), largestCopy);
        if (! bytes)
        {
            error = bytes.errorNumber() != 0 ? bytes.errorNumber() : EIO;
            return false;
        }

        if (! write (bytes.value().data(), bytes.value().size()) || ! flush())
            return false;

        // Read back through a descriptor of its own: what reached the file, not what this
        // process meant to write.
        const auto written = readRegularFile (staging.string(), largestCopy);
        if (! written || written.value() != bytes.value())
        {
            error = written ? EIO : (written.errorNumber() != 0 ? written.errorNumber() : EIO);
            return false;
        }
        return true;
    }
    catch (...) // only an allocation can fail here
    {
        error = ENOMEM;
        return false;
    }
}

bool FileReplacement::syncFolder() noexcept
{
    if (const auto syncError = syncFolderOf (target); syncError != 0)
    {
        error = syncError;
        return false;
    }
    return true;
}

bool FileReplacement::closeForPublishing() noexcept
{
    if (descriptor < 0 || committed)
        return false;

    // close(2) is never retried on Linux: after EINTR the descriptor is already gone.
    // Which file the staging name holds: after an exchange and its undoing it may hold
    // another, which is not ours to remove.
    struct stat staged
    {};
    if (::fstat (descriptor, &staged) == 0)
    {
        stagedDevice = staged.st_dev;
        stagedInode = staged.st_ino;
    }

    const auto closeResult = ::close (descriptor);
    descriptor = -1;
    if (closeResult != 0 && errno != EINTR)
        return failed();

    return syncFolder();
}

bool FileReplacement::holdsStagedFile() const noexcept
{
    struct stat found
    {};
    return ::lstat (staging.c_str(), &found) == 0 && found.st_dev == stagedDevice && found.st_ino == stagedInode;
}

bool FileReplacement::publishAsNewName (const std::filesystem::path& name) noexcept
{
    if (! closeForPublishing())
        return false;

    if (::link (staging.c_str(), name.c_str()) != 0)
    {
        // A file system without hard links (EPERM): the staging name itself moves, which
        // shows the same whole file and never replaces one.
        if (errno != EPERM || ::renameat2 (AT_FDCWD, staging.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0)
            return failed();
        created = false;
    }

    return syncFolder();
}

bool FileReplacement::commit() noexcept
{
    if (! closeForPublishing())
        return false;

    if (::rename (staging.c_str(), target.c_str()) != 0)
        return failed();

    committed = true;
    return syncFolder();
}

bool FileReplacement::commitExchanging (const FileCheck& acceptOutgoing)
{
    if (! closeForPublishing())
        return false;

    if (::renameat2 (AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
    {
        if (! isWithoutSuchRename (errno))
            return failed();

        // This file system cannot exchange: the check is as close to the rename as it gets.
        if (! acceptOutgoing (target))
        {
            refused = true;
            return false;
        }

        if (::rename (staging.c_str(), target.c_str()) != 0)
            return failed();

        committed = true;
        return syncFolder();
    }

    if (! acceptOutgoing (staging))
    {
        if (::renameat2 (AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        {
            // The refused file stays at the staging name: it is not ours to remove.
            error = errno;
            created = false;
            refused = stranded = true;
            return false;
        }
        refused = true;
        if (! holdsStagedFile())
        {
            // The target changed again between the two exchanges: what came back under the
            // staging name is that newer file, kept as someone else's.
            created = false;
            stranded = true;
        }
        syncFolder();
        return false;
    }

    committed = true;

    // The outgoing file has left the target's name; its own name goes too.
    if (::unlink (staging.c_str()) != 0)
        return failed();

    return syncFolder();
}

CopyReplacement replaceWithCopy (const std::filesystem::path& source, const std::filesystem::path& target,
                                 const std::filesystem::path& stagingFile, const CopyChecks& checks, int* errorNumber)
{
    FileReplacement replacement (stagingFile, target);

    const auto outcome = [&] {
        if (! replacement.isOpen() || ! replacement.copyFrom (source)
            || (checks.staged && ! checks.staged (replacement.getStagingFile())))
            return CopyReplacement::notStaged;

        const bool published = checks.outgoing ? replacement.commitExchanging (checks.outgoing) : replacement.commit();
        if (published || replacement.isCommitted())
            return CopyReplacement::replaced;

        if (replacement.isStranded())
            return CopyReplacement::outgoingStranded;
        return replacement.isRefused() ? CopyReplacement::outgoingRefused : CopyReplacement::notReplaced;
    }();

    if (errorNumber != nullptr)
        *errorNumber = replacement.getError();
    return outcome;
}

bool moveWholeFile (const std::filesystem::path& from, const std::filesystem::path& to, bool exchange, int* errorNumber)
{
    const auto moved = [&]() -> int {
        // Someone else wrote it; whether they forced it to disk is not known. One this
        // process may not open cannot be flushed from here, and is moved all the same.
        if (const auto syncError = syncPath (from, O_NOFOLLOW);
            syncError != 0 && syncError != EACCES && syncError != EPERM)
            return syncError;
        if (const auto syncError = syncFolderOf (from); syncError != 0)
            return syncError;

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE)
            != 0)
        {
            if (exchange || ! isWithoutSuchRename (errno))
                return errno;
            if (::link (from.c_str(), to.c_str()) != 0)
                return errno;
            if (::unlink (from.c_str()) != 0)
            {
                // Both names show the file; the new one is the one that counts.
                const auto unlinkError = errno;
                syncFolderOf (to);
                return unlinkError;
            }
        }
        // Moved: a failed flush of the folder afterwards is told, but the file is at its
        // new name.
        if (errorNumber != nullptr)
            *errorNumber = syncFolderOf (to);
        return 0;
    }();

    if (errorNumber != nullptr && moved != 0)
        *errorNumber = moved;
    return moved == 0;
}
} // namespace Platform
