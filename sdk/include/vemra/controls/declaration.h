// What a sound writes when it declares its controls: entries (owned, borrowed, or whole
// borrowed collections) in groups. See vemra/controls.h for an example.
#pragma once

#include "../control.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vemra
{
class Controls;

/** One entry of a declaration: an owned copy of a control, a borrowed control, or a whole
    borrowed collection. Only used while a sound declares its controls. */
struct ControlEntry
{
    enum Kind
    {
        Owned,
        Reference,
        Collection
    };

    Kind kind;
    std::shared_ptr<const Control> copy; // Owned: kept on the heap, off the caller's stack
    Control* control = nullptr;          // Reference
    Controls* collection = nullptr;      // Collection

    ControlEntry (const Control& c) : kind (Owned), copy (std::make_shared<Control> (c)) {}
    ControlEntry (Control&& c) : kind (Owned), copy (std::make_shared<Control> (c)) {}
    /** Borrows c. A control of another collection is checked on every read and reported
        once that collection is gone; a standalone control (one that lies in no collection,
        such as a sound's own member) is not tracked and must outlive the collection. */
    ControlEntry (Control& c) : kind (Reference), control (&c) {}
    ControlEntry (Controls& c) : kind (Collection), collection (&c) {}

    // A temporary collection would be gone before anything read it.
    ControlEntry (Controls&&) = delete;
    ControlEntry (const Controls&) = delete;
};

/** Entries in declaration order, optionally titled (a named group becomes a group record
    over its entries) and placed. Unnamed groups only order their entries. */
struct Group
{
    std::string name;
    Control::Size size = Control::Automatic;
    std::vector<ControlEntry> controls;

    Group (const char* groupName, std::initializer_list<ControlEntry> entries)
        : name (groupName != nullptr ? groupName : ""), controls (entries)
    {}

    Group (const char* groupName, Control::Size groupSize, std::initializer_list<ControlEntry> entries)
        : name (groupName != nullptr ? groupName : ""), size (groupSize), controls (entries)
    {}

    Group (std::initializer_list<ControlEntry> entries) : controls (entries) {}

    Group (Control::Size groupSize, std::initializer_list<ControlEntry> entries) : size (groupSize), controls (entries)
    {}

    /** A single entry, so that a declaration may list controls without braces around them. */
    template <class T, std::enable_if_t<std::is_constructible_v<ControlEntry, T&&>, int> = 0>
    Group (T&& entry) : controls { ControlEntry (std::forward<T> (entry)) }
    {}
};
} // namespace vemra
