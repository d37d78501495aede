// The control collection of a sound. Its public part is the flat record that hosts read (the
// mini-plugin's control list, byte for byte); behind it a private sidecar lets a sound reuse
// the controls of its parts: a collection may borrow single controls, or whole collections
// of member objects, by reference. For every entry it derives a stable key, a scope and an
// input flag, which hosts use to keep control values across rebuilds.
//
// A sound declares its controls once, while it is constructed:
//
//   controls = { { "Osc", { osc.controls } }, Dial ("Gain", 0, 1, 0.5f), cutoff };
//
// Temporaries and const controls become owned copies; a mutable control or collection is
// borrowed, and reading the entry reads the borrowed object. Schema changes report faults by
// throwing std::logic_error (aborting in builds without exceptions); they happen during a
// sound's construction, never on the audio thread.
#pragma once

#include "config.h"
#include "control.h"
#include "presets.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vemra
{
class Controls;

namespace internal
{
[[noreturn]] inline void controlsFault (const char* message)
{
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
    throw std::logic_error (message);
#else
    (void) message;
    std::abort();
#endif
}

/** The flat part of a collection, laid out as the mini-plugin's control list. */
struct ControlsRecord
{
    std::uint32_t count = 0;
    Control items[128];
    float value[128] {};
    Array<Control::Group, 10> groups;
};

static_assert (sizeof (ControlsRecord) == 552032, "vemra::Controls must match the mini-plugin record");
static_assert (offsetof (ControlsRecord, items) == 4 && offsetof (ControlsRecord, value) == 550916
                   && offsetof (ControlsRecord, groups) == 551428,
               "vemra::Controls field layout must match the mini-plugin record");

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
        const std::lock_guard<std::mutex> hold (lock);
        entries.push_back ({ first, stream, owner });
    }

    void remove (const Controls* owner)
    {
        const std::lock_guard<std::mutex> hold (lock);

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
        const std::lock_guard<std::mutex> hold (lock);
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
    std::mutex lock;
    std::vector<Entry> entries;
};
} // namespace internal

//==============================================================================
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

//==============================================================================
/** The controls of a sound (see the top of this file). */
class Controls : public internal::ControlsRecord
{
public:
    Controls() { enrol(); }

    /** An independent collection holding owned copies of other's controls as they read now,
        its groups and its input flags; keys start again from "root". */
    Controls (const Controls& other)
    {
        // Enrolled only once the copy succeeded: a copy that throws (reading a control
        // whose owner is gone) runs no destructor to leave the registry, and the registry
        // must only ever list collections that exist.
        copyFrom (other);
        enrol();
    }

    Controls& operator= (const Controls& other)
    {
        if (&other != this)
        {
            checkNotReferenced();
            clearSchema();
            copyFrom (other);
        }

        return *this;
    }

    ~Controls()
    {
        internal::ControlsRegistry::instance().remove (this);
        lifetime->alive = false;
        dropDependencies();
    }

