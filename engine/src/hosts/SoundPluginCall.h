// A call into the loaded sound under the crash guard, shared by the host's sources: a sound
// that faults or throws halts the host, which then passes its blocks by.
#pragma once

#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/SoundPlugin.h"

#include <utility>

namespace Engine
{
template <typename Function>
bool SoundPlugin::callSound (CallThread thread, const char* label, const void* entry, Function&& function)
{
    if (guardedRun (status, thread, label, entry, std::forward<Function> (function)))
        return true;

    halted = true;
    return false;
}
} // namespace Engine
