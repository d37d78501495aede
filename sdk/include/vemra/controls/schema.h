// Declaring a control collection's schema in one statement: controls = { ... }.
#pragma once

#include "collection.h"

#include <cstddef>
#include <initializer_list>

namespace vemra
{
inline Controls& Controls::operator= (std::initializer_list<Group> declaration)
{
    // Every check in this first pass runs before clearSchema, so a declaration that faults leaves
    // the existing schema untouched.
    checkNotReferenced();

    std::size_t entries = 0;
    std::size_t named = 0;

    for (auto& group : declaration)
    {
        if (! group.name.empty())
            ++named;

        for (auto& entry : group.controls)
        {
            if (entry.kind == ControlEntry::Collection)
            {
                if (entry.collection == this)
                    internal::controlsFault ("A Controls collection cannot reference itself");

                // A borrowed collection that holds controls from this collection's own storage
                // would make the two borrow from each other.
                for (std::uint32_t i = 0; i < entry.collection->count; ++i)
                    if (isOwnStorage (&(*entry.collection)[static_cast<int> (i)]))
                        internal::controlsFault ("Cyclic Controls reference");

                // A borrowed collection counts as all its entries toward the limit: borrowing two
                // collections of 70 controls each gives 140 and faults.
                entries += entry.collection->count;
            }
            else
            {
                if (entry.kind == ControlEntry::Reference && isOwnStorage (entry.control))
                    internal::controlsFault ("A Controls collection cannot reference its own storage");

                ++entries;
            }
        }
    }

    // Only named groups count toward the 10, because unnamed groups add no group record.
    if (entries > 128 || named > 10)
        internal::controlsFault ("Controls declaration capacity exceeded");

    clearSchema();

    for (auto& group : declaration)
    {
        // The group's entries are those appended from here on: if count goes from 3 to 5, the
        // record covers entries 3 and 4.
        const auto start = count;

        for (auto& entry : group.controls)
        {
            switch (entry.kind)
            {
                case ControlEntry::Owned: appendOwned (*entry.copy); break;
                case ControlEntry::Reference: borrow (*entry.control); break;
                case ControlEntry::Collection: borrow (*entry.collection); break;
            }
        }

        if (! group.name.empty())
        {
            auto& record = *groups.add();
            record.name = group.name.c_str();
            record.size = group.size;
            record.start = start;
            record.length = count - start;
        }
    }

    return *this;
}
} // namespace vemra
