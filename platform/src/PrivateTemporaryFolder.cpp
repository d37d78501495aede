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
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/')
        return fromEnvironment;

    return "/tmp";
}
} // namespace

std::string privateTemporaryFolder (std::string& error)
{
    const std::string folder = temporaryBase() + "/vemra-" + std::to_string (::getuid());
    return makePrivateFolder (folder, error) ? folder : std::string();
}
} // namespace Platform
