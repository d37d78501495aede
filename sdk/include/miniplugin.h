// The records through which a mini-plugin describes its controls and presets to whatever
// loads it, the factories that build single controls, and the function types of the Sound
// exports. Both sides of a module boundary compile this same header and exchange the
// records by pointer, so every size, offset and field order here is fixed: the static
// assertions at the end stop a build whose layout has drifted. Standard library only, so
// outside hosts can read a mini-plugin's controls without the DSP library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#if defined(_WIN32)
 #define MINIPLUGIN_CALL __stdcall
#else
 #define MINIPLUGIN_CALL
#endif

namespace MiniPlugin
{
inline constexpr std::uint32_t ABI_VERSION = 1;
inline constexpr std::uint32_t MAX_PARAMETERS = 128;
inline constexpr std::uint32_t MAX_OPTIONS = 128;
inline constexpr std::uint32_t MAX_GROUPS = 10;
inline constexpr std::uint32_t CAPTION_LENGTH = 32;

//==============================================================================
/** A fixed-size, always terminated text of at most SIZE characters. */
template <std::uint32_t SIZE>
struct Text
{
    char string[SIZE + 1] {};

    Text() = default;

    /** Builds a text by assignment, so a long text is cut and null gives an empty one. */
    Text (const char* text) { *this = text; }

    /** Builds a text by assignment. */
    static Text from (const char* text) { return Text (text); }

    /** Copies at most SIZE characters of text and zero-fills the rest; null empties the text. */
    Text& operator= (const char* text)
    {
        std::uint32_t i = 0;

        // Copying forwards keeps this correct when text points into this very string.
        if (text != nullptr)
            for (; i < SIZE && text[i] != 0; ++i)
                string[i] = text[i];

        for (; i <= SIZE; ++i)
            string[i] = 0;

        return *this;
    }

    static constexpr std::uint32_t capacity() { return SIZE; }

    const char* c_str() const { return string; }
    operator const char*() const { return string; }

    /** True when other is not null and holds the same characters; null is never equal. */
    bool operator== (const char* other) const
    {
        if (other == nullptr)
            return false;

        std::uint32_t i = 0;
        for (; i < SIZE && string[i] != 0; ++i)
            if (string[i] != other[i])
                return false;

        return other[i] == 0;
    }

    bool operator== (const Text& other) const { return *this == other.string; }
    bool operator!= (const char* other) const { return ! (*this == other); }
    bool operator!= (const Text& other) const { return ! (*this == other); }

    // With the C text on the left, compare texts, not addresses.
    friend bool operator== (const char* other, const Text& text) { return text == other; }
    friend bool operator!= (const char* other, const Text& text) { return ! (text == other); }
};

using Caption = Text<CAPTION_LENGTH>;

//==============================================================================
/** A count followed by CAPACITY items; additions beyond the capacity are dropped. */
template <typename T, std::uint32_t CAPACITY>
struct Array
{
    std::uint32_t count = 0;
    T items[CAPACITY] {};

    Array() = default;

    /** Takes the first min(list size, CAPACITY) values. */
    Array (std::initializer_list<T> list)
    {
        for (auto& item : list)
            add (item);
    }

    /** Appends item, or does nothing when the array is full. */
    void add (const T& item)
    {
        if (count < CAPACITY)
            items[count++] = item;
    }

    /** Counts and returns the next slot as it stands, or null when the array is full. */
    T* add() { return count < CAPACITY ? &items[count++] : nullptr; }

    /** Forgets the items by resetting count; the slots keep their contents. */
    void clear() { count = 0; }

    static constexpr std::uint32_t capacity() { return CAPACITY; }
    std::uint32_t size() const { return count; }

    T& operator[] (std::size_t index) { return items[index]; }
    const T& operator[] (std::size_t index) const { return items[index]; }

    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
};

//==============================================================================
/** One control of a mini-plugin: its widget, range, menu options and current value. */
struct Parameter
{
    enum Type : std::int32_t
    {
        NONE = 0, // no control; ends a list
        ROTARY = 1,
        BUTTON = 2, // a trigger
        TOGGLE = 3,
        SLIDER = 4,
        MENU = 5,  // the value is the option index
        METER = 6, // read-only; the sound sets the value
        WHEEL = 7  // MIDI pitch bend or modulation wheel
    };

