#include "platform/ModuleRegistry.h"

#include <fcntl.h>
#include <map>
#include <mutex>

namespace Platform
{
namespace
{
struct Copy
{
    std::string originalPath;
    int descriptor = -1;
};

// Never destroyed: a library can be unloaded from a static object's destructor (a processor
// that outlives this file's statics), after a static map would already be gone.
std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<std::string, Copy>& copies()
{
    static auto* table = new std::map<std::string, Copy>;
    return *table;
}
} // namespace

void ModuleRegistry::add (const std::string& loadedName, const std::string& originalPath, int descriptor)
{
    std::lock_guard<std::mutex> hold (registryLock());
    copies()[loadedName] = { originalPath, descriptor };
}

void ModuleRegistry::remove (const std::string& loadedName)
{
    std::lock_guard<std::mutex> hold (registryLock());
    copies().erase (loadedName);
}

bool ModuleRegistry::find (const std::string& loadedName, std::string& originalPath, int& descriptor)
{
    std::lock_guard<std::mutex> hold (registryLock());
    const auto found = copies().find (loadedName);
    if (found == copies().end())
        return false;

    originalPath = found->second.originalPath;
    descriptor = ::fcntl (found->second.descriptor, F_DUPFD_CLOEXEC, 0);
    return true;
}
} // namespace Platform
