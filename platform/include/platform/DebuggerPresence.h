// Whether a debugger is watching this process, so that fault handling can step aside.
#pragma once

namespace Platform
{
/** True when a tracer (a debugger, strace) is attached to this process; false when none
    is, or when the system cannot tell. */
bool isDebuggerAttached();
} // namespace Platform
