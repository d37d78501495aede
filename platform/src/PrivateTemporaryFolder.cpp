/*
 * Builds a per-user folder name under the temporary base and has makePrivateFolder create it,
 * passing its failure back unchanged.
 */
#include "platform/PrivateTemporaryFolder.h"

#include "platform/Folders.h"

#include <cstdlib>
#include <unistd.h>

namespace Platform
{
namespace
{
std::string temporaryBase()
{
    const char* fromEnvironment = std::getenv ("TMPDIR");
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp.
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/')
        return fromEnvironment;

    return "/tmp";
}
} // namespace

Result<std::string> privateTemporaryFolder()
{
    std::string folder = temporaryBase() + "/vemra-" + std::to_string (::getuid());
    if (auto made = makePrivateFolder (folder); ! made)
        return made.failure();

    return folder;
}
} // namespace Platform
