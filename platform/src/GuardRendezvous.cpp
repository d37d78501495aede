#include "GuardRendezvous.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

// The record every copy defines for itself (CrashGuard.cpp) and the handler its stub enters;
// hidden, so each shared object binds its own.
extern "C" [[gnu::visibility ("hidden")]] Platform::GuardPeer vemraCrashGuardPeer;
extern "C" [[gnu::visibility ("hidden")]] void vemraCrashGuardEntry (int, siginfo_t*, void*);

// The marker's words are arbitrary: what matters is that nothing else puts them there.
#define VEMRA_GUARD_LAYOUT 1
#define VEMRA_GUARD_FIRST 0x445247415252454d
#define VEMRA_GUARD_SECOND 0x9c3e51f07a6b2d48
#define VEMRA_GUARD_TEXT(x) #x
#define VEMRA_GUARD_STRING(x) VEMRA_GUARD_TEXT (x)

namespace
{
constexpr std::uint64_t markerFirst = VEMRA_GUARD_FIRST;
constexpr std::uint64_t markerSecond = VEMRA_GUARD_SECOND;
constexpr std::uint32_t layout = VEMRA_GUARD_LAYOUT;
static_assert (layout == Platform::guardLayout, "the marker states the records' layout");
constexpr std::uint64_t familyMagic = 0x594c494d41465247ULL;

// The marker block: 64-byte aligned, so the stub's address is 32 past a multiple of 64 and
// the 32 bytes before it never lie on another page. The distance to the record is measured
// from its own field, which the static linker resolves: no relocation at load time.
constexpr std::uintptr_t blockAlignment = 64;
constexpr std::uintptr_t entryOffset = 32;

struct Marker
{
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t layout;
    std::int32_t toRecord;
};
} // namespace

#if defined(__x86_64__)
// clang-format off
asm (".pushsection .text.vemraCrashGuardEntry,\"ax\",@progbits\n"
     ".balign 64\n"
     ".quad " VEMRA_GUARD_STRING (VEMRA_GUARD_FIRST) "\n"
     ".quad " VEMRA_GUARD_STRING (VEMRA_GUARD_SECOND) "\n"
     ".long " VEMRA_GUARD_STRING (VEMRA_GUARD_LAYOUT) "\n"
     ".long vemraCrashGuardPeer - .\n"
     ".quad 0\n"
     ".globl vemraCrashGuardEntry\n"
     ".hidden vemraCrashGuardEntry\n"
     ".type vemraCrashGuardEntry, @function\n"
     "vemraCrashGuardEntry:\n"
     "endbr64\n"
     "jmp vemraCrashGuardSignal\n"
     ".size vemraCrashGuardEntry, . - vemraCrashGuardEntry\n"
     ".popsection\n");
// clang-format on
#else
 #error "The crash guard's marker is written for x86-64"
#endif

namespace Platform
{
namespace
{
// Reads memory that may not be mapped or readable (an unknown handler's address may be stale,
// or on a page that is not readable) without faulting: through the kernel, which answers
// EFAULT instead. Where reading another process's memory is not allowed (a sandbox's system
// call filter), the bytes go through a pipe, whose write answers EFAULT alike.
bool readSafely (std::uintptr_t address, void* into, std::size_t size) noexcept
{
    iovec local { into, size };
    iovec remote { reinterpret_cast<void*> (address), size };
    if (::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0) == (ssize_t) size)
        return true;

    if (errno == EFAULT)
        return false;

    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;

    const bool read = ::write (ends[1], reinterpret_cast<const void*> (address), size) == (ssize_t) size
        && ::read (ends[0], into, size) == (ssize_t) size;
    ::close (ends[0]);
    ::close (ends[1]);
    return read;
}

std::uint64_t monotonicNow() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::uint64_t) now.tv_sec * 1000000000ULL + (std::uint64_t) now.tv_nsec;
}

bool isMember (const GuardFamily& family, const GuardPeer& peer) noexcept
{
    for (const auto& member : family.members)
        if (member.load() == &peer)
            return true;

    return false;
}

