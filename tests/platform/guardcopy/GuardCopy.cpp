// One copy of the crash guard in a shared object of its own, as every plug-in and export
// carries one: its symbols hidden, its statics and thread-local frames its own. The tests
// load two such copies and drive each through these entries only.
#include "platform/CrashGuard.h"

extern "C"
{
    [[gnu::visibility ("default")]] void guardCopyInstall() { Platform::CrashGuard::install(); }

    [[gnu::visibility ("default")]] int guardCopyReinstate()
    {
        return Platform::CrashGuard::reinstateIfReplaced() ? 1 : 0;
    }

    /** Runs body(context) under this copy's guard: 0 when it returned, else the fault's code. */
    [[gnu::visibility ("default")]] unsigned guardCopyCall (void (*body) (void*), void* context)
    {
        Platform::Fault fault;
        return Platform::CrashGuard::run (body, context, fault) ? 0u : fault.code;
    }
}
