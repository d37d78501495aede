// Calls an export of a mini-plugin so that a fault or an escaping C++ exception inside it
// turns into status 9 (with a short report on standard output) instead of taking the host
// application down.
//
// Exports are resolved once when the mini-plugin is loaded; this takes the resolved
// pointer (null when the library lacks the export) and never looks a name up on the
// audio thread. A call that does not fail allocates nothing and makes no system call. The
// caller names its thread: on the audio thread a failure is only recorded, without
// allocating or printing, and the next status call on the message thread prints it
// (CrashReport).
#pragma once

#include "engine/hosts/CrashReport.h"
#include "engine/hosts/PluginStatus.h"
#include "platform/CrashGuard.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Engine
{
/** Calls exportFunction(arguments...) under a crash guard and returns:
    - 1 (without calling) when status holds no library and is not marked loaded;
    - 6, after reporting "Could not find <label> function (<name>):\n <error>" and setting
      status 6, when exportFunction is null;
    - 9, after setting status 9, when the call faulted or threw (reporting the crash report
      and the "Crash in" line) or returned anything but 0 (reporting nothing);
    - 0 when it returned 0.
    label names the call in the report, e.g. "MyEffect::process"; it must be of static
    storage. A report is printed at once on the message thread, and recorded for the next
    status call on the audio thread. */
template <typename Function, typename... Arguments>
int guardedCall (PluginStatus& status, CallThread thread, Function* exportFunction, const char* label,
                 Arguments&&... arguments)
{
    static_assert (std::is_function_v<Function> && std::is_invocable_r_v<int, Function*, Arguments&&...>,
                   "guardedCall takes an export returning an int and the arguments it accepts");

    if (status.library == nullptr && ! status.loaded)
        return statusNotFound;

    if (exportFunction == nullptr)
        return CrashReport::missingExport (status, thread, label);

    int result = 0;
    Platform::Fault fault;
    if (! Platform::CrashGuard::call ([&] { result = (int) exportFunction (std::forward<Arguments> (arguments)...); },
                                      fault))
        return CrashReport::crashed (status, thread, label, fault, reinterpret_cast<std::uintptr_t> (exportFunction));

    if (result != 0)
    {
        status.code = statusCrashed;
        return statusCrashed;
    }

    return statusOk;
}

/** Runs function() under a crash guard for a call whose result the caller checks itself.
    A fault is reported as guardedCall reports it, naming entry (the export called) as the
    frame of an escaping exception, and sets status 9. False when it faulted. */
template <typename Function>
bool guardedRun (PluginStatus& status, CallThread thread, const char* label, const void* entry, Function&& function)
{
    Platform::Fault fault;
    if (Platform::CrashGuard::call (function, fault))
        return true;

    CrashReport::crashed (status, thread, label, fault, reinterpret_cast<std::uintptr_t> (entry));
    return false;
}

/** An export as the entry guardedRun names in its report. */
template <typename Function>
const void* entryOf (Function* function)
{
    return reinterpret_cast<const void*> (function);
}
} // namespace Engine
