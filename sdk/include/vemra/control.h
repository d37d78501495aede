// One control of a sound: both a parameter that the sound reads sample by sample and the
// description of a widget that the adapters publish to hosts. Its fields, their order,
// widths and offsets are those of the mini-plugin's control record, so that a sound's
// controls reach a host by plain copying; the static assertions at the end keep them so.
#pragma once

#include "array.h"
#include "operands.h"
#include "signal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace vemra
{
/** A control: its widget kind, range, menu options and current (and smoothed) value. */
struct Control
{
    // The widget kinds, the placement and the groups are those of the mini-plugin's record,
    // so that the two can never drift apart.
    using Type = MiniPlugin::Parameter::Type;
    static constexpr Type NONE = MiniPlugin::Parameter::NONE;
    static constexpr Type ROTARY = MiniPlugin::Parameter::ROTARY;
    static constexpr Type BUTTON = MiniPlugin::Parameter::BUTTON;
    static constexpr Type TOGGLE = MiniPlugin::Parameter::TOGGLE;
    static constexpr Type SLIDER = MiniPlugin::Parameter::SLIDER;
    static constexpr Type MENU = MiniPlugin::Parameter::MENU;
    static constexpr Type METER = MiniPlugin::Parameter::METER;
    static constexpr Type WHEEL = MiniPlugin::Parameter::WHEEL;

    using Size = MiniPlugin::Parameter::Size;
    using Group = MiniPlugin::Parameter::Group;

    using Options = Array<Caption, 128>;

    static constexpr Size Automatic { -1, -1, -1, -1 };
    static const Options NoOptions;

    /** The smoothing factor of smooth(): the share of the old smoothed value kept per step. */
    static constexpr float smoothing = 0.999f;

    Caption name;
    Type type = NONE;
    float min = 0;
    float max = 0;
    float initial = 0;
    Size size;
    Options options;
    signal value;
    signal smoothed;

    //==============================================================================
    operator signal&() { return value; }
    operator signal() const { return value; }
    operator param() const { return param (value); }
    operator float() const { return value.value; }

    /** Stores x clamped to [min, max]; a NaN leaves the value as it was, so the value stays
        finite (an unbounded range keeps it within the largest floats). A range whose max lies
        below its min (a menu without options) holds its min only. */
    Control& set (float x)
    {
        if (isNaN (x))
            return *this;

        return keep (! (min <= max) ? min : (x < min ? min : (x > max ? max : x)));
    }

    Control& operator= (float x) { return set (x); }

    template <
        class T,
        std::enable_if_t<
            ! std::is_same_v<std::decay_t<T>,
                             Control> && ! std::is_same_v<std::decay_t<T>, float> && std::is_convertible_v<T&&, signal>,
            int> = 0>
    Control& operator= (T&& x)
    {
        return set (traits::convert<signal> (std::forward<T> (x)).value);
    }

    /** The feedback form: the same as assigning, through set(). */
    template <class T, std::enable_if_t<std::is_convertible_v<T&&, signal>, int> = 0>
    Control& operator<< (T&& x)
    {
        return set (traits::convert<signal> (std::forward<T> (x)).value);
    }

    // Arithmetic assignments move the value without clamping, as a sound's own modulation
    // may, but keep it finite as set() does: a NaN result leaves the value, an infinite one
    // clamps to the range.
    Control& operator+= (float x) { return move (value.value + x); }
    Control& operator-= (float x) { return move (value.value - x); }
    Control& operator*= (float x) { return move (value.value * x); }
    Control& operator/= (float x) { return move (value.value / x); }

    float range() const { return max - min; }

    /** Maps x from [min, max] to [0, 1]; when min equals max, returns x clamped to [0, 1]. */
    float normalise (float x) const
    {
        const float span = range();

        if (span != 0)
            return (x - min) / span;

        return x < 0 ? 0.0f : (x > 1 ? 1.0f : x);
    }

    float normalised() const { return normalise (value); }

    /** Sets value to n x range + min without clamping, but finite as set() keeps it. */
    void setNormalised (float n) { move (n * range() + min); }

    /** One step of the smoothed copy towards value (normally once per sample). */
    signal smooth()
    {
        smoothed = smoothed.value * smoothing + (1 - smoothing) * value.value;
        return smoothed;
    }

private:
    // NaN and infinity are told from the bits, so that the tests survive -ffast-math, which
    // sounds may turn on.
    static std::uint32_t magnitudeBits (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits & 0x7FFFFFFFu;
    }

    static bool isNaN (float x) { return magnitudeBits (x) > 0x7F800000u; }
    static bool isInfinite (float x) { return magnitudeBits (x) == 0x7F800000u; }

    /** Stores x, an infinity as the largest float of its sign; a NaN leaves the value. */
    Control& keep (float x)
    {
        if (isInfinite (x))
            value = std::signbit (x) ? -3.40282347e38f : 3.40282347e38f;
        else if (! isNaN (x))
            value = x;

        return *this;
    }

    /** Stores an unclamped result; an infinite one is clamped to the range by set(). */
    Control& move (float x) { return isInfinite (x) ? set (x) : keep (x); }
};

inline const Control::Options Control::NoOptions {};

namespace traits
{
/** Controls read as mono values: arithmetic, maths and flows see their value. */
template <>
struct MonoValue<Control> : std::true_type
{};
} // namespace traits

/** A named alias of one of a sound's controls. */
struct ControlMap
{
    Control* control = nullptr;

    ControlMap() = default;
    ControlMap (Control& target) : control (&target) {}

    /** Re-points the map at target. */
    ControlMap& operator= (Control& target)
    {
        control = &target;
        return *this;
    }

    /** Sets the mapped control through its set(); nothing while the map points nowhere. */
    template <class T,
              std::enable_if_t<
                  ! std::is_same_v<
                      std::decay_t<T>,
                      Control> && ! std::is_same_v<std::decay_t<T>, ControlMap> && std::is_convertible_v<T&&, signal>,
                  int> = 0>
    ControlMap& operator= (T&& x)
    {
        const float v = traits::convert<signal> (std::forward<T> (x)).value;
        if (control != nullptr)
            control->set (v);
        return *this;
    }

    template <class T, std::enable_if_t<std::is_convertible_v<T&&, signal>, int> = 0>
    ControlMap& operator<< (T&& x)
    {
        const float v = traits::convert<signal> (std::forward<T> (x)).value;
        if (control != nullptr)
            control->set (v);
        return *this;
    }

    operator Control&() const { return *control; }

    /** The mapped control's value; 0 while the map points nowhere. */
    operator float() const { return control != nullptr ? control->value.value : 0.0f; }
    operator signal() const { return signal (static_cast<float> (*this)); }

    /** Smooths the mapped control (0 while the map points nowhere). */
    signal smooth() { return control != nullptr ? control->smooth() : signal(); }
};

namespace traits
{
template <>
struct MonoValue<ControlMap> : std::true_type
{};
} // namespace traits

//==============================================================================
namespace internal
{
/** A control from the mini-plugin's control factory; its smoothed value starts at 0, so that
    smooth() rises from 0 towards the value. */
inline Control makeControl (const char* name, Control::Type type, float min, float max, float initial,
                            Control::Size size)
{
    auto control = MiniPlugin::detail::makeControl<Control> (name, type, min, max, initial, size);
    control.smoothed = 0;
    return control;
}

/** A control over the option indexes of the texts kept (the first 128). */
inline Control makeOptions (const char* name, Control::Type type, Control::Size size,
                            std::initializer_list<const char*> texts)
{
    return MiniPlugin::detail::makeOptionControl<Control> (name, type, texts, size);
}
} // namespace internal

/** A rotary dial over [min, max] starting at initial. */
inline Control Dial (const char* name, float min = 0, float max = 1, float initial = 0,
                     Control::Size size = Control::Automatic)
{
    return internal::makeControl (name, Control::ROTARY, min, max, initial, size);
}

/** A push button over [0, 1] starting at 0. */
inline Control Button (const char* name, Control::Size size = Control::Automatic)
{
    return internal::makeControl (name, Control::BUTTON, 0, 1, 0, size);
}

/** An on/off switch over [0, 1] starting at 1 when initial is true. */
inline Control Toggle (const char* name, bool initial = false, Control::Size size = Control::Automatic)
{
    return internal::makeControl (name, Control::TOGGLE, 0, 1, initial ? 1.0f : 0.0f, size);
}

/** A linear fader over [min, max] starting at initial. */
inline Control Slider (const char* name, float min = 0, float max = 1, float initial = 0,
                       Control::Size size = Control::Automatic)
{
    return internal::makeControl (name, Control::SLIDER, min, max, initial, size);
}

/** A drop-down list of the given texts starting at the first. */
template <class... Texts, std::enable_if_t<(std::is_convertible_v<const Texts&, const char*> && ...), int> = 0>
inline Control Menu (const char* name, const Texts&... texts)
{
    return internal::makeOptions (name, Control::MENU, Control::Automatic, { static_cast<const char*> (texts)... });
}

/** A drop-down list of the given texts, placed at size, starting at the first. */
template <class... Texts, std::enable_if_t<(std::is_convertible_v<const Texts&, const char*> && ...), int> = 0>
inline Control Menu (const char* name, Control::Size size, const Texts&... texts)
{
    return internal::makeOptions (name, Control::MENU, size, { static_cast<const char*> (texts)... });
}

/** A read-only level display over [min, max] whose value the sound sets. */
inline Control Meter (const char* name, float min = 0, float max = 1, float initial = 0,
                      Control::Size size = Control::Automatic)
{
    return internal::makeControl (name, Control::METER, min, max, initial, size);
}

/** The MIDI pitch-bend wheel: 0 to 16,384, centred at 8,192. */
inline Control PitchBend (Control::Size size = Control::Automatic)
{
    return internal::makeControl ("PITCH\nBEND", Control::WHEEL, 0, 16384, 8192, size);
}

/** The MIDI modulation wheel: 0 to 127. */
inline Control ModWheel (Control::Size size = Control::Automatic)
{
    return internal::makeControl ("MOD\nWHEEL", Control::WHEEL, 0, 127, 0, size);
}

//==============================================================================
static_assert (sizeof (Control::Size) == 16, "vemra::Control::Size must match the mini-plugin record");
static_assert (sizeof (Control::Group) == 60, "vemra::Control::Group must match the mini-plugin record");
static_assert (sizeof (Control::Options) == 4228, "vemra::Control::Options must match the mini-plugin record");
static_assert (sizeof (Control) == 4304, "vemra::Control must match the mini-plugin record");
static_assert (std::is_standard_layout_v<Control> && std::is_trivially_copyable_v<Control>,
               "vemra::Control must stay a plain record that can be copied byte by byte");
} // namespace vemra
