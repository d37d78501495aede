// How a control collection borrows single controls and whole collections, and keeps what it
// borrows from alive: each borrowed entry opens a scope named after where it came from.
#pragma once

#include "collection.h"
#include "fault.h"
#include "lifetime.h"
#include "registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vemra
{
// Makes entry index read the control that the earlier entry canonical reads, and copies that
// control's current value and input flag into it. For example, with 5 entries, index 3 may alias
// canonical 1, but never canonical 3 or 4, since canonical must come first.
inline void Controls::bindAlias (int index, int canonical)
{
    checkNotReferenced();

    if (! (index > 0 && index < static_cast<int> (count) && canonical >= 0 && canonical < index))
        internal::controlsFault ("Invalid proxy control alias");

    // resolve faults here if the canonical entry's owner is gone, before anything is changed.
    Control* control = resolve (canonical);
    auto owner = aliases[canonical].owner;

    depend (owner);
    items[index] = *control;
    aliases[index] = { control, owner };
    borrowed = true;
    metadataDirty = true;
    markInput (index, input[canonical]);
}

// Undoes every depend() so that each owner's dependents count falls and the owner may change its
// schema again; the destructor and clearSchema call it.
inline void Controls::dropDependencies()
{
    for (auto& dependency : lifetime->dependencies)
        --dependency->dependents;

    lifetime->dependencies.clear();
}

// Records owner at most once. A standalone control (null owner) and this collection's own lifetime
// add no dependency.
inline void Controls::depend (const std::shared_ptr<internal::ControlsLifetime>& owner)
{
    if (owner == nullptr || owner == lifetime)
        return;

    for (auto& dependency : lifetime->dependencies)
        if (dependency == owner)
            return;

    // If owner already depends on this collection, depending back on it would make a cycle, which
    // is refused.
    if (owner->dependsOn (lifetime.get()))
        internal::controlsFault ("Cyclic Controls schema reference");

    lifetime->dependencies.push_back (owner);
    ++owner->dependents;
}

// Gives the distance as text only for a collection born later on the same stream; for example,
// births 10 here and 13 there give "3". Otherwise it is empty and no relative identity is built.
inline std::string Controls::birthDistance (const internal::ControlsLifetime& other) const
{
    if (other.stream != lifetime->stream || other.birth <= lifetime->birth)
        return {};

    return std::to_string (other.birth - lifetime->birth);
}

inline void Controls::borrow (Control& control)
{
    if (count >= 128)
        internal::controlsFault ("Controls capacity exceeded");

    if (isOwnStorage (&control))
        internal::controlsFault ("A Controls collection cannot reference its own storage");

    int itemIndex = 0;
    const auto found = internal::ControlsRegistry::instance().find (&control, itemIndex);

    // A control held by a collection built on another construction stream is refused.
    if (found.owner != nullptr && found.stream != internal::ControlsStream::id())
        internal::controlsFault ("An individual Control reference cannot cross construction threads");

    std::shared_ptr<internal::ControlsLifetime> owner;
    std::string identity;
    bool inputFlag = false;

    if (found.owner != nullptr)
    {
        owner = found.owner->lifetime;
        inputFlag = found.owner->input[itemIndex];
        const std::string distance = birthDistance (*owner);
        const std::string otherKey = found.owner->key (itemIndex);

        // A control of a later collection on this stream is keyed "v" + distance + "/" + its key
        // there, for example "v3/K"; otherwise the identity stays empty.
        if (! distance.empty() && ! otherKey.empty())
            identity = "v" + distance + "/" + otherKey;
    }
    else
    {
        // A standalone control is identified by its name. If an earlier standalone entry is a
        // different control with the same name, neither can be told apart, so the earlier scope is
        // renamed "external:" and its number, and this identity is emptied.
        identity = std::string ("control/") + control.name.c_str();

        for (std::uint32_t i = 0; i < count; ++i)
        {
            const Alias& earlier = aliases[i];
            const bool standalone = earlier.control != nullptr && earlier.owner == nullptr
                && ! isOwnStorage (earlier.control);

            if (standalone && earlier.control != &control && earlier.control->name == control.name)
            {
                const int earlierScope = scopeIndex[i];
                scopes[earlierScope].name = "external:" + std::to_string (earlierScope);
                identity.clear();
            }
        }
    }

    // Each borrowed control gets its own one-entry scope.
    const int number = openScope (identity, 1, "Controls reference capacity exceeded");
    depend (owner);

    const auto index = count;
    items[index] = control;
    aliases[index] = { &control, owner };
    input[index] = inputFlag;
    scopeIndex[index] = number;
    sourceKeys[index] = scopes[number].name;
    ++count;
    borrowed = true;
    metadataDirty = true;
}

inline void Controls::borrow (Controls& other)
{
    if (&other == this)
        internal::controlsFault ("A Controls collection cannot reference itself");

    if (count + other.count > 128)
        internal::controlsFault ("Controls capacity exceeded");

    // If other already reads controls stored here, borrowing it back would be cyclic.
    for (std::uint32_t i = 0; i < other.count; ++i)
        if (isOwnStorage (&other[static_cast<int> (i)]))
            internal::controlsFault ("Cyclic Controls reference");

    const std::string distance = birthDistance (*other.lifetime);
    // The whole collection shares one scope of other.count entries, named "c" + distance, or
    // "external:" when no distance applies.
    const int number = openScope (distance.empty() ? std::string() : "c" + distance, static_cast<int> (other.count),
                                  "Controls reference capacity exceeded");
    depend (other.lifetime);

    const std::string& scopeName = scopes[number].name;

    for (std::uint32_t i = 0; i < other.count; ++i)
    {
        Control& control = other[static_cast<int> (i)];
        const std::string otherKey = other.key (static_cast<int> (i));
        const auto index = count;

        items[index] = control;
        aliases[index] = { &control, other.lifetime };
        input[index] = other.input[i];
        scopeIndex[index] = number;
        // An entry whose key in other is empty gets no source key.
        sourceKeys[index] = otherKey.empty() ? std::string() : scopeName + "/" + otherKey;
        ++count;
    }

    borrowed = true;
    metadataDirty = true;
}
} // namespace vemra
