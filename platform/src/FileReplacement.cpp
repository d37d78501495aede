#include "platform/FileReplacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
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

bool FileReplacement::commit() noexcept
{
    if (descriptor < 0 || committed)
        return false;

    // close(2) is never retried on Linux: after EINTR the descriptor is already gone.
    const auto closeResult = ::close (descriptor);
    descriptor = -1;
    if (closeResult != 0 && errno != EINTR)
        return failed();

    if (::rename (staging.c_str(), target.c_str()) != 0)
        return failed();

    committed = true;

    // The new name is only durable once the folder itself is flushed. File systems that
    // cannot flush a folder say EINVAL; there is nothing more to do on those.
    auto folderPath = target.parent_path();
    if (folderPath.empty())
        folderPath = ".";
    const auto folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return failed();

    const auto syncResult = ::fsync (folder);
    const auto syncError = errno;
    ::close (folder);

    if (syncResult != 0 && syncError != EINVAL)
    {
        error = syncError;
        return false;
    }
    return true;
}
} // namespace Platform
