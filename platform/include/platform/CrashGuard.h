// Runs code we do not trust (the exports of a mini-plugin built minutes ago) so that a
// processor fault or an escaping C++ exception inside it comes back to the caller as a
// Fault record instead of ending the host application.
//
// How it works: one process-wide handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP
// runs on a per-thread alternate signal stack (so a stack overflow can be caught too).
// When the faulting thread is inside a guarded call, the handler only records the fault
// and jumps back to the guard; everything else (reporting, symbols) happens afterwards in
// ordinary code. When no guard is active on the thread, or the signal was sent by someone
// rather than raised by a faulting instruction, the handler passes the signal on to the
// handler that was installed before ours, or to the default action: faults outside our
// guards end the process exactly as they would without us.
//
// After a fault the guarded code's frames are abandoned where they stood: no destructor
// of theirs runs and any lock they held stays held; the mini-plugin's own state is
// whatever the fault left. The calling thread itself carries on normally: its signal mask
// is unchanged, its alternate stack stays in place for the next fault, and the
// floating-point control state (rounding, flush-to-zero, denormals-are-zero), which the
// kernel resets when it delivers a signal, is put back as it was before the call.
//
// Audio thread: a guarded call that does not fault makes no system call and allocates
// nothing. The first guarded call on a thread prepares it once: it claims one of the
// alternate stacks mapped when the handler was installed (two system calls, no mapping and
// no heap); prepareThread does that ahead of time where a thread can.
//
// A host may install its own handler for these signals after ours, which would end our
// guards without a word; reinstateIfReplaced, called whenever the plug-in is prepared to
// play, puts ours back in front of it.
//
// Every shared object that links this layer (each plug-in, every exported shell) carries a
// copy of the guard of its own, and one process may hold any number of them. The copies
// recognise each other's handlers (GuardRendezvous.h says how) and form one family: a copy
// never puts itself in front of another, a fault in any copy's guarded call is recovered by
// that copy whichever copy's handler runs, and a fault outside every guard goes, once, to
// the handler that was installed before the first copy (or the one a host put in front of
// them since).
#pragma once

#include <cstdint>
#include <type_traits>

namespace Platform
{
/** The exception codes the reports print, one per kind of fault. */
namespace ExceptionCode
{
constexpr std::uint32_t accessViolation = 0xC0000005;
constexpr std::uint32_t illegalInstruction = 0xC000001D;
constexpr std::uint32_t floatDivideByZero = 0xC000008E;
constexpr std::uint32_t floatInexactResult = 0xC000008F;
constexpr std::uint32_t floatInvalidOperation = 0xC0000090;
constexpr std::uint32_t floatOverflow = 0xC0000091;
constexpr std::uint32_t floatUnderflow = 0xC0000093;
constexpr std::uint32_t integerDivideByZero = 0xC0000094;
constexpr std::uint32_t integerOverflow = 0xC0000095;
constexpr std::uint32_t stackOverflow = 0xC00000FD;
constexpr std::uint32_t breakpoint = 0x80000003;
constexpr std::uint32_t cppException = 0xE06D7363;
} // namespace ExceptionCode

/** What went wrong inside a guarded call. */
struct Fault
{
    /** How the faulting instruction touched memory, numbered as the reports expect. */
    enum Access
    {
        accessRead = 0,
        accessWrite = 1,
        accessExecute = 8,
        accessUnknown = -1
    };

    std::uint32_t code = 0;         // an ExceptionCode
    int signal = 0;                 // the signal that reported it; 0 for a C++ exception
    int signalCode = 0;             // the kernel's reason (si_code)
    std::uintptr_t instruction = 0; // the faulting instruction; 0 for a C++ exception
    std::uintptr_t accessed = 0;    // the address the instruction touched (memory faults)
    int access = accessUnknown;     // an Access value (memory faults only)
    int errorNumber = 0;            // errno of the thread when it faulted

    bool isCppException() const noexcept { return code == ExceptionCode::cppException; }
};

class CrashGuard
{
public:
    /** Installs the process-wide fault handler once; later calls do nothing. Handlers
        installed earlier keep receiving every fault that happens outside a guarded call. */
    static void install();

    /** Prepares the calling thread for guarded calls (once; later calls do nothing): gives
        it an alternate signal stack unless it already has one. Returns false when no
        alternate stack could be set up: guards then still work, but a stack overflow on
        this thread ends the process. */
    static bool prepareThread();

    /** Installs the handler when it is not yet, and puts it back for every signal whose
        handler someone other than a copy of the guard replaced since; the replacing handler
        then receives the faults outside our guards, as one installed before ours would (a
        handler that passes them back to ours has them passed on to the one from before all
        copies, and a second return ends the process with the signal's default action rather
        than a loop). A signal where another copy's handler is in front is left to it.
        Returns true when a handler had to be put back. */
    static bool reinstateIfReplaced();

    /** Calls function() under a guard. Returns true when it returned normally; returns
        false when it faulted or let a C++ exception escape, with fault describing what
        happened. Never throws, except to let a thread cancellation pass. */
    template <typename Function>
    static bool call (Function&& function, Fault& fault)
    {
        using Callable = std::remove_reference_t<Function>;
        return run ([] (void* context) { (*static_cast<Callable*> (context))(); },
                    const_cast<void*> (static_cast<const void*> (&function)), fault);
    }

    /** The untyped form of call: runs body(context) under a guard. */
    static bool run (void (*body) (void*), void* context, Fault& fault);
};
} // namespace Platform
