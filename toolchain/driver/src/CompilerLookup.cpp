// Compiler lookup with access(2) and stat(2): the driver links nothing it does not need.
#include "CompilerLookup.h"

#include <cstdlib>
#include <limits.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Toolchain
{
namespace
{
constexpr const char* compilerName = "clang++-14";
constexpr const char* systemCompiler = "/usr/bin/clang++-14";

bool isExecutableFile (const std::string& path)
{
    struct stat status = {};
    return stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode) && access (path.c_str(), X_OK) == 0;
}

// Empty PATH entries (the current folder, by old convention) are skipped: the compiler
// must not depend on where the build happens to run.
std::string searchPath (const char* pathVariable)
{
    if (pathVariable == nullptr)
        return {};

    std::string_view rest (pathVariable);

    while (! rest.empty())
    {
        const auto colon = rest.find (':');
        const auto folder = rest.substr (0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr (colon + 1);

        if (folder.empty())
            continue;

        auto candidate = std::string (folder) + "/" + compilerName;

        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}
} // namespace

CompilerLocation findCompiler()
{
    if (const char* named = std::getenv ("VEMRA_CLANGXX"); named != nullptr && *named != 0)
    {
        if (isExecutableFile (named))
            return { named, {} };

        return { {}, std::string ("the compiler named by VEMRA_CLANGXX (") + named + ") is not an executable file" };
    }

    if (auto found = searchPath (std::getenv ("PATH")); ! found.empty())
        return { found, {} };

    if (isExecutableFile (systemCompiler))
        return { systemCompiler, {} };

    return { {},
             std::string (compilerName) + " was not found on PATH or at " + systemCompiler
                 + "; install Debian's clang-14 package" };
}

std::string resolvePath (const std::string& path)
{
    char resolved[PATH_MAX];

    if (realpath (path.c_str(), resolved) == nullptr)
        return path;

    return resolved;
}
} // namespace Toolchain