    /** Position and size in the control area; -1 in any field means automatic. */
    struct Size
    {
        std::int32_t x = -1;
        std::int32_t y = -1;
        std::int32_t width = -1;
        std::int32_t height = -1;

        constexpr bool isAuto() const { return x == -1 && y == -1 && width == -1 && height == -1; }
        constexpr bool isRelative() const { return x != -1 && y != -1; }
    };

    /** A title over the consecutive controls start to start + length - 1. */
    struct Group
    {
        Caption name;
        Size size;
        std::uint32_t start = 0;
        std::uint32_t length = 0;

        /** True when start <= index < start + length; false for a negative index. */
        bool contains (int index) const
        {
            if (index < 0)
                return false;

            // Subtracting instead of adding keeps a corrupt start + length from wrapping.
            const auto position = static_cast<std::uint32_t> (index);
            return position >= start && position - start < length;
        }
    };

    Caption name;
    Type type = NONE;
    float min = 0.0f;
    float max = 0.0f;
    float initial = 0.0f;
    Size size;
    Array<Caption, MAX_OPTIONS> options;
    float value = 0.0f;
    float smoothed = 0.0f;

    float range() const { return max - min; }

    /** Maps x from [min, max] to [0, 1]; when min equals max, returns x clamped to [0, 1]. */
    float normalise (float x) const
    {
        const auto span = range();

        if (span != 0.0f)
            return (x - min) / span;

        return std::min (std::max (x, 0.0f), 1.0f);
    }

    float normalised() const { return normalise (value); }

    /** Sets value to n x range + min without clamping, so n outside [0, 1] leaves the range. */
    void setNormalised (float n) { value = n * range() + min; }

    /** Stores x clamped to [min, max]. */
    Parameter& set (float x)
    {
        value = x < min ? min : (x > max ? max : x);
        return *this;
    }

    operator float() const { return value; }

    /** Copies a record with the same field names (such as the DSP library's control),
        keeping at most MAX_OPTIONS of its option texts. */
    template <typename OtherControl>
    void copyFrom (const OtherControl& control)
    {
        // Read before clearing, so copying a record onto itself keeps its options.
        const std::uint32_t optionCount = std::min<std::uint32_t> (control.options.count, MAX_OPTIONS);

        name = static_cast<const char*> (control.name);
        type = static_cast<Type> (static_cast<std::int32_t> (control.type));
        min = static_cast<float> (control.min);
        max = static_cast<float> (control.max);
        initial = static_cast<float> (control.initial);
        size = Size { control.size.x, control.size.y, control.size.width, control.size.height };

        options.clear();
        for (std::uint32_t i = 0; i < optionCount; ++i)
            *options.add() = static_cast<const char*> (control.options.items[i]);

        value = static_cast<float> (control.value);
        smoothed = static_cast<float> (control.smoothed);
    }
};

using Control = Parameter;

inline constexpr Parameter::Size AUTO_SIZE { -1, -1, -1, -1 };

//==============================================================================
namespace detail
{
/** Builds a Parameter, or any record with the same field names. */
template <typename Record = Parameter>
Record makeControl (const char* name, Parameter::Type type, float min, float max, float initial, Parameter::Size size)
{
    Record control;
    control.name = name;
    control.type = type;
    control.min = min;
    control.max = max;
    control.initial = initial;
    control.size = size;
    control.value = initial;
    control.smoothed = initial;
    return control;
}

// The range follows the options actually held, so a menu's value never indexes past them.
template <typename Record = Parameter>
Record makeOptionControl (const char* name, Parameter::Type type, std::initializer_list<const char*> texts,
                          Parameter::Size size)
{
    auto control = makeControl<Record> (name, type, 0.0f, 0.0f, 0.0f, size);

    for (auto* text : texts)
        if (auto* slot = control.options.add())
            *slot = text;

    control.max = static_cast<float> (control.options.count) - 1.0f;
    return control;
}
} // namespace detail

/** A rotary dial over [min, max] starting at initial. */
inline Parameter Dial (const char* name, float min = 0.0f, float max = 1.0f, float initial = 0.0f,
                       Parameter::Size size = AUTO_SIZE)
{
    return detail::makeControl (name, Parameter::ROTARY, min, max, initial, size);
}

/** A push button over [0, 1] starting at 0. */
inline Parameter Button (const char* name, Parameter::Size size = AUTO_SIZE)
{
    return detail::makeControl (name, Parameter::BUTTON, 0.0f, 1.0f, 0.0f, size);
}

/** An on/off switch over [0, 1] starting at 1 when initial is true. */
inline Parameter Toggle (const char* name, bool initial = false, Parameter::Size size = AUTO_SIZE)
{
    return detail::makeControl (name, Parameter::TOGGLE, 0.0f, 1.0f, initial ? 1.0f : 0.0f, size);
}

/** A linear fader over [min, max] starting at initial. */
inline Parameter Slider (const char* name, float min = 0.0f, float max = 1.0f, float initial = 0.0f,
                         Parameter::Size size = AUTO_SIZE)
{
    return detail::makeControl (name, Parameter::SLIDER, min, max, initial, size);
}

/** A drop-down list of the given C texts (the first MAX_OPTIONS of them) starting at the first. */
template <typename... OptionTexts>
Parameter Menu (const char* name, const OptionTexts&... optionTexts)
{
    return detail::makeOptionControl (name, Parameter::MENU, { optionTexts... }, AUTO_SIZE);
}

//==============================================================================
/** The controls of a mini-plugin in presentation order, their groups, and the values that
    changed() last saw. */
struct Parameters
{
    std::uint32_t count = 0;
    Parameter items[MAX_PARAMETERS];
    float value[MAX_PARAMETERS] {};
    Array<Parameter::Group, MAX_GROUPS> groups;

