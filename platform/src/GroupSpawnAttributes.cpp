/*
 * Builds posix_spawn attributes that put the child in a new process group of its own, reset every
 * signal's handling to its default and block none; the destructor releases them.
 */
#include "platform/GroupSpawnAttributes.h"

#include <csignal>

namespace Platform
{
GroupSpawnAttributes::GroupSpawnAttributes()
{
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setpgroup (&attributes, 0);
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

GroupSpawnAttributes::~GroupSpawnAttributes() { posix_spawnattr_destroy (&attributes); }
} // namespace Platform
