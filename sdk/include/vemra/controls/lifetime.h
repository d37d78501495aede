// What a control collection shares with the collections that borrow from it: whether it
// still exists, and when and on which thread's construction stream it was made, which its
// borrowers' keys are derived from.
#pragma once

#include "../config.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vemra
{
namespace internal
{
/** Shared by a collection and every collection that borrows from it: says whether it
        still exists, when and on which construction stream it was made, and what it borrows. */
struct ControlsLifetime
{
    bool alive = true;
    std::uint64_t birth = 0;
    std::uint64_t stream = 0;
    std::vector<std::shared_ptr<ControlsLifetime>> dependencies;
    int dependents = 0;

    /** True when this collection and everything it borrows from still exist. */
    bool isWhole() const
    {
        if (! alive)
            return false;

        for (auto& dependency : dependencies)
            if (! dependency->isWhole())
                return false;

        return true;
    }

    bool dependsOn (const ControlsLifetime* other) const
    {
        for (auto& dependency : dependencies)
            if (dependency.get() == other || dependency->dependsOn (other))
                return true;

        return false;
    }
};

/** A construction stream per thread: its id and how many collections it has made. Plain
        integers, so that the per-thread state registers no exit handler. */
struct ControlsStream
{
    static std::uint64_t id()
    {
        static std::atomic<std::uint64_t> streams { 0 };
        static THREAD_LOCAL std::uint64_t current = 0;

        if (current == 0)
            current = ++streams;

        return current;
    }

    static std::uint64_t nextBirth()
    {
        static THREAD_LOCAL std::uint64_t created = 0;
        return ++created;
    }
};
} // namespace internal
} // namespace vemra