    static constexpr std::uint32_t capacity() { return MAX_PARAMETERS; }
    std::uint32_t size() const { return count; }

    /** Forgets the controls by resetting count; the groups and the slots stay as they are. */
    void clear() { count = 0; }

    Parameter& operator[] (std::size_t index) { return items[index]; }
    const Parameter& operator[] (std::size_t index) const { return items[index]; }

    /** Appends a copy of parameter, or does nothing when MAX_PARAMETERS are present. */
    void add (const Parameter& parameter)
    {
        if (count < MAX_PARAMETERS)
            items[count++] = parameter;
    }

    Parameters& operator+= (const Parameter& parameter)
    {
        add (parameter);
        return *this;
    }

    /** Counts and returns the next slot as it stands, or null when MAX_PARAMETERS are present. */
    Parameter* add() { return count < MAX_PARAMETERS ? &items[count++] : nullptr; }

    /** Appends a control whose value and smoothed value start at initial; nothing when full. */
    void add (const char* name, Parameter::Type type = Parameter::ROTARY, float min = 0.0f, float max = 1.0f,
              float initial = 0.0f, Parameter::Size size = AUTO_SIZE)
    {
        add (detail::makeControl (name, type, min, max, initial, size));
    }

    /** Appends a control over the option indexes (max is -1 for no options), starting at 0,
        with the first MAX_OPTIONS texts; nothing when full. */
    void add (const char* name, Parameter::Type type, std::initializer_list<const char*> optionTexts,
              Parameter::Size size = AUTO_SIZE)
    {
        add (detail::makeOptionControl (name, type, optionTexts, size));
    }

    /** Replaces the controls with the listed ones (the first MAX_PARAMETERS) and drops the groups. */
    Parameters& operator= (std::initializer_list<Parameter> parameters)
    {
        clear();
        groups.clear();

        for (auto& parameter : parameters)
            add (parameter);

        return *this;
    }

    /** Replaces the controls and groups with those of any collection that has count,
        indexing and groups (such as the DSP library's controls), keeping at most
        MAX_PARAMETERS controls and MAX_GROUPS groups. Each control is read through the
        collection's indexing, so a collection that refers to controls elsewhere contributes
        their current state. */
    template <typename Collection>
    void copyFrom (const Collection& controls)
    {
        // Read before clearing, so copying a collection onto itself keeps its contents.
        const std::uint32_t controlCount = std::min<std::uint32_t> (controls.count, MAX_PARAMETERS);
        const std::uint32_t groupCount = std::min<std::uint32_t> (controls.groups.count, MAX_GROUPS);

        clear();
        groups.clear();

        for (std::uint32_t i = 0; i < controlCount; ++i)
            items[i].copyFrom (controls[i]);

        count = controlCount;

        for (std::uint32_t i = 0; i < groupCount; ++i)
        {
            const auto& source = controls.groups.items[i];
            auto& group = *groups.add();
            group.name = static_cast<const char*> (source.name);
            group.size = Parameter::Size { source.size.x, source.size.y, source.size.width, source.size.height };
            group.start = static_cast<std::uint32_t> (source.start);
            group.length = static_cast<std::uint32_t> (source.length);
        }
    }

