#include "platform/CrashGuard.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cxxabi.h>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP };
struct sigaction previousActions[std::size (guardedSignals)] {};

// Our handler's own stack when a thread has none: enough for the handlers we pass faults
// on to (a sanitizer's or the host's crash reporter), with a guard page below it.
constexpr std::size_t alternateStackSize = 256 * 1024;
std::size_t pageSize = 4096;
pthread_key_t alternateStackKey;
bool haveAlternateStackKey = false;

// The alternate stacks are mapped once, when the handler is installed (on the thread that
// loads the plug-in), so that a thread's first guarded call (the audio thread's first
// block) only claims one: no mapping, no heap. A slot belongs to the thread whose id it
// holds; the slots of threads that have ended are taken back when the pool runs dry. A
// thread beyond the pool maps a stack of its own.
constexpr std::size_t pooledStacks = 32;
char* stackPool = nullptr;
std::atomic<pid_t> stackOwners[pooledStacks] {};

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
// Set while a fault outside our guards is with the handler we pass it on to: one that
// passes it back to us (it found ours installed and chains to it) must not loop.
[[gnu::tls_model ("initial-exec")]] thread_local bool passingOn = false;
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

const struct sigaction* previousActionFor (int signalNumber) noexcept
{
    for (std::size_t i = 0; i < std::size (guardedSignals); ++i)
        if (guardedSignals[i] == signalNumber)
            return &previousActions[i];

    return nullptr;
}

// A faulting instruction runs again when the handler returns and faults again. A
// breakpoint has already been passed, and a signal someone sent is not repeated at all.
bool repeatsOnReturn (int signalNumber, const siginfo_t* info) noexcept
{
    return info != nullptr && info->si_code > 0 && signalNumber != SIGTRAP;
}

// Hands the signal to whoever would have received it without us, as the kernel would:
// with that handler's mask in force, or with the ignored or default disposition.
void passOn (int signalNumber, siginfo_t* info, void* context, int errorNumber) noexcept
{
    const struct sigaction* previous = previousActionFor (signalNumber);
    if (previous == nullptr)
        return;

    const bool wantsInfo = (previous->sa_flags & SA_SIGINFO) != 0;

    if (passingOn)
    {
        // Back here from the handler we passed the fault to: end as without any handler.
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction (signalNumber, &defaultAction, nullptr);
        if (! repeatsOnReturn (signalNumber, info))
            ::raise (signalNumber);
        return;
    }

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
    passingOn = true;
    if (wantsInfo)
        previous->sa_sigaction (signalNumber, info, context);
    else
        previous->sa_handler (signalNumber);
    passingOn = false;
}

void onFaultSignal (int signalNumber, siginfo_t* info, void* context)
{
    const int errorNumber = errno;
    GuardFrame* frame = activeFrame;

    // Only a fault the kernel raised for an instruction of this thread (si_code > 0) is
    // the guarded code's; a signal sent with kill or raise goes where it would have gone.
    if (frame != nullptr && info != nullptr && info->si_code > 0)
    {
        activeFrame = frame->previous;
        recordFault (signalNumber, *info, static_cast<const ucontext_t*> (context), errorNumber, frame->fault);
        ::siglongjmp (frame->jump, 1);
    }

    passOn (signalNumber, info, context, errorNumber);
    errno = errorNumber;
}

void releaseAlternateStack (void* region)
{
    stack_t current {};
    if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == static_cast<char*> (region) + pageSize)
    {
        stack_t disabled {};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack (&disabled, nullptr);
    }

    ::munmap (region, pageSize + alternateStackSize);
}

struct sigaction ourAction() noexcept
{
    // SA_NODEFER keeps the signal unblocked while the handler runs, so jumping out of it
    // needs no mask restore and a guarded call needs no system call to save the mask.
    struct sigaction ours = {};
    ours.sa_sigaction = onFaultSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset (&ours.sa_mask);
    return ours;
}

void mapStackPool()
{
    const std::size_t slot = pageSize + alternateStackSize;
    void* region = ::mmap (nullptr, slot * pooledStacks, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED)
        return;

    // Each stack has its guard page below it, so an overflow of one cannot run into another.
    for (std::size_t i = 0; i < pooledStacks; ++i)
    {
        if (::mprotect (static_cast<char*> (region) + i * slot, pageSize, PROT_NONE) != 0)
        {
            ::munmap (region, slot * pooledStacks);
            return;
        }
    }

    stackPool = static_cast<char*> (region);
}

