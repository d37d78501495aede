// The common base of every sound class: its controls and factory presets.
#pragma once

#include "controller.h"
#include "controls.h"
#include "presets.h"

#include <memory>
#include <type_traits>

namespace vemra
{
/** What every effect, sound and synth has: the controls it declares in its constructor and
    its factory presets. */
struct Plugin : Controller
{
    Controls controls;
    Presets presets;

    virtual ~Plugin() = default;

    /** A new T with its first controls set to the given numbers (clamped, as Controls::set
        does; extra numbers are ignored). */
    template <class T, class... V>
    static std::unique_ptr<T> Create (V... values)
    {
        static_assert (std::is_base_of_v<Plugin, T>, "Create makes sound classes: T must derive from Effect or Synth");
        static_assert ((std::is_convertible_v<V, float> && ...), "controls are set from numbers");

        std::unique_ptr<T> plugin (new T());
        if constexpr (sizeof...(V) > 0)
            plugin->controls.set (static_cast<float> (values)...);
        return plugin;
    }
};
} // namespace vemra
