/*
 * Creates or reuses the per-user folder "vemra-<uid>" under TMPDIR (when it is absolute) or /tmp.
 * Before returning the folder, it checks that the entry is a real directory owned by this user and
 * makes it private. On any failure it returns an empty string and sets error to the reason.
 */
#include "platform/PrivateTemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
std::string temporaryBase()
{
    const char* fromEnvironment = std::getenv ("TMPDIR");
    // A relative TMPDIR is ignored, so the folder never depends on the current directory.
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/')
        return fromEnvironment;

    return "/tmp";
}
} // namespace

std::string privateTemporaryFolder (std::string& error)
{
    const std::string folder = temporaryBase() + "/vemra-" + std::to_string (::getuid());

    // EEXIST is accepted because an earlier run may have made the folder; the checks below decide
    // whether it can be used.
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = "cannot create " + folder + ": " + std::strerror (errno);
        return {};
    }

    // lstat, not stat: a symbolic link planted under our name must not lead elsewhere.
    struct stat info {};
    if (::lstat (folder.c_str(), &info) != 0)
    {
        error = "cannot inspect " + folder + ": " + std::strerror (errno);
        return {};
    }

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
    {
        error = folder + " exists but is not a folder owned by this user";
        return {};
    }

    // Group or other permission bits are cleared when present; an owner-only folder is left as it
    // is.
    if ((info.st_mode & 077) != 0 && ::chmod (folder.c_str(), 0700) != 0)
    {
        error = "cannot make " + folder + " private: " + std::strerror (errno);
        return {};
    }

    return folder;
}
} // namespace Platform
