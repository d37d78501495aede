// Opens a shared object once in a short-lived child process before the host opens it. The
// loader runs a library's static constructors while it holds its own lock, so a fault
// there cannot be guarded in the host; in the probe, a constructor that faults, traps,
// throws or exits only ends the probe, and the host refuses the library instead of going
// down with it. The probe is our own small program, carried embedded and started from an
// anonymous file.
//
// In its Sound mode the probe goes on to create the library's sound and describe it: what
// the sound's code does there (fault, hang, exit, print) happens in the probe too. Its
// answer is then a run of fields, each a tag byte, a 32-bit little-endian length and that
// many bytes, ending with the field soundEnd; what the fields hold is for the caller, who
// checks every one before trusting it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

    enum class Mode
    {
        load, // open the library, answer whether the loader took it
        sound // open it, then create its sound at 48000 Hz and describe it in fields
    };

    /** One field of a Sound answer. */
    struct Field
    {
        char tag = 0;
        std::string bytes;
    };

    /** The tag of the last field of a Sound answer: the probe got to its end. */
    static constexpr char soundEnd = 'E';

    struct Result
    {
        Outcome outcome = Outcome::notRun; // for Mode::sound, loaded means the answer ended
        std::string detail;                // what happened, for failedToLoad and notRun
        std::vector<Field> fields;         // Mode::sound: the fields in the order they came
        bool timedOut = false;             // no answer within the time limit
        int signalNumber = 0;              // the signal that ended the probe, or 0
        int exitCode = -1;                 // the probe's exit code when it exited
    };

    /** Opens the library behind `descriptor` (a readable regular file) in the probe and
        waits at most timeoutMs for the answer; a probe that has not answered by then is
        killed with everything it started. */
    static Result run (int descriptor, int timeoutMs = defaultTimeoutMs);

    /** run() in the given mode. In Mode::sound the fields are collected until soundEnd
        (outcome loaded), the probe's end or the time limit (failedToLoad, with the fields
        that came before); an answer longer than maxAnswerBytes ends the probe too. */
    static Result run (int descriptor, Mode mode, int timeoutMs = defaultTimeoutMs);

    static constexpr std::size_t maxAnswerBytes = 64u << 20;

    static constexpr int defaultTimeoutMs = 20000;
};
} // namespace Platform
