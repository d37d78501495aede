// Atomic file replacement with POSIX calls: O_EXCL staging, fsync, rename(2), and an fsync
// of the folder so the rename itself survives a crash.
#include "tool/AtomicFileWriter.h"

#include "tool/RandomName.h"
#include "tool/ToolError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarpo
{
namespace
{
constexpr int maximumNameAttempts = 8;
constexpr int maximumLinkHops = 40; // as the kernel allows when it resolves a path

// Where the bytes belong: a link is replaced by nothing, the file it points to (through any
// chain of links, existing or not yet) receives the new content.
juce::File fileBehindLinks (const juce::File& file)
{
    auto current = file;

    for (int hop = 0; hop < maximumLinkHops && current.isSymbolicLink(); ++hop)
    {
        const auto destination = current.getNativeLinkedTarget();

        if (destination.isEmpty())
            break;

        current = current.getParentDirectory().getChildFile (destination);
    }

    return current;
}
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile)
    : requested (targetFile), target (fileBehindLinks (targetFile))
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < maximumNameAttempts && descriptor < 0; ++attempt)
    {
        staging = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "_temp" + randomHexDigits (8)
                                       + target.getFileExtension());
        descriptor = ::open (staging.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        staging = juce::File();
        fail ("Could not stage journal: " + requested.getFullPathName());
    }

    // The replacement keeps the permissions (and, where allowed, the owner) of the file it
    // replaces: a private file must not become readable to others by being saved.
    struct stat existing = {};

    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
    {
        // Only the superuser may give a file away; for a user's own file this changes nothing.
        [[maybe_unused]] const auto ownerKept = ::fchown (descriptor, existing.st_uid, existing.st_gid);

        if (::fchmod (descriptor, existing.st_mode & 07777) != 0)
            fail ("Could not stage journal: " + requested.getFullPathName());
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (! committed && staging != juce::File())
        ::unlink (staging.getFullPathName().toRawUTF8());
}

void AtomicFileWriter::write (const void* data, size_t size)
{
    jassert (descriptor >= 0);
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto n = ::write (descriptor, bytes, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            fail ("Could not write journal: " + requested.getFullPathName());

        bytes += n;
        size -= (size_t) n;
    }
}

void AtomicFileWriter::flush()
{
    jassert (descriptor >= 0);

    if (::fsync (descriptor) != 0)
        fail ("Could not flush journal: " + requested.getFullPathName());
}

void AtomicFileWriter::commit()
{
    jassert (descriptor >= 0 && ! committed);
    const auto couldNotSave = "Could not save " + requested.getFullPathName();

    // close(2) is never retried on Linux: after EINTR the descriptor is already gone.
    const auto closeResult = ::close (descriptor);
    descriptor = -1;

    if (closeResult != 0 && errno != EINTR)
        fail (couldNotSave);

    if (::rename (staging.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail (couldNotSave);

    committed = true;

    // The new name is only durable once the folder itself is flushed. File systems that
    // cannot flush a folder say EINVAL; there is nothing more to do on those.
    const auto folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        fail (couldNotSave);

    const auto syncResult = ::fsync (folder);
    const auto syncError = errno;
    ::close (folder);

    if (syncResult != 0 && syncError != EINVAL)
        fail (couldNotSave);
}
} // namespace Tarpo
