#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
Failure systemFailure (const std::string& what)
{
    const int error = errno;
    return { what + ": " + std::strerror (error), error };
}
} // namespace

Result<void> makePrivateFolder (const std::filesystem::path& folder)
{
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        return systemFailure ("cannot create " + folder.string());

    // lstat, not stat: a link planted under our name (anyone can in /tmp) must not lead
    // elsewhere.
    struct stat info = {};
    if (::lstat (folder.c_str(), &info) != 0)
        return systemFailure ("cannot inspect " + folder.string());

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return Failure { folder.string() + " exists but is not a folder owned by this user" };

    if ((info.st_mode & 077) != 0 && ::chmod (folder.c_str(), 0700) != 0)
        return systemFailure ("cannot make " + folder.string() + " private");

    return {};
}

Result<void> createFolders (const std::filesystem::path& folder)
{
    // A plain check-then-mkdir fails when a parent appears between the two; creating the
    // tree and then looking at the result does not.
    std::error_code failure;
    std::filesystem::create_directories (folder, failure);

    std::error_code ignored;
    if (std::filesystem::is_directory (folder, ignored))
        return {};

    return Failure { "cannot create the folder " + folder.string() + ": "
                         + (failure ? failure.message() : std::string ("something else is in the way")),
                     failure.category() == std::system_category() || failure.category() == std::generic_category()
                         ? failure.value()
                         : 0 };
}
} // namespace Platform