    //==============================================================================
    /** Replaces the controls with the declared ones (see the top of this file). */
    Controls& operator= (std::initializer_list<Group> declaration)
    {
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

                    for (std::uint32_t i = 0; i < entry.collection->count; ++i)
                        if (isOwnStorage (&(*entry.collection)[static_cast<int> (i)]))
                            internal::controlsFault ("Cyclic Controls reference");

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

        if (entries > 128 || named > 10)
            internal::controlsFault ("Controls declaration capacity exceeded");

        clearSchema();

        for (auto& group : declaration)
        {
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

    /** Borrows a control: the entry reads and writes that control, which must outlive this
        collection unless it belongs to another collection (whose end is then detected). */
    Controls& operator+= (Control& control)
    {
        checkNotReferenced();
        borrow (control);
        return *this;
    }

    Controls& operator+= (const Control& control)
    {
        add (control);
        return *this;
    }

    Controls& operator+= (Control&& control)
    {
        add (control);
        return *this;
    }

    /** Borrows every control of another collection, which must outlive this one. */
    Controls& operator+= (Controls& other)
    {
        checkNotReferenced();
        borrow (other);
        return *this;
    }

    Controls& operator+= (Controls&&) = delete;
    Controls& operator+= (const Controls&) = delete;

    /** Appends an owned copy of control. */
    void add (const Control& control)
    {
        checkNotReferenced();
        appendOwned (control);
    }

    /** Appends an owned control whose value starts at initial. */
    void add (const char* name, Control::Type type = Control::ROTARY, float min = 0, float max = 1, float initial = 0,
              Control::Size size = Control::Automatic)
    {
        add (internal::makeControl (name, type, min, max, initial, size));
    }

    /** Appends an owned control over the indexes of the option texts. */
    void add (const char* name, Control::Type type, std::initializer_list<const char*> options,
              Control::Size size = Control::Automatic)
    {
        if (options.size() > 128)
            internal::controlsFault ("Control options capacity exceeded");

        auto control = internal::makeMenu (name, size, options);
        control.type = type;
        add (control);
    }

    /** Appends a blank owned control and returns it; null when 128 are present. */
    Control* add()
    {
        checkNotReferenced();

        if (count >= 128)
            return nullptr;

        items[count] = Control();
        prepareEntry (static_cast<int> (count));
        return &items[count++];
    }

    /** Titles the controls start to start + length - 1. */
    void group (const char* name, std::uint32_t start, std::uint32_t length, Control::Size size = Control::Automatic)
    {
        checkNotReferenced();

        if (groups.count >= 10 || start > count || length > count - start)
            internal::controlsFault ("Invalid Controls group");

        auto& record = *groups.add();
        record.name = name;
        record.size = size;
        record.start = start;
        record.length = length;
        metadataDirty = true;
    }

    /** Empties the collection: controls, groups, borrowings, input flags and scopes. */
    void clear()
    {
        checkNotReferenced();
        clearSchema();
    }

    //==============================================================================
    /** The control of entry index: a borrowed entry reads the borrowed control. */
    Control& operator[] (int index) { return *resolve (index); }
    const Control& operator[] (int index) const { return *resolve (index); }

    /** Sets the first controls, in order, through their set(). */
    template <class... V, std::enable_if_t<(sizeof...(V) > 0) && (std::is_convertible_v<V, float> && ...), int> = 0>
    void set (V... numbers)
    {
        const float list[] = { static_cast<float> (numbers)... };
        const std::uint32_t n = count < sizeof...(V) ? count : static_cast<std::uint32_t> (sizeof...(V));

        for (std::uint32_t i = 0; i < n; ++i)
            (*this)[static_cast<int> (i)].set (list[i]);
    }

    /** Sets every control the preset has a value for, except input controls, through set(). */
    void set (const Preset& preset)
    {
        const std::uint32_t n = preset.values.count < count ? preset.values.count : count;

        for (std::uint32_t i = 0; i < n; ++i)
            if (! input[i])
                (*this)[static_cast<int> (i)].set (preset.values.items[i]);
    }

    Controls& operator= (const Preset& preset)
    {
        set (preset);
        return *this;
    }

    //==============================================================================
    /** The first group, in group order, that contains index, or null. */
    const Control::Group* getGroup (int index) const
    {
        for (std::uint32_t i = 0; i < groups.count && i < 10; ++i)
            if (groups.items[i].contains (index))
                return &groups.items[i];

        return nullptr;
    }

    bool inGroup (int index) const { return getGroup (index) != nullptr; }

    /** Remembers every control's value that differs from the one last seen; true when any did. */
    bool changed()
    {
        bool any = false;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            const float now = (*this)[static_cast<int> (i)].value;

            if (now != value[i])
            {
                value[i] = now;
                any = true;
            }
        }

        return any;
    }

    /** The largest magnitude among the values, 0 when empty. */
    float max() const
    {
        float largest = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            largest = std::fmax (largest, std::fabs ((*this)[static_cast<int> (i)].value.value));
        return largest;
    }

    /** The mean magnitude of the values, 0 when empty. */
    float mean() const
    {
        if (count == 0)
            return 0;

        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            sum += std::fabs ((*this)[static_cast<int> (i)].value.value);
        return static_cast<float> (sum / count);
    }

    /** The root mean square of the values, 0 when empty. */
    float rms() const
    {
        if (count == 0)
            return 0;

        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const double v = (*this)[static_cast<int> (i)].value.value;
            sum += v * v;
        }
        return static_cast<float> (std::sqrt (sum / count));
    }

