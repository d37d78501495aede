// Every live control collection, so that a borrowed control can be traced to the collection
// that holds it.
#pragma once

#include "../lock.h"

#include "../control.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vemra
{
class Controls;

namespace internal
{
/** Every live collection of this module, so that a borrowed control can be traced to the
        collection that holds it. */
class ControlsRegistry
{
public:
    struct Entry
    {
        const Control* first = nullptr;
        std::uint64_t stream = 0;
        Controls* owner = nullptr;
    };

    static ControlsRegistry& instance()
    {
        static ControlsRegistry registry;
        return registry;
    }

    void add (const Control* first, std::uint64_t stream, Controls* owner)
    {
        const ScopedLock hold (lock);
        entries.push_back ({ first, stream, owner });
    }

    void remove (const Controls* owner)
    {
        const ScopedLock hold (lock);

        for (auto i = entries.begin(); i != entries.end(); ++i)
            if (i->owner == owner)
            {
                entries.erase (i);
                return;
            }
    }

    /** The collection whose items hold control, with its index; an empty entry when none. */
    Entry find (const Control* control, int& index)
    {
        const ScopedLock hold (lock);
        const std::less<const Control*> before;

        for (auto& entry : entries)
            if (! before (control, entry.first) && before (control, entry.first + 128))
            {
                index = static_cast<int> (control - entry.first);
                return entry;
            }

        return {};
    }

private:
    Lock lock;
    std::vector<Entry> entries;
};
} // namespace internal
} // namespace vemra
