// How the copies of the crash guard in one process find each other.
//
// Every shared object that links the platform layer (each Belmor plug-in, every exported
// shell) carries a copy of the guard of its own: its own statics, its own thread-local
// guard frames, its own handler, and no symbol another copy could look up. Each copy used
// to remember whatever handler it found in front of it and put itself back in front when
// prepared to play: with two copies, A in front of B in front of A, a cycle that lost the
// handler the host had installed before either.
//
// The copies meet through the handler that is in front instead. Each copy's handler entry
// is a small stub laid out in its text right after a marker: two magic words, the layout
// number of the records below and the distance to the copy's own GuardPeer record. A copy
// that finds a handler in front reads the 32 bytes before its address (only when the
// address sits where our stubs do, and with a read that cannot fault, as an unknown
// handler may point anywhere); when they hold the marker, the handler is another copy's,
// and its record leads to the GuardFamily that copy belongs to. No symbol is shared and no
// lookup runs in the handler: the marker is only read while installing.
//
// A family is the set of copies that know each other, and what lies behind them: for each
// signal the handler that gets the faults outside every guard (outside) and the one that
// was in place before the family's first copy (original). It lives in a page of its own
// that is never unmapped, and a copy's record lives as long as its module, which the
// plug-ins keep loaded (-z nodelete), so a handler never reads freed memory. A copy joins
// the family of the copy it finds in front; two families (a host handler installed
// between copies hid the first from the second) merge when one finds the other in front.
// Whichever copy's handler runs, it asks every member for its innermost guard frame on
// this thread and lets the owner of the deepest one recover the fault; when none has one,
// the fault goes to the family's outside handler, exactly once.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace Platform
{
struct GuardFamily;

/** The layout of the records below and of the marker; copies of another layout are
    strangers to each other. Any change to the records or the signals' order takes a new one. */
constexpr std::uint32_t guardLayout = 1;

/** What one copy of the guard lets the others' handlers do; every function is
    async-signal-safe and answers for the calling thread. */
struct GuardPeer
{
    std::uint32_t layout = 0;
    /** The copy's innermost active guard frame on this thread, or null. */
    const void* (*innermostFrame)() noexcept = nullptr;
    /** How many handlers this copy's handler is passing a fault on through on this thread. */
    unsigned (*passingDepth)() noexcept = nullptr;
    /** Records the fault into the copy's innermost frame and jumps back to its guard. */
    void (*recover) (int signalNumber, siginfo_t* info, void* context, int errorNumber) noexcept = nullptr;
    std::atomic<GuardFamily*> family { nullptr };
};

/** The guarded signals, in the order every copy keeps its actions in. */
constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP };
constexpr std::size_t guardedSignalCount = sizeof (guardedSignals) / sizeof (guardedSignals[0]);

struct GuardFamily
{
    static constexpr std::size_t maxMembers = 64;

    std::uint64_t magic = 0;
    std::uint64_t bornAt = 0; // the monotonic clock when its first copy installed
    std::atomic<bool> busy { false };
    struct sigaction outside[guardedSignalCount]
    {};
    struct sigaction original[guardedSignalCount]
    {};
    std::atomic<GuardPeer*> members[maxMembers] {};
};

class GuardRendezvous
{
public:
    using Handler = void (*) (int, siginfo_t*, void*);

    /** This copy's record, which its marker names. */
    static GuardPeer& self() noexcept;

    /** This copy's handler entry, the stub after its marker. */
    static Handler entry() noexcept;

    /** The copy whose handler the action runs, found by its marker, or null for any other
        handler (or a copy of another layout). Not for a signal handler. */
    static GuardPeer* peerOf (const struct sigaction& action) noexcept;

    /** Makes this copy a member of the family of whichever copy is in front of any of the
        guarded signals (current[i] is what is installed for guardedSignals[i]), merging
        its own family into that one; with none in front and no family yet, starts one
        whose outside and original handlers are current. Returns the family. */
    static GuardFamily& join (const struct sigaction (&current)[guardedSignalCount]);

    /** Installing only: holds a family against the others' changes. */
    static void lock (GuardFamily& family) noexcept;
    static void unlock (GuardFamily& family) noexcept;
};
} // namespace Platform