    /** Scales every control's value so that the level chosen by mode becomes target (a level
        of 0 scales by 0); a control listed more than once is scaled once. */
    void normalise (float target = 1, Mode mode = Peak)
    {
        if (count == 0)
            return;

        const float level = mode == RMS ? rms() : (mode == Mean ? mean() : max());
        const float scale = level == 0 ? 0.0f : target / level;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            Control* control = resolve (static_cast<int> (i));
            bool seen = false;

            for (std::uint32_t j = 0; j < i && ! seen; ++j)
                seen = resolve (static_cast<int> (j)) == control;

            if (! seen)
                control->value *= scale;
        }
    }

    //==============================================================================
    /** The stable key of entry i (empty when it has none, or for an index out of range). */
    const char* key (int i) const
    {
        if (! isEntry (i))
            return "";

        refreshKeys();
        return keys[i].c_str();
    }

    /** The name of the scope of entry i ("root" for the sound's own controls). */
    const char* scope (int i) const { return isEntry (i) ? scopes[scopeIndex[i]].name.c_str() : ""; }

    /** The first index of the scope of entry i (0 for "root"). */
    int scopeStart (int i) const { return ! isEntry (i) ? 0 : (scopeIndex[i] == 0 ? 0 : scopes[scopeIndex[i]].start); }

    /** The number of entries in the scope of entry i (the whole collection for "root"). */
    int scopeSize (int i) const
    {
        return ! isEntry (i) ? 0 : (scopeIndex[i] == 0 ? static_cast<int> (count) : scopes[scopeIndex[i]].length);
    }

    /** True for a control that the host application drives rather than the user. */
    bool isInput (int i) const { return isEntry (i) && input[i]; }

    /** True once any entry reads a control stored outside this collection. */
    bool hasReferences() const { return borrowed; }

    /** Marks entry index, and every entry reading the same control, as driven by the host
        application; an index out of range is ignored. */
    void markInput (int index, bool state = true)
    {
        if (! isEntry (index))
            return;

        const Control* control = resolve (index);

        for (std::uint32_t i = 0; i < count; ++i)
            if (resolve (static_cast<int> (i)) == control)
                input[i] = state;
    }

    /** Restores the metadata of one entry of a flattened schema (for generated proxies). */
    void setMetadata (int index, const char* identity, const char* block, int start, int length, bool isInputControl)
    {
        checkNotReferenced();

        if (! isEntry (index) || identity == nullptr || block == nullptr || block[0] == 0 || start < 0 || length <= 0
            || index < start || index >= start + length || start + length > static_cast<int> (count))
            internal::controlsFault ("Invalid Controls metadata");

        std::string name = block;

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

            scopes[scopeNumber].start = start;
            scopes[scopeNumber].length = length;
        }

        scopeIndex[index] = scopeNumber;
        sourceKeys[index] = identity;
        metadataDirty = true;
        markInput (index, isInputControl);
    }

    /** Makes entry index read the control that entry canonical reads (for generated proxies). */
    void bindAlias (int index, int canonical)
    {
        checkNotReferenced();

        if (! (index > 0 && index < static_cast<int> (count) && canonical >= 0 && canonical < index))
            internal::controlsFault ("Invalid proxy control alias");

        Control* control = resolve (canonical);
        auto owner = aliases[canonical].owner;

        depend (owner);
        items[index] = *control;
        aliases[index] = { control, owner };
        borrowed = true;
        metadataDirty = true;
        markInput (index, input[canonical]);
    }

    /** Brings the flat record up to date with the borrowed controls and returns its items. */
    Control* snapshot()
    {
        for (std::uint32_t i = 0; i < count; ++i)
            if (aliases[i].control != nullptr)
                items[i] = *resolve (static_cast<int> (i));

        return items;
    }

