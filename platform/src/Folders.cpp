#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
bool makePrivateFolder (const std::filesystem::path& folder, std::string& error)
{
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = "cannot create " + folder.string() + ": " + std::strerror (errno);
        return false;
    }

    // lstat, not stat: a link planted under our name (anyone can in /tmp) must not lead
    // elsewhere.
    struct stat info = {};
    if (::lstat (folder.c_str(), &info) != 0)
    {
        error = "cannot inspect " + folder.string() + ": " + std::strerror (errno);
        return false;
    }

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
    {
        error = folder.string() + " exists but is not a folder owned by this user";
        return false;
    }

    if ((info.st_mode & 077) != 0 && ::chmod (folder.c_str(), 0700) != 0)
    {
        error = "cannot make " + folder.string() + " private: " + std::strerror (errno);
        return false;
    }

    error.clear();
    return true;
}

bool createFolders (const std::filesystem::path& folder, std::string& error)
{
    // A plain check-then-mkdir fails when a parent appears between the two; creating the
    // tree and then looking at the result does not.
    std::error_code failure;
    std::filesystem::create_directories (folder, failure);

    std::error_code ignored;
    if (std::filesystem::is_directory (folder, ignored))
    {
        error.clear();
        return true;
    }

    error = "cannot create the folder " + folder.string() + ": "
        + (failure ? failure.message() : std::string ("something else is in the way"));
    return false;
}
} // namespace Platform
