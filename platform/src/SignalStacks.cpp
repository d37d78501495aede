#include "SignalStacks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
namespace
{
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

void SignalStacks::prepare()
{
    if (const long size = ::sysconf (_SC_PAGESIZE); size > 0)
        pageSize = (std::size_t) size;

    haveAlternateStackKey = ::pthread_key_create (&alternateStackKey, releaseAlternateStack) == 0;
    mapStackPool();
}

bool SignalStacks::giveThreadOne() { return giveThreadAnAlternateStack(); }
} // namespace Platform
