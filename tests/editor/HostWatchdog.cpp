/*
 * Turns a test thread that stays too long in one step, or any abort, into a report on stderr
 * followed by an immediate exit. A watcher thread checks each station's start time every 100 ms.
 * When it finds a stall or an abort, it prints every station's step and the test's extra figures.
 * It then signals each station's thread to record its own call stack into a fixed slot, waits for
 * those slots to fill, and prints them symbolised. A thread's signal handlers reach its slot
 * through the thread-local index that join sets, so a thread without a station records nothing on
 * the stack signal.
 */
#include "HostWatchdog.h"

#include "platform/Symboliser.h"

#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace
{
// backtrace walks only the calling thread's stack, so each station's thread is sent this signal
// and records its own stack in the handler.
constexpr int stackSignal = SIGUSR2;
// Deeper stacks are cut to their innermost 48 frames.
constexpr int stackFrames = 48;

// What a station's thread writes from the stack signal's handler: a fixed slot per thread,
// since a handler may neither allocate nor lock.
struct StackSlot
{
    void* frames[stackFrames] {};
    // -1 means nothing is recorded yet; printStacks waits for it to turn non-negative. It is
    // stored after backtrace has filled the frames, so a reader that sees the count also sees
    // those frames.
    std::atomic<int> count { -1 };
};

// One slot per station, and one for a thread the test did not start that aborts.
constexpr int otherThreadSlot = HostWatchdog::maxStations;
// Indexed by the station index from join; the last entry is otherThreadSlot.
StackSlot stackSlots[HostWatchdog::maxStations + 1];
// Set by join on the joining thread; -1 on every thread that never joined, so recordStack ignores
// them.
thread_local int stationIndex = -1;
// Otherwise it holds the aborting thread's stationIndex: a station's index, or -1 for a thread
// without one.
std::atomic<int> abortingStation { -2 }; // -2 while no thread aborts

// Handler for stackSignal, run on the signalled thread itself.
void recordStack (int)
{
    if (stationIndex < 0)
        return;
    auto& slot = stackSlots[stationIndex];
    slot.count.store (::backtrace (slot.frames, stackFrames));
}

// The aborting thread records its stack and waits for the watchdog's report, which ends the
// program; a second abort waits too.
void holdAbort (int)
{
    const int slot = stationIndex >= 0 ? stationIndex : otherThreadSlot;
    stackSlots[slot].count.store (::backtrace (stackSlots[slot].frames, stackFrames));
    int none = -2;
    // Succeeds only while the value is still -2, so the first aborting thread is the one the
    // report names.
    abortingStation.compare_exchange_strong (none, stationIndex);
    // Returning would let abort end the process before the watchdog reports; pause returns after
    // each handled signal, hence the loop. The watchdog's _Exit ends the program.
    for (;;)
        ::pause();
}
} // namespace

std::int64_t HostWatchdog::nowNs() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    // Widened before the multiply so the seconds cannot overflow a narrower type: 3 s and
    // 250000000 ns give 3250000000.
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

void HostWatchdog::Station::enter (const char* stepName, std::int64_t roundNumber, std::int64_t now) noexcept
{
    step.store (stepName, std::memory_order_relaxed);
    round.store (roundNumber, std::memory_order_relaxed);
    // Stored last with release: a watcher whose acquire load sees this start also sees the step
    // and round above. 0 is reserved for "between steps", which is why now == 0 means reading the
    // clock here.
    startedNs.store (now != 0 ? now : HostWatchdog::nowNs(), std::memory_order_release);
}

// 2.5 s gives a limit of 2500000000 ns.
HostWatchdog::HostWatchdog (double stallSeconds, std::function<std::string()> extra)
    : limitNs ((std::int64_t) (stallSeconds * 1e9)), reportExtra (std::move (extra))
{
    // The unwinder is loaded now, so the handler's first stack walk needs no loader.
    void* frames[2];
    ::backtrace (frames, 2);

    struct sigaction action
    {};
    action.sa_handler = recordStack;
    sigemptyset (&action.sa_mask);
    // Calls interrupted by the stack signal on a station's thread resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction (stackSignal, &action, nullptr);
    // The same empty mask and flags also serve the abort handler.
    action.sa_handler = holdAbort;
    ::sigaction (SIGABRT, &action, nullptr);

    // Started only after both handlers are installed, so every stall or abort it reports finds
    // them in place.
    watcher = std::thread ([this] { watch(); });
}

HostWatchdog::~HostWatchdog()
{
    {
        // Set under wakeLock so the watcher cannot test the predicate, miss the change, and then
        // sleep through the notify.
        const std::lock_guard<std::mutex> lock (wakeLock);
        stopping = true;
    }
    wake.notify_all();
    watcher.join();
}

