#include "platform/CrashGuard.h"

#include "GuardRendezvous.h"
#include "SignalStacks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cxxabi.h>
#include <mutex>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// A fault this close to the stack pointer, or not far below it (a large frame that reached
// past the end of the stack), is the stack running out rather than a stray pointer.
constexpr std::uintptr_t stackPointerReach = 64 * 1024;
constexpr std::uintptr_t stackGuardZone = 1024 * 1024 + 64 * 1024;

struct GuardFrame
{
    sigjmp_buf jump;
    Fault fault;
    GuardFrame* previous = nullptr;
};

// Initial-exec TLS: the signal handler reads these, and the dynamic TLS model may allocate
// on a module's first access from a thread, which a signal handler must never do.
[[gnu::tls_model ("initial-exec")]] thread_local GuardFrame* activeFrame = nullptr;
enum Preparation : unsigned char
{
    notPrepared,
    prepared,
    preparedWithoutAlternateStack
};
[[gnu::tls_model ("initial-exec")]] thread_local Preparation threadPreparation = notPrepared;
// How deep a fault outside every guard is in the handlers this copy passed it on to: one
// that passes it back to any copy (it found one of ours installed and chains to it) goes
// on to the handler from before all of us, and back again ends the process, never a loop.
[[gnu::tls_model ("initial-exec")]] thread_local unsigned passingOn = 0;
std::mutex reinstateLock;

//==============================================================================
struct FloatingPointControl
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int mxcsr = 0;
    unsigned short x87 = 0;

    void save() noexcept
    {
        mxcsr = __builtin_ia32_stmxcsr();
        asm volatile("fnstcw %0" : "=m"(x87));
    }

    void restore() const noexcept
    {
        __builtin_ia32_ldmxcsr (mxcsr);
        asm volatile("fldcw %0" : : "m"(x87));
    }
#else
    void save() noexcept {}
    void restore() const noexcept {}
#endif
};

std::uintptr_t distance (std::uintptr_t a, std::uintptr_t b) noexcept { return a > b ? a - b : b - a; }

bool isStackOverflow (std::uintptr_t accessed, std::uintptr_t stackPointer) noexcept
{
    if (stackPointer == 0)
        return false;

    return distance (accessed, stackPointer) < stackPointerReach
        || (accessed < stackPointer && stackPointer - accessed < stackGuardZone);
}

std::uint32_t floatingPointCode (int reason) noexcept
{
    switch (reason)
    {
        case FPE_INTDIV: return ExceptionCode::integerDivideByZero;
        case FPE_INTOVF: return ExceptionCode::integerOverflow;
        case FPE_FLTDIV: return ExceptionCode::floatDivideByZero;
        case FPE_FLTOVF: return ExceptionCode::floatOverflow;
        case FPE_FLTUND: return ExceptionCode::floatUnderflow;
        case FPE_FLTRES: return ExceptionCode::floatInexactResult;
        default: return ExceptionCode::floatInvalidOperation;
    }
}

// Async-signal-safe: reads the signal's details into the frame, nothing else.
void recordFault (int signalNumber, const siginfo_t& info, const ucontext_t* context, int errorNumber,
                  Fault& fault) noexcept
{
    std::uintptr_t instruction = 0, stackPointer = 0;
    long pageFaultError = -1;
#if defined(__x86_64__)
    if (context != nullptr)
    {
        constexpr long pageFaultTrap = 14;
        instruction = (std::uintptr_t) context->uc_mcontext.gregs[REG_RIP];
        stackPointer = (std::uintptr_t) context->uc_mcontext.gregs[REG_RSP];
        if (context->uc_mcontext.gregs[REG_TRAPNO] == pageFaultTrap)
            pageFaultError = (long) context->uc_mcontext.gregs[REG_ERR];
    }
#else
    (void) context;
#endif

    fault.signal = signalNumber;
    fault.signalCode = info.si_code;
    fault.errorNumber = errorNumber;
    fault.instruction = instruction;
    fault.accessed = (std::uintptr_t) info.si_addr;
    fault.access = Fault::accessUnknown;

    switch (signalNumber)
    {
        case SIGSEGV:
            fault.code = isStackOverflow (fault.accessed, stackPointer) ? ExceptionCode::stackOverflow
                                                                        : ExceptionCode::accessViolation;
            if (pageFaultError >= 0)
                fault.access = (pageFaultError & 0x10) != 0 ? Fault::accessExecute
                    : (pageFaultError & 0x02) != 0          ? Fault::accessWrite
                                                            : Fault::accessRead;
            break;

        case SIGBUS: fault.code = ExceptionCode::accessViolation; break;

        case SIGFPE: fault.code = floatingPointCode (info.si_code); break;

        case SIGILL: fault.code = ExceptionCode::illegalInstruction; break;

        default:
            fault.code = ExceptionCode::breakpoint;
            // The processor reports a breakpoint after executing it; the breakpoint
            // instruction itself is the one-byte instruction before.
            if (info.si_code == SI_KERNEL && fault.instruction != 0)
                --fault.instruction;
            break;
    }
}

