// Remembers which loaded modules are private copies of a library file, so that a crash
// report can name the file the user built (not the copy, which is deleted as soon as it
// is loaded) and can still read that copy's symbol table through an open descriptor.
#pragma once

#include <string>

namespace Platform
{
class ModuleRegistry
{
public:
    /** Records that the module the loader knows as loadedName is a copy of originalPath,
        readable through descriptor (which stays owned by the caller until remove). */
    static void add (const std::string& loadedName, const std::string& originalPath, int descriptor);

    /** Forgets the module; does nothing when it was not recorded. */
    static void remove (const std::string& loadedName);

    /** When loadedName was recorded: sets originalPath, sets descriptor to a duplicate of
        the recorded one that the caller must close (or -1 when it cannot be duplicated),
        and returns true. Otherwise returns false and changes nothing. */
    static bool find (const std::string& loadedName, std::string& originalPath, int& descriptor);
};
} // namespace Platform
