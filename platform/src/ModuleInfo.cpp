#include "platform/ModuleInfo.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

namespace Platform
{
std::string moduleFileContaining (const void* address)
{
    Dl_info info {};
    if (::dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};

    // dladdr reports the name the module was opened with, which may be relative.
    char resolved[PATH_MAX];
    if (::realpath (info.dli_fname, resolved) != nullptr)
        return resolved;

    return info.dli_fname;
}

std::string currentModuleFile() { return moduleFileContaining (reinterpret_cast<const void*> (&currentModuleFile)); }
} // namespace Platform
