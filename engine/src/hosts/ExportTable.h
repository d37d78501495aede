// Resolves a mini-plugin's exports from its opened library, once at the load: the audio
// thread never looks a name up. Each host fills its own table of function pointers with it.
#pragma once

#include "platform/DynamicLibrary.h"

#include <miniplugin.h>

#include <type_traits>

namespace Engine
{
class ExportTable
{
public:
    explicit ExportTable (Platform::DynamicLibrary& opened) noexcept : library (opened) {}

    /** Points function at the export of that name (null when the library lacks it) and
        returns whether it was found. */
    template <typename Function>
    bool resolve (Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*> (library.getFunction (name));
        return function != nullptr;
    }

    /** resolve() for an export of the Sound ABI's list, whose function type it must take. */
    template <typename Function>
    bool resolve (Function& function, const MiniPlugin::Sound::Export<Function>& which)
    {
        return resolve (function, which.name);
    }

    /** resolve() for an export the load cannot do without: see hasEveryRequired(). */
    template <typename Function>
    void require (Function& function, const MiniPlugin::Sound::Export<Function>& which)
    {
        complete = resolve (function, which) && complete;
    }

    /** Whether every export passed to require() was found. */
    bool hasEveryRequired() const noexcept { return complete; }

private:
    Platform::DynamicLibrary& library;
    bool complete = true;
};
} // namespace Engine
