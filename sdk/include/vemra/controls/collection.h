// The control collection of a sound (see vemra/controls.h, the header to include). Its
// schema-changing steps, its borrowing and its keys and scopes are defined in the headers
// beside this one.
#pragma once

#include "../control.h"
#include "../presets.h"
#include "../scalar.h"
#include "declaration.h"
#include "fault.h"
#include "lifetime.h"
#include "record.h"
#include "registry.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>

namespace vemra
{
/** The controls of a sound (see vemra/controls.h). */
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
    /** Replaces the controls with the declared ones (see vemra/controls.h). */
    Controls& operator= (std::initializer_list<Group> declaration);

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

        add (internal::makeOptions (name, type, size, options));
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
    const char* key (int i) const;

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
    void setMetadata (int index, const char* identity, const char* block, int start, int length, bool isInputControl);

    /** Makes entry index read the control that entry canonical reads (for generated proxies). */
    void bindAlias (int index, int canonical);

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

    // Defined in borrowing.h.
    void dropDependencies();
    void depend (const std::shared_ptr<internal::ControlsLifetime>& owner);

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

    // Defined in scopes.h.
    int findScope (const std::string& name) const;

    /** Opens a scope at the next entry, named after identity (or "external:" and its number
        when identity is empty), made unique with "@1", "@2"... */
    int openScope (const std::string& identity, int length, const char* capacityFault);

    // Defined in borrowing.h.
    /** The birth distance to a collection made after this one on the same stream, as text;
        empty for any other collection. */
    std::string birthDistance (const internal::ControlsLifetime& other) const;
    void borrow (Control& control);
    void borrow (Controls& other);

    // Defined in keys.h.
    /** Recomputes every key after a change (see keyOf). */
    void refreshKeys() const;
    bool sameMembership (int a, int b) const;
    std::string keyOf (int i) const;
};
} // namespace vemra
