// Where a piece of loaded code lives: the file of the shared object (or program) that
// contains a given address.
#pragma once

#include <string>

namespace Platform
{
/** The absolute path of the module containing the address, or an empty string when the
    address belongs to no loaded module. */
std::string moduleFileContaining (const void* address);

/** The module that contains this function, i.e. the caller's own module when the platform
    library is linked statically into it. */
std::string currentModuleFile();
} // namespace Platform
