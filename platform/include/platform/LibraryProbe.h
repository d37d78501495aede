// Opens a shared object once in a short-lived child process before the host opens it. The
// loader runs a library's static constructors while it holds its own lock, so a fault
// there cannot be guarded in the host; in the probe, a constructor that faults, traps,
// throws or exits only ends the probe, and the host refuses the library instead of going
// down with it. The probe is our own small program, carried embedded and started from an
// anonymous file.
#pragma once

#include <string>

namespace Platform
{
class LibraryProbe
{
public:
    enum class Outcome
    {
        loaded,          // the probe's loader returned the library
        refusedByLoader, // the loader refused it (missing symbol, not a library, ...)
        failedToLoad,    // loading it ended the probe, or did not finish in time
        notRun           // the probe could not be started
    };

    struct Result
    {
        Outcome outcome = Outcome::notRun;
        std::string detail; // what happened, for failedToLoad and notRun
    };

    /** Opens the library behind `descriptor` (a readable regular file) in the probe and
        waits at most timeoutMs for the answer; a probe that has not answered by then is
        killed with everything it started. */
    static Result run (int descriptor, int timeoutMs = defaultTimeoutMs);

    static constexpr int defaultTimeoutMs = 20000;
};
} // namespace Platform