int signalIndex (int signalNumber) noexcept
{
    for (std::size_t i = 0; i < guardedSignalCount; ++i)
        if (guardedSignals[i] == signalNumber)
            return (int) i;

    return -1;
}

bool sameHandler (const struct sigaction& a, const struct sigaction& b) noexcept
{
    return ((a.sa_flags ^ b.sa_flags) & SA_SIGINFO) == 0 && a.sa_handler == b.sa_handler;
}

// A faulting instruction runs again when the handler returns and faults again. A
// breakpoint has already been passed, and a signal someone sent is not repeated at all.
bool repeatsOnReturn (int signalNumber, const siginfo_t* info) noexcept
{
    return info != nullptr && info->si_code > 0 && signalNumber != SIGTRAP;
}

// Hands the signal to whoever would have received it without us, as the kernel would:
// with that handler's mask in force, or with the ignored or default disposition.
void passOn (int signalNumber, siginfo_t* info, void* context, int errorNumber, const GuardFamily* family) noexcept
{
    const int index = signalIndex (signalNumber);
    if (index < 0)
        return;

    // How far the family's copies on this thread have passed this fault on already.
    unsigned depth = passingOn;
    if (family != nullptr)
        for (const auto& member : family->members)
            if (const GuardPeer* peer = member.load (std::memory_order_acquire); peer != nullptr)
                depth = std::max (depth, peer->passingDepth());

    const struct sigaction* previous = nullptr;
    if (family != nullptr && depth == 0)
        previous = &family->outside[index];
    else if (family != nullptr && depth == 1 && ! sameHandler (family->original[index], family->outside[index]))
        previous = &family->original[index];

    if (previous == nullptr)
    {
        // Back here from every handler behind us: end as without any handler.
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction (signalNumber, &defaultAction, nullptr);
        if (! repeatsOnReturn (signalNumber, info))
            ::raise (signalNumber);
        return;
    }

    const bool wantsInfo = (previous->sa_flags & SA_SIGINFO) != 0;

    if (! wantsInfo && previous->sa_handler == SIG_IGN)
    {
        // An ignored fault cannot be skipped: with our handler gone the kernel ends the
        // process when the instruction faults again.
        if (repeatsOnReturn (signalNumber, info))
            ::sigaction (signalNumber, previous, nullptr);
        return;
    }

    if (! wantsInfo && previous->sa_handler == SIG_DFL)
    {
        ::sigaction (signalNumber, previous, nullptr);
        if (! repeatsOnReturn (signalNumber, info))
            ::raise (signalNumber);
        return;
    }

    // Our handler runs with SA_NODEFER; the earlier handler expects its own mask. The
    // kernel puts the interrupted mask back when our handler returns.
    sigset_t mask = previous->sa_mask;
    if ((previous->sa_flags & SA_NODEFER) == 0)
        ::sigaddset (&mask, signalNumber);
    ::pthread_sigmask (SIG_BLOCK, &mask, nullptr);

    if ((previous->sa_flags & SA_RESETHAND) != 0)
    {
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction (signalNumber, &defaultAction, nullptr);
    }

    errno = errorNumber;
    const unsigned before = passingOn;
    passingOn = depth + 1;
    if (wantsInfo)
        previous->sa_sigaction (signalNumber, info, context);
    else
        previous->sa_handler (signalNumber);
    passingOn = before;
}

//==============================================================================
// What this copy lets the other copies' handlers do (see GuardRendezvous.h).
const void* innermostFrame() noexcept { return activeFrame; }

unsigned passingDepth() noexcept { return passingOn; }

void recoverHere (int signalNumber, siginfo_t* info, void* context, int errorNumber) noexcept
{
    GuardFrame* frame = activeFrame;
    if (frame == nullptr || info == nullptr)
        return;

    activeFrame = frame->previous;
    const auto* interrupted = static_cast<const ucontext_t*> (context);
    recordFault (signalNumber, *info, interrupted, errorNumber, frame->fault);

    // Ours runs with the signal unblocked, but a handler in front that passed the fault on
    // (or a sanitizer's wrapper, which blocks every signal) may not: the jump leaves the
    // handler without the kernel putting back the mask, so the guarded code's is put back
    // here, or the thread's next fault would end the process.
    if (interrupted != nullptr)
    {
        ::pthread_sigmask (SIG_SETMASK, &interrupted->uc_sigmask, nullptr);
    }
    else
    {
        // A handler in front that passed no context: at least the faults we guard against
        // must reach us again.
        sigset_t guarded;
        sigemptyset (&guarded);
        for (const int guardedSignal : guardedSignals)
            sigaddset (&guarded, guardedSignal);
        ::pthread_sigmask (SIG_UNBLOCK, &guarded, nullptr);
    }

    ::siglongjmp (frame->jump, 1);
}

