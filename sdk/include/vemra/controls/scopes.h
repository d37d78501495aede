// The scopes of a control collection: the named runs of entries that came from one place
// ("root" for the sound's own controls), which the entries' keys start with.
#pragma once

#include "collection.h"
#include "fault.h"

#include <string>

namespace vemra
{
inline void Controls::setMetadata (int index, const char* identity, const char* block, int start, int length,
                                   bool isInputControl)
{
    checkNotReferenced();

    // The run from start to start + length must contain index and lie within the current entries.
    if (! isEntry (index) || identity == nullptr || block == nullptr || block[0] == 0 || start < 0 || length <= 0
        || index < start || index >= start + length || start + length > static_cast<int> (count))
        internal::controlsFault ("Invalid Controls metadata");

    std::string name = block;

    // An empty identity in "root" gets a scope of its own for this index, such as
    // "external:metadata7" for index 7, and keyOf gives no key to scopes named "external:".
    if (identity[0] == 0 && name == "root")
        name = "external:metadata" + std::to_string (index);

    int scopeNumber = 0;

    if (name != "root")
    {
        scopeNumber = findScope (name);

        if (scopeNumber < 0)
        {
            if (scopeCount >= 129)
                internal::controlsFault ("Controls scope capacity exceeded");

            scopeNumber = scopeCount++;
            scopes[scopeNumber].name = name;
        }

        // A scope found by name takes the latest start and length.
        scopes[scopeNumber].start = start;
        scopes[scopeNumber].length = length;
    }

    // For "root", scopeNumber stays 0.
    scopeIndex[index] = scopeNumber;
    sourceKeys[index] = identity;
    // The keys are stale now, and refreshKeys rebuilds them on the next key() call.
    metadataDirty = true;
    markInput (index, isInputControl);
}

// A linear search by name; -1 when no scope has that name.
inline int Controls::findScope (const std::string& name) const
{
    for (int s = 0; s < scopeCount; ++s)
        if (scopes[s].name == name)
            return s;

    return -1;
}

inline int Controls::openScope (const std::string& identity, int length, const char* capacityFault)
{
    if (scopeCount >= 129)
        internal::controlsFault (capacityFault);

    const int number = scopeCount++;
    // An empty identity is named after its slot, such as "external:5", so keyOf gives its entries
    // no key.
    std::string name = identity.empty() ? "external:" + std::to_string (number) : identity;

    // A repeated name gets the first free suffix: with "fx" and "fx@1" taken, the name becomes
    // "fx@2".
    if (findScope (name) >= 0)
    {
        int suffix = 1;
        while (findScope (name + "@" + std::to_string (suffix)) >= 0)
            ++suffix;

        name += "@" + std::to_string (suffix);
    }

    // The scope starts at the current count, where the next appended entry goes.
    scopes[number] = { name, static_cast<int> (count), length };
    return number;
}
} // namespace vemra