// Holds the family's lock. A family that is full leaves the peer out: its guards then
// work only while its own handler is in front.
void add (GuardFamily& family, GuardPeer& peer) noexcept
{
    if (! isMember (family, peer))
    {
        for (auto& member : family.members)
        {
            GuardPeer* none = nullptr;
            if (member.compare_exchange_strong (none, &peer))
                break;
        }
    }

    peer.family.store (&family);
}

GuardFamily* start (const struct sigaction (&current)[guardedSignalCount])
{
    // A page of its own, never unmapped: it outlives any one copy. Without one, the copy's
    // own fallback serves, which lives as long as the copy.
    static GuardFamily fallback;
    void* page = ::mmap (nullptr, sizeof (GuardFamily), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    GuardFamily* family = page != MAP_FAILED ? new (page) GuardFamily() : &fallback;

    family->magic = familyMagic;
    family->bornAt = monotonicNow();
    for (std::size_t i = 0; i < guardedSignalCount; ++i)
    {
        family->outside[i] = current[i];
        family->original[i] = current[i];
    }

    return family;
}

GuardFamily* merge (GuardFamily& from, GuardFamily& into)
{
    // Always in the same order, so two copies merging at once cannot wait on each other.
    GuardFamily& first = &from < &into ? from : into;
    GuardFamily& second = &from < &into ? into : from;
    GuardRendezvous::lock (first);
    GuardRendezvous::lock (second);

    for (auto& member : from.members)
        if (GuardPeer* peer = member.load(); peer != nullptr)
            add (into, *peer);

    // What was in place before the older family's first copy is what was there before all.
    if (from.bornAt < into.bornAt)
    {
        into.bornAt = from.bornAt;
        for (std::size_t i = 0; i < guardedSignalCount; ++i)
            into.original[i] = from.original[i];
    }

    GuardRendezvous::unlock (second);
    GuardRendezvous::unlock (first);
    return &into;
}
} // namespace

GuardPeer& GuardRendezvous::self() noexcept { return vemraCrashGuardPeer; }

GuardRendezvous::Handler GuardRendezvous::entry() noexcept { return vemraCrashGuardEntry; }

GuardPeer* GuardRendezvous::peerOf (const struct sigaction& action) noexcept
{
    if ((action.sa_flags & SA_SIGINFO) == 0 || action.sa_sigaction == nullptr)
        return nullptr;

    const auto address = reinterpret_cast<std::uintptr_t> (action.sa_sigaction);
    if (address % blockAlignment != entryOffset)
        return nullptr;

    Marker marker {};
    const std::uintptr_t markerAddress = address - entryOffset;
    if (! readSafely (markerAddress, &marker, sizeof (marker)))
        return nullptr;

    if (marker.first != markerFirst || marker.second != markerSecond || marker.layout != layout)
        return nullptr;

    const std::uintptr_t field = markerAddress + offsetof (Marker, toRecord);
    auto* peer = reinterpret_cast<GuardPeer*> (field + (std::intptr_t) marker.toRecord);
    return peer->layout == layout ? peer : nullptr;
}

GuardFamily& GuardRendezvous::join (const struct sigaction (&current)[guardedSignalCount])
{
    GuardPeer& me = self();
    GuardFamily* mine = me.family.load();

    for (const auto& action : current)
    {
        GuardPeer* peer = peerOf (action);
        if (peer == nullptr || peer == &me)
            continue;

        GuardFamily* theirs = peer->family.load();
        if (theirs == nullptr || theirs == mine || theirs->magic != familyMagic)
            continue;

        if (mine == nullptr)
        {
            lock (*theirs);
            add (*theirs, me);
            unlock (*theirs);
            mine = theirs;
        }
        else
        {
            mine = merge (*mine, *theirs);
        }
    }

    if (mine == nullptr)
    {
        mine = start (current);
        lock (*mine);
        add (*mine, me);
        unlock (*mine);
    }

    return *mine;
}

void GuardRendezvous::lock (GuardFamily& family) noexcept
{
    while (family.busy.exchange (true, std::memory_order_acquire))
        ::sched_yield();
}

void GuardRendezvous::unlock (GuardFamily& family) noexcept { family.busy.store (false, std::memory_order_release); }
} // namespace Platform
