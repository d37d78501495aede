// The posix_spawn attributes of a helper program the plug-in starts from an anonymous file
// (the library probe, the help browser): a process group of its own, so that one kill
// reaches everything it starts; every signal at its default disposition, not the host's
// handlers; and none blocked.
#pragma once

#include <spawn.h>

namespace Platform
{
class GroupSpawnAttributes
{
public:
    GroupSpawnAttributes();
    ~GroupSpawnAttributes();

    GroupSpawnAttributes (const GroupSpawnAttributes&) = delete;
    GroupSpawnAttributes& operator= (const GroupSpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const noexcept { return &attributes; }

private:
    posix_spawnattr_t attributes;
};
} // namespace Platform
