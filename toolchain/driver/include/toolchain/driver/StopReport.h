// How the line debugger tells that the debugged process stopped: three lines in one write,
// the process line, the thread's stop reason and the stopped frame, in the form the
// plug-in's debugger reads:
//
//     Process 4242 stopped
//     * thread #1, name = 'vemra', stop reason = breakpoint 1.1
//         frame #0: 0x00007f0000001234 MyEffect.so`MyEffect::process(...) at MyEffect.v:13:5
//
// A fault of the debugged code (a bad memory access, a division by zero, an illegal
// instruction, a trap that is none of the debugger's breakpoints, as a failed assert
// raises) reads "stop reason = Exception" followed by the signal; its frame is the first
// one outside the SDK's trap. The frame's file is its base name; a frame without line
// information has no " at " part.
#pragma once

#include <cstdint>
#include <string>

namespace Toolchain
{
struct StopReport
{
    enum class Reason
    {
        breakpoint, // one of the debugger's breakpoints
        signal,     // a signal the process received
        other       // anything else: described by `description`
    };

    std::uint64_t processId = 0;
    std::uint32_t threadIndex = 1;
    std::string threadName;

    Reason reason = Reason::other;
    std::uint64_t breakpointId = 0, breakpointLocation = 0;
    int signalNumber = 0;
    std::string description; // Reason::other

    std::uint32_t frameIndex = 0; // the frame shown: past the SDK's trap after a failed assert
    std::uint64_t frameAddress = 0;
    std::string module, function; // may be empty
    std::string file;             // empty: no line information
    std::uint32_t line = 0, column = 0;

    /** True for the signals that report a fault of the debugged code. */
    static bool isFaultSignal (int signalNumber) noexcept;

    /** "SIGSEGV" and the like; the number for a signal without a name here. */
    static std::string signalName (int signalNumber);

    /** The three lines, each ending in a line feed. */
    std::string format() const;
};
} // namespace Toolchain