// The member of the family with the deepest guard frame on this thread: frames lie on the
// thread's stack, which grows down, so the lowest address is the innermost guarded call.
const GuardPeer* ownerOfInnermostGuard (const GuardFamily* family) noexcept
{
    const GuardPeer& self = GuardRendezvous::self();
    if (family == nullptr)
        return self.innermostFrame() != nullptr ? &self : nullptr;

    const GuardPeer* owner = nullptr;
    std::uintptr_t deepest = 0;
    for (const auto& member : family->members)
    {
        const GuardPeer* peer = member.load (std::memory_order_acquire);
        if (peer == nullptr)
            continue;

        if (const auto frame = reinterpret_cast<std::uintptr_t> (peer->innermostFrame());
            frame != 0 && (owner == nullptr || frame < deepest))
        {
            owner = peer;
            deepest = frame;
        }
    }

    return owner;
}
} // namespace
} // namespace Platform

// Every copy's handler, entered through the stub after its marker (GuardRendezvous.cpp).
extern "C" [[gnu::visibility ("hidden")]] void vemraCrashGuardSignal (int signalNumber, siginfo_t* info, void* context)
{
    using namespace Platform;
    const int errorNumber = errno;
    const GuardFamily* family = GuardRendezvous::self().family.load (std::memory_order_acquire);

    // Only a fault the kernel raised for an instruction of this thread (si_code > 0) is
    // the guarded code's; a signal sent with kill or raise goes where it would have gone.
    // Whichever copy's guard is innermost takes it, whichever copy's handler runs.
    if (info != nullptr && info->si_code > 0)
        if (const GuardPeer* owner = ownerOfInnermostGuard (family); owner != nullptr)
            owner->recover (signalNumber, info, context, errorNumber);

    passOn (signalNumber, info, context, errorNumber, family);
    errno = errorNumber;
}

extern "C"
{
    [[gnu::visibility ("hidden")]] Platform::GuardPeer vemraCrashGuardPeer {
        Platform::guardLayout, Platform::innermostFrame, Platform::passingDepth, Platform::recoverHere, { nullptr }
    };
}

namespace Platform
{
namespace
{

struct sigaction ourAction() noexcept
{
    // SA_NODEFER keeps the signal unblocked while the handler runs, so jumping out of it
    // needs no mask restore and a guarded call needs no system call to save the mask.
    struct sigaction ours = {};
    ours.sa_sigaction = GuardRendezvous::entry();
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset (&ours.sa_mask);
    return ours;
}

// Joins the family of the copies in front (or starts one) and puts this copy's handler in
// front of every signal where a stranger's is: the stranger then gets what falls outside
// every guard, as the handler before the family's first copy did. A signal where any
// member's handler is in front is left alone: each member recovers the others' faults.
bool settle()
{
    struct sigaction current[guardedSignalCount]
    {};
    for (std::size_t i = 0; i < guardedSignalCount; ++i)
        ::sigaction (guardedSignals[i], nullptr, &current[i]);

    GuardFamily& family = GuardRendezvous::join (current);
    const struct sigaction ours = ourAction();
    bool replaced = false;

    for (std::size_t i = 0; i < guardedSignalCount; ++i)
    {
        if (const GuardPeer* peer = GuardRendezvous::peerOf (current[i]);
            peer != nullptr && peer->family.load() == &family)
            continue;

        GuardRendezvous::lock (family);
        family.outside[i] = current[i];
        GuardRendezvous::unlock (family);
        ::sigaction (guardedSignals[i], &ours, nullptr);
        replaced = true;
    }

    return replaced;
}

void installHandlers()
{
    SignalStacks::prepare();
    settle();
}

} // namespace

//==============================================================================
void CrashGuard::install()
{
    static std::once_flag once;
    std::call_once (once, installHandlers);
}

bool CrashGuard::prepareThread()
{
    // A prepared thread implies an installed handler; this keeps guarded calls free of
    // even the once-only check.
    if (threadPreparation != notPrepared)
        return threadPreparation == prepared;

    install();

    // Tried once only, so a thread where it fails does not retry on every call.
    threadPreparation = SignalStacks::giveThreadOne() ? prepared : preparedWithoutAlternateStack;
    return threadPreparation == prepared;
}

bool CrashGuard::reinstateIfReplaced()
{
    install();
    const std::lock_guard<std::mutex> hold (reinstateLock);
    return settle();
}

bool CrashGuard::run (void (*body) (void*), void* context, Fault& fault)
{
    prepareThread();
    passingOn = 0;

    FloatingPointControl floatingPoint;
    floatingPoint.save();

    GuardFrame frame;
    frame.previous = activeFrame;

    // The handler fills the frame behind the compiler's back; read it through a volatile
    // pointer after the jump rather than trusting a copy kept in a register.
    GuardFrame* volatile filledFrame = &frame;

    if (sigsetjmp (frame.jump, 0) != 0)
    {
        // Back from the signal handler, which has already unlinked the frame.
        floatingPoint.restore();
        fault = filledFrame->fault;
        return false;
    }

    activeFrame = &frame;

    try
    {
        body (context);
    }
    catch (abi::__forced_unwind&)
    {
        activeFrame = frame.previous;
        throw;
    }
    catch (...)
    {
        activeFrame = frame.previous;
        fault = {};
        fault.code = ExceptionCode::cppException;
        fault.errorNumber = errno;
        return false;
    }

    activeFrame = frame.previous;
    return true;
}
} // namespace Platform