    /** Same as copyFrom(controls). */
    template <typename Collection, typename = decltype (std::declval<const Collection&>().groups.count)>
    Parameters& operator= (const Collection& controls)
    {
        copyFrom (controls);
        return *this;
    }

    /** The first group, in group order, that contains index, or null when none does. */
    const Parameter::Group* getGroup (int index) const
    {
        const auto groupCount = std::min<std::uint32_t> (groups.count, MAX_GROUPS);

        for (std::uint32_t i = 0; i < groupCount; ++i)
            if (groups.items[i].contains (index))
                return &groups.items[i];

        return nullptr;
    }

    bool inGroup (int index) const { return getGroup (index) != nullptr; }

    /** Remembers every used control's value that differs from the one last seen and
        returns true when any did. */
    bool changed()
    {
        const auto controlCount = std::min<std::uint32_t> (count, MAX_PARAMETERS);
        bool anyChanged = false;

        for (std::uint32_t i = 0; i < controlCount; ++i)
        {
            if (items[i].value != value[i])
            {
                value[i] = items[i].value;
                anyChanged = true;
            }
        }

        return anyChanged;
    }
};

//==============================================================================
/** A preset: its name and one value per control, in control order. */
using Values = Array<float, MAX_PARAMETERS>;

struct Preset
{
    Caption name;
    Values values;
};

/** A host reads at most 128 presets, whatever count says. */
using Presets = Array<Preset, 128>;

//==============================================================================
/** Points to one sound created by a mini-plugin. */
using Handle = void*;

using GetABIVersionFunction = std::uint32_t (MINIPLUGIN_CALL*)();
using GetControlsFunction = const Parameters*(MINIPLUGIN_CALL*) (Handle);

namespace Sound
{
using CreateFunction = Handle (MINIPLUGIN_CALL*) (float sampleRate);
using DestroyFunction = void (MINIPLUGIN_CALL*) (Handle);
using OnControlFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle, std::int32_t index, float value);
using OnPresetFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle, std::int32_t index);

using GetIntegerFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle);
using GetNumChannelsFunction = GetIntegerFunction;
using GetNumControlsFunction = GetIntegerFunction;
using GetNumPresetsFunction = GetIntegerFunction;

using GetControlIntegerFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle, std::int32_t index);
using GetControlTypeFunction = GetControlIntegerFunction;

using GetControlFloatFunction = float (MINIPLUGIN_CALL*) (Handle, std::int32_t index);
using GetControlMinFunction = GetControlFloatFunction;
using GetControlMaxFunction = GetControlFloatFunction;
using GetControlDefaultFunction = GetControlFloatFunction;
using GetControlValueFunction = GetControlFloatFunction;

using GetControlNameFunction = const char*(MINIPLUGIN_CALL*) (Handle, std::int32_t index);
using GetPresetNameFunction = GetControlNameFunction;

using ProcessFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle, float** outputs, std::int32_t frames);

/** Optional: hosts that have an input signal pass it when the mini-plugin exports this. */
using ProcessWithInputFunction = std::int32_t (MINIPLUGIN_CALL*) (Handle, const float** inputs, float** outputs,
                                                                  std::int32_t frames);

// The optional description of each control and preset beyond the record.
using GetMetadataVersionFunction = std::uint32_t (MINIPLUGIN_CALL*) (Handle);
using GetControlKeyFunction = GetControlNameFunction;
using GetControlScopeFunction = GetControlNameFunction;
using GetControlScopeStartFunction = GetControlIntegerFunction;
using GetControlScopeSizeFunction = GetControlIntegerFunction;
using IsControlInputFunction = GetControlIntegerFunction;
using GetControlCanonicalIndexFunction = GetControlIntegerFunction;
using GetPresetValueCountFunction = GetControlIntegerFunction;
using GetPresetControlValueFunction = float (MINIPLUGIN_CALL*) (Handle, std::int32_t preset, std::int32_t index);

//==============================================================================
/** One export of the Sound ABI: its name and, as the type, its function type. Every host
    looks the exports up through this one list, so a name and the type it is called with
    cannot drift apart between hosts. */
template <typename Function>
struct Export
{
    using Type = Function;
    const char* name;