void installHandlers()
{
    if (const long size = ::sysconf (_SC_PAGESIZE); size > 0)
        pageSize = (std::size_t) size;

    haveAlternateStackKey = ::pthread_key_create (&alternateStackKey, releaseAlternateStack) == 0;
    mapStackPool();

    const struct sigaction ours = ourAction();
    for (std::size_t i = 0; i < std::size (guardedSignals); ++i)
    {
        ::sigaction (guardedSignals[i], nullptr, &previousActions[i]);
        ::sigaction (guardedSignals[i], &ours, nullptr);
    }
}

bool ownerHasEnded (pid_t owner) noexcept
{
    return ::syscall (SYS_tgkill, ::getpid(), owner, 0) != 0 && errno == ESRCH;
}

// The index of a pooled stack now owned by thread `self`, or -1 when every slot belongs
// to a thread that still runs.
int claimPooledStack (pid_t self) noexcept
{
    if (stackPool == nullptr)
        return -1;

    for (std::size_t i = 0; i < pooledStacks; ++i)
    {
        pid_t free = 0;
        if (stackOwners[i].compare_exchange_strong (free, self))
            return (int) i;
    }

    for (std::size_t i = 0; i < pooledStacks; ++i)
    {
        pid_t owner = stackOwners[i].load();
        if (owner != 0 && ownerHasEnded (owner) && stackOwners[i].compare_exchange_strong (owner, self))
            return (int) i;
    }

    return -1;
}

bool giveThreadAnAlternateStack()
{
    stack_t current {};
    if (::sigaltstack (nullptr, &current) != 0)
        return false;

    // A thread that already has one (the host's, a sanitizer's) keeps it.
    if ((current.ss_flags & SS_DISABLE) == 0)
        return true;

    const pid_t self = (pid_t)::syscall (SYS_gettid);
    if (const int slot = claimPooledStack (self); slot >= 0)
    {
        stack_t stack {};
        stack.ss_sp = stackPool + (std::size_t) slot * (pageSize + alternateStackSize) + pageSize;
        stack.ss_size = alternateStackSize;
        if (::sigaltstack (&stack, nullptr) == 0)
            return true;

        stackOwners[slot].store (0);
        return false;
    }

    // Without the key the stack could never be freed when the thread ends.
    if (! haveAlternateStackKey)
        return false;

    void* region = ::mmap (nullptr, pageSize + alternateStackSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (region == MAP_FAILED)
        return false;

    // Without its guard page an overflow of the signal stack would run into other memory.
    if (::mprotect (region, pageSize, PROT_NONE) != 0)
    {
        ::munmap (region, pageSize + alternateStackSize);
        return false;
    }

    stack_t stack {};
    stack.ss_sp = static_cast<char*> (region) + pageSize;
    stack.ss_size = alternateStackSize;
    if (::sigaltstack (&stack, nullptr) != 0)
    {
        ::munmap (region, pageSize + alternateStackSize);
        return false;
    }

    ::pthread_setspecific (alternateStackKey, region);
    return true;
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
    threadPreparation = giveThreadAnAlternateStack() ? prepared : preparedWithoutAlternateStack;
    return threadPreparation == prepared;
}

bool CrashGuard::reinstateIfReplaced()
{
    install();
    const std::lock_guard<std::mutex> hold (reinstateLock);
    const struct sigaction ours = ourAction();
    bool reinstated = false;

    for (std::size_t i = 0; i < std::size (guardedSignals); ++i)
    {
        struct sigaction current = {};
        if (::sigaction (guardedSignals[i], nullptr, &current) != 0)
            continue;

        if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onFaultSignal)
            continue;

        // Whoever replaced ours now gets what falls outside our guards, as the handler
        // installed before ours did.
        previousActions[i] = current;
        ::sigaction (guardedSignals[i], &ours, nullptr);
        reinstated = true;
    }

    return reinstated;
}

bool CrashGuard::run (void (*body) (void*), void* context, Fault& fault)
{
    prepareThread();
    passingOn = false;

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
