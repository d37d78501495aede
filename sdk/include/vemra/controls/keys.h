// The stable keys of a control collection's entries, which hosts use to keep control values
// across rebuilds: a borrowed entry's comes from its scope, an own entry's from its groups,
// its name and how many of the same name come before it.
#pragma once

#include "collection.h"

#include <cstdint>
#include <string>

namespace vemra
{
inline const char* Controls::key (int i) const
{
    if (! isEntry (i))
        return "";

    refreshKeys();
    return keys[i].c_str();
}

inline void Controls::refreshKeys() const
{
    if (! metadataDirty)
        return;

    for (std::uint32_t i = 0; i < count; ++i)
        keys[i] = keyOf (static_cast<int> (i));

    // Keys must identify one entry each: any key shared by two entries identifies none.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (keys[i].empty())
            continue;

        bool shared = false;

        for (std::uint32_t j = i + 1; j < count; ++j)
            if (keys[j] == keys[i])
            {
                keys[j].clear();
                shared = true;
            }

        if (shared)
            keys[i].clear();
    }

    metadataDirty = false;
}

inline bool Controls::sameMembership (int a, int b) const
{
    for (std::uint32_t g = 0; g < groups.count; ++g)
        if (groups.items[g].contains (a) != groups.items[g].contains (b))
            return false;

    return true;
}

inline std::string Controls::keyOf (int i) const
{
    const auto& entryScope = scopes[scopeIndex[i]];

    if (scopeIndex[i] != 0 && (entryScope.name.compare (0, 9, "external:") == 0 || sourceKeys[i].empty()))
        return {};

    if (! sourceKeys[i].empty())
        return sourceKeys[i];

    const char* name = resolve (i)->name.c_str();
    std::string key = "root";

    for (std::uint32_t g = 0; g < groups.count; ++g)
        if (groups.items[g].contains (i))
            key += std::string ("/") + groups.items[g].name.c_str();

    int earlier = 0;

    for (int j = 0; j < i; ++j)
        if (scopeIndex[j] == 0 && resolve (j)->name == name && sameMembership (i, j))
            ++earlier;

    return key + "/" + name + "/" + std::to_string (earlier);
}
} // namespace vemra