    /** The address the module gives for the name, as the function type; null when absent. */
    template <typename Lookup>
    Function find (Lookup&& lookup) const
    {
        return reinterpret_cast<Function> (lookup (name));
    }
};

namespace Exports
{
inline constexpr Export<GetABIVersionFunction> getMiniPluginABIVersion { "getMiniPluginABIVersion" };
inline constexpr Export<GetControlsFunction> getControls { "getControls" };
inline constexpr Export<CreateFunction> soundCreate { "soundCreate" };
inline constexpr Export<DestroyFunction> soundDestroy { "soundDestroy" };
inline constexpr Export<OnControlFunction> soundOnControl { "soundOnControl" };
inline constexpr Export<OnPresetFunction> soundOnPreset { "soundOnPreset" };
inline constexpr Export<ProcessFunction> soundProcess { "soundProcess" };
inline constexpr Export<ProcessWithInputFunction> soundProcessWithInput { "soundProcessWithInput" };
inline constexpr Export<GetNumChannelsFunction> soundGetNumChannels { "soundGetNumChannels" };
inline constexpr Export<GetNumControlsFunction> soundGetNumControls { "soundGetNumControls" };
inline constexpr Export<GetControlNameFunction> soundGetControlName { "soundGetControlName" };
inline constexpr Export<GetControlTypeFunction> soundGetControlType { "soundGetControlType" };
inline constexpr Export<GetControlMinFunction> soundGetControlMin { "soundGetControlMin" };
inline constexpr Export<GetControlMaxFunction> soundGetControlMax { "soundGetControlMax" };
inline constexpr Export<GetControlDefaultFunction> soundGetControlDefault { "soundGetControlDefault" };
inline constexpr Export<GetControlValueFunction> soundGetControlValue { "soundGetControlValue" };
inline constexpr Export<GetNumPresetsFunction> soundGetNumPresets { "soundGetNumPresets" };
inline constexpr Export<GetPresetNameFunction> soundGetPresetName { "soundGetPresetName" };
inline constexpr Export<GetPresetValueCountFunction> soundGetPresetValueCount { "soundGetPresetValueCount" };
inline constexpr Export<GetPresetControlValueFunction> soundGetPresetControlValue { "soundGetPresetControlValue" };
inline constexpr Export<GetMetadataVersionFunction> soundGetControlMetadataVersion { "soundGetControlMetadataVersion" };
inline constexpr Export<GetControlKeyFunction> soundGetControlKey { "soundGetControlKey" };
inline constexpr Export<GetControlScopeFunction> soundGetControlScope { "soundGetControlScope" };
inline constexpr Export<GetControlScopeStartFunction> soundGetControlScopeStart { "soundGetControlScopeStart" };
inline constexpr Export<GetControlScopeSizeFunction> soundGetControlScopeSize { "soundGetControlScopeSize" };
inline constexpr Export<IsControlInputFunction> soundIsControlInput { "soundIsControlInput" };
inline constexpr Export<GetControlCanonicalIndexFunction> soundGetControlCanonicalIndex {
    "soundGetControlCanonicalIndex"
};
} // namespace Exports
} // namespace Sound

//==============================================================================
static_assert (sizeof (Caption) == 33, "MiniPlugin::Caption ABI changed");
static_assert (sizeof (Parameter::Size) == 16, "MiniPlugin::Parameter::Size ABI changed");
static_assert (sizeof (Parameter::Group) == 60, "MiniPlugin::Parameter::Group ABI changed");
static_assert (sizeof (Parameter) == 4304, "MiniPlugin::Parameter ABI changed");
static_assert (sizeof (Parameters) == 552032, "MiniPlugin::Parameters ABI changed");
static_assert (offsetof (Parameters, items) == 4 && offsetof (Parameters, value) == 550916
                   && offsetof (Parameters, groups) == 551428,
               "MiniPlugin::Parameters field layout changed");
static_assert (std::is_standard_layout_v<Parameter>, "MiniPlugin::Parameter must remain standard-layout");
static_assert (std::is_standard_layout_v<Parameters>, "MiniPlugin::Parameters must remain standard-layout");

// The effect object carries the preset list right after its controls, so hosts rely on this too.
static_assert (sizeof (Preset) == 552 && offsetof (Preset, values) == 36, "MiniPlugin::Preset ABI changed");
static_assert (sizeof (Presets) == 70660, "MiniPlugin::Presets ABI changed");
} // namespace MiniPlugin