private:
    struct Alias
    {
        Control* control = nullptr;                        // null: the entry is items[i]
        std::shared_ptr<internal::ControlsLifetime> owner; // none: standalone or own storage
    };

    struct Scope
    {
        std::string name;
        int start = 0;
        int length = 0;
    };

    Alias aliases[128];
    bool borrowed = false;
    bool input[128] {};
    int scopeIndex[128] {};
    Scope scopes[129];
    int scopeCount = 1;
    std::string sourceKeys[128];
    mutable std::string keys[128];
    mutable bool metadataDirty = true;
    std::shared_ptr<internal::ControlsLifetime> lifetime;

    //==============================================================================
    /** Takes a lifetime token and registers; the registration comes last, so that nothing
        that throws before it leaves a listed collection that never finished. */
    void enrol()
    {
        lifetime = std::make_shared<internal::ControlsLifetime>();
        lifetime->stream = internal::ControlsStream::id();
        lifetime->birth = internal::ControlsStream::nextBirth();
        scopes[0].name = "root";
        internal::ControlsRegistry::instance().add (items, lifetime->stream, this);
    }

    void copyFrom (const Controls& other)
    {
        for (std::uint32_t i = 0; i < other.count; ++i)
        {
            items[i] = other[static_cast<int> (i)];
            input[i] = other.input[i];
            value[i] = other.value[i];
        }

        count = other.count;
        groups = other.groups;
        metadataDirty = true;
    }

    bool isEntry (int i) const { return i >= 0 && i < static_cast<int> (count); }

    bool isOwnStorage (const Control* control) const
    {
        const std::less<const Control*> before;
        return ! before (control, items) && before (control, items + 128);
    }

    Control* resolve (int index) const
    {
        const Alias& alias = aliases[index];

        // Nothing borrowed, the common case, is told by one flag: a sample loop that checks
        // it can keep the borrowed path (and its call) out of the loop.
        if (! borrowed || alias.control == nullptr)
            return const_cast<Control*> (&items[index]);

        if (alias.owner != nullptr && ! alias.owner->isWhole())
            internal::controlsFault ("Referenced Controls owner has been destroyed");

        return alias.control;
    }

    void checkNotReferenced() const
    {
        if (lifetime->dependents > 0)
            internal::controlsFault ("Cannot change a Controls schema while it is referenced");
    }

    void dropDependencies()
    {
        for (auto& dependency : lifetime->dependencies)
            --dependency->dependents;

        lifetime->dependencies.clear();
    }

    void depend (const std::shared_ptr<internal::ControlsLifetime>& owner)
    {
        if (owner == nullptr || owner == lifetime)
            return;

        for (auto& dependency : lifetime->dependencies)
            if (dependency == owner)
                return;

        if (owner->dependsOn (lifetime.get()))
            internal::controlsFault ("Cyclic Controls schema reference");

        lifetime->dependencies.push_back (owner);
        ++owner->dependents;
    }

    void clearSchema()
    {
        dropDependencies();

        for (std::uint32_t i = 0; i < 128; ++i)
        {
            aliases[i] = {};
            input[i] = false;
            scopeIndex[i] = 0;
            sourceKeys[i].clear();
        }

        for (int s = 1; s < scopeCount; ++s)
            scopes[s] = {};

        scopeCount = 1;
        count = 0;
        groups.clear();
        borrowed = false;
        metadataDirty = true;
    }

    /** Resets the sidecar of a new entry at index. */
    void prepareEntry (int index)
    {
        aliases[index] = {};
        input[index] = false;
        scopeIndex[index] = 0;
        sourceKeys[index].clear();
        metadataDirty = true;
    }

    void appendOwned (const Control& control)
    {
        if (count >= 128)
            internal::controlsFault ("Controls capacity exceeded");

        items[count] = control;
        prepareEntry (static_cast<int> (count));
        ++count;
    }

    int findScope (const std::string& name) const
    {
        for (int s = 0; s < scopeCount; ++s)
            if (scopes[s].name == name)
                return s;

        return -1;
    }

    /** Opens a scope at the next entry, named after identity (or "external:" and its number
        when identity is empty), made unique with "@1", "@2"... */
    int openScope (const std::string& identity, int length, const char* capacityFault)
    {
        if (scopeCount >= 129)
            internal::controlsFault (capacityFault);

        const int number = scopeCount++;
        std::string name = identity.empty() ? "external:" + std::to_string (number) : identity;

        if (findScope (name) >= 0)
        {
            int suffix = 1;
            while (findScope (name + "@" + std::to_string (suffix)) >= 0)
                ++suffix;

            name += "@" + std::to_string (suffix);
        }

        scopes[number] = { name, static_cast<int> (count), length };
        return number;
    }

    /** The birth distance to a collection made after this one on the same stream, as text;
        empty for any other collection. */
    std::string birthDistance (const internal::ControlsLifetime& other) const
    {
        if (other.stream != lifetime->stream || other.birth <= lifetime->birth)
            return {};

        return std::to_string (other.birth - lifetime->birth);
    }

    void borrow (Control& control)
    {
        if (count >= 128)
            internal::controlsFault ("Controls capacity exceeded");

        if (isOwnStorage (&control))
            internal::controlsFault ("A Controls collection cannot reference its own storage");

        int itemIndex = 0;
        const auto found = internal::ControlsRegistry::instance().find (&control, itemIndex);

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

            if (! distance.empty() && ! otherKey.empty())
                identity = "v" + distance + "/" + otherKey;
        }
        else
        {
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

    void borrow (Controls& other)
    {
        if (&other == this)
            internal::controlsFault ("A Controls collection cannot reference itself");

        if (count + other.count > 128)
            internal::controlsFault ("Controls capacity exceeded");

        for (std::uint32_t i = 0; i < other.count; ++i)
            if (isOwnStorage (&other[static_cast<int> (i)]))
                internal::controlsFault ("Cyclic Controls reference");

        const std::string distance = birthDistance (*other.lifetime);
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
            sourceKeys[index] = otherKey.empty() ? std::string() : scopeName + "/" + otherKey;
            ++count;
        }

        borrowed = true;
        metadataDirty = true;
    }

    /** Recomputes every key after a change (see keyOf). */
    void refreshKeys() const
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

    bool sameMembership (int a, int b) const
    {
        for (std::uint32_t g = 0; g < groups.count; ++g)
            if (groups.items[g].contains (a) != groups.items[g].contains (b))
                return false;

        return true;
    }

    std::string keyOf (int i) const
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
};
} // namespace vemra