HostWatchdog::Station& HostWatchdog::join (const char* threadName)
{
    // Fills the next free station, then raises stationCount, so the watcher's loops, which stop at
    // stationCount, only reach stations whose name and thread are already written.
    const int index = stationCount.load();
    if (index >= maxStations)
        throw std::logic_error ("the watchdog has no station left");

    auto& station = stations[(size_t) index];
    station.name = threadName;
    station.thread = ::pthread_self();
    // Ties this thread's signal handlers to the station's stack slot.
    stationIndex = index;
    stationCount.store (index + 1);
    return station;
}

void HostWatchdog::watch()
{
    std::unique_lock<std::mutex> lock (wakeLock);
    // wait_for returns true only once stopping is set. Otherwise it times out each 100 ms, so a
    // stall is caught at most about 100 ms after the limit.
    while (! wake.wait_for (lock, std::chrono::milliseconds (100), [this] { return stopping; }))
    {
        // Checked before stalls; reportAbort never returns.
        if (abortingStation.load() != -2)
            reportAbort();

        const auto now = nowNs();
        for (int i = 0; i < stationCount.load(); ++i)
        {
            const auto started = stations[(size_t) i].startedNs.load (std::memory_order_acquire);
            // A start of 0 is between steps. With a 2 s limit, a start at 10 s and now at 12.05 s,
            // the 2.05 s in the step is over the limit, so it is reported.
            if (started != 0 && now - started > limitNs)
                reportStall (stations[(size_t) i], (double) (now - started) / 1e9);
        }
    }
}

void HostWatchdog::reportStall (const Station& stuck, double seconds)
{
    const auto now = nowNs();
    std::fprintf (stderr, "\nSTALL: the %s thread has been in \"%s\" (round %lld) for %.1f s.\n", stuck.name,
                  stuck.step.load(), (long long) stuck.round.load(), seconds);
    reportStations (now);

    for (int i = 0; i < stationCount.load(); ++i)
        ::pthread_kill (stations[(size_t) i].thread, stackSignal);
    printStacks();
    std::_Exit (124);
}

void HostWatchdog::reportAbort()
{
    // -1 when the aborting thread has no station.
    const int aborting = abortingStation.load();
    std::fprintf (stderr, "\nABORT on the %s thread.\n",
                  aborting >= 0 ? stations[(size_t) aborting].name
                                : "a thread the test did not start (the plug-in's?)");
    reportStations (nowNs());

    // The aborting thread is not signalled: its stack was recorded in holdAbort, and recordStack
    // would overwrite it with the stack inside that handler.
    for (int i = 0; i < stationCount.load(); ++i)
        if (i != aborting)
            ::pthread_kill (stations[(size_t) i].thread, stackSignal);
    printStacks();
    // The exit status a shell reports for a process ended by SIGABRT.
    std::_Exit (128 + SIGABRT);
}

void HostWatchdog::reportStations (std::int64_t now)
{
    for (int i = 0; i < stationCount.load(); ++i)
    {
        const auto& station = stations[(size_t) i];
        const auto started = station.startedNs.load();
        if (started == 0)
            std::fprintf (stderr, "  %s thread: between steps (last \"%s\", round %lld)\n", station.name,
                          station.step.load(), (long long) station.round.load());
        else
            std::fprintf (stderr, "  %s thread: in \"%s\" (round %lld) for %.1f s\n", station.name, station.step.load(),
                          (long long) station.round.load(), (double) (now - started) / 1e9);
    }

    // Runs here on the watcher thread, while the test's threads may be stuck.
    if (reportExtra)
        std::fprintf (stderr, "%s\n", reportExtra().c_str());
}

void HostWatchdog::printStacks()
{
    // Runs to maxStations inclusive so that otherThreadSlot is printed too.
    for (int i = 0; i <= maxStations; ++i)
    {
        auto& slot = stackSlots[i];
        // Station slots past stationCount were never joined. The extra slot is always considered.
        if (i < maxStations && i >= stationCount.load())
            continue;
        // Waits up to 200 × 10 ms = 2 s for a signalled thread's handler. The extra slot is not
        // waited for: holdAbort writes it before setting abortingStation.
        for (int wait = 0; i < maxStations && wait < 200 && slot.count.load() < 0; ++wait)
            ::usleep (10000);
        // A thread whose handler did not run in time gets no stack printed.
        if (slot.count.load() < 0)
            continue;

        std::fprintf (stderr, "Call stack of the %s thread:\n",
                      i < maxStations ? stations[(size_t) i].name : "aborting");
        // Frame 0 is the handler, 1 the signal's return into the thread.
        for (int frame = 2; frame < slot.count.load(); ++frame)
        {
            const auto location = Platform::Symboliser::describe (
                reinterpret_cast<std::uintptr_t> (slot.frames[frame]));
            std::fprintf (stderr, "  0x%llx: %s in %s\n", (unsigned long long) location.moduleAddress,
                          location.function.empty() ? "?" : location.function.c_str(), location.moduleFile.c_str());
        }
    }
    // _Exit, which follows every call, does not flush streams.
    std::fflush (stderr);
}
