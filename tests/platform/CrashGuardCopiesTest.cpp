// Two copies of the crash guard in one process, each in a shared object of its own with
// hidden symbols (as each plug-in and export carries one), installed and put back in front
// in the orders a host's loading and preparing makes: each copy's guarded faults stay its
// own, and a fault outside every guard reaches the host's handler once. Each order runs in
// a forked child with an alarm, so a cycle of handlers fails its case instead of hanging.
#include "ForkedBody.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(VEMRA_GUARD_COPY_A) && defined(VEMRA_GUARD_COPY_B)

namespace
{
constexpr unsigned accessViolation = 0xC0000005;

struct GuardCopy
{
    void (*install)() = nullptr;
    int (*reinstate)() = nullptr;
    unsigned (*call) (void (*) (void*), void*) = nullptr;

    bool open (const char* path)
    {
        void* module = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return false;

        install = reinterpret_cast<decltype (install)> (::dlsym (module, "guardCopyInstall"));
        reinstate = reinterpret_cast<decltype (reinstate)> (::dlsym (module, "guardCopyReinstate"));
        call = reinterpret_cast<decltype (call)> (::dlsym (module, "guardCopyCall"));
        return install != nullptr && reinstate != nullptr && call != nullptr;
    }
};

// The child's transcript goes down a pipe, written from signal handlers too.
int transcript = -1;

void say (const char* line)
{
    [[maybe_unused]] const auto written = ::write (transcript, line, std::char_traits<char>::length (line));
}

volatile int* volatile nowhere = nullptr;

__attribute__ ((noinline, no_sanitize ("address", "thread", "undefined"))) void writeThroughNull (void*)
{
    *nowhere = 1;
}

// The host's handlers: one installed before any copy, one after them (which either keeps
// what it is given or passes it on to the handler it replaced).
void hostsFirstHandler (int, siginfo_t*, void*)
{
    say ("first handler\n");
    ::_exit (42);
}

void hostsLaterHandler (int, siginfo_t*, void*)
{
    say ("later handler\n");
    ::_exit (43);
}

constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP };
struct sigaction replacedByLater[std::size (guardedSignals)] = {};

void hostsLaterHandlerThatChains (int signalNumber, siginfo_t* info, void* context)
{
    say ("later handler\n");
    for (std::size_t i = 0; i < std::size (guardedSignals); ++i)
        if (guardedSignals[i] == signalNumber)
            replacedByLater[i].sa_sigaction (signalNumber, info, context);
}

// For every signal the guards take, as a host's crash reporter would.
void installHandler (void (*handler) (int, siginfo_t*, void*))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    for (std::size_t i = 0; i < std::size (guardedSignals); ++i)
        ::sigaction (guardedSignals[i], &action, &replacedByLater[i]);
}

enum Step
{
    installA,
    installB,
    reinstateA,
    reinstateB,
    hostInstallsLater,
    hostInstallsLaterThatChains
};

struct Nesting
{
    const GuardCopy* inner;
    unsigned innerResult = 1;
};

void faultInside (void* context)
{
    auto& nesting = *static_cast<Nesting*> (context);
    nesting.innerResult = nesting.inner->call (writeThroughNull, nullptr);
}

// In the child: the host's first handler, the steps, then faults in each copy's guard, in
// one copy's guard inside the other's, and last one outside every guard.
int playOut (const std::vector<Step>& steps)
{
    installHandler (hostsFirstHandler);

    GuardCopy a, b;
    if (! a.open (VEMRA_GUARD_COPY_A) || ! b.open (VEMRA_GUARD_COPY_B))
    {
        say ("a copy did not load\n");
        return 1;
    }

    for (const Step step : steps)
    {
        switch (step)
        {
            case installA: a.install(); break;
            case installB: b.install(); break;
            case reinstateA: a.reinstate(); break;
            case reinstateB: b.reinstate(); break;
            case hostInstallsLater: installHandler (hostsLaterHandler); break;
            case hostInstallsLaterThatChains: installHandler (hostsLaterHandlerThatChains); break;
        }
    }

    say (a.call (writeThroughNull, nullptr) == accessViolation ? "A caught its fault\n" : "A did not\n");
    say (b.call (writeThroughNull, nullptr) == accessViolation ? "B caught its fault\n" : "B did not\n");

    Nesting bInA { &b };
    say (a.call (faultInside, &bInA) == 0 && bInA.innerResult == accessViolation
             ? "B caught its fault inside A's\n"
             : "B's fault inside A's went astray\n");
    Nesting aInB { &a };
    say (b.call (faultInside, &aInB) == 0 && aInB.innerResult == accessViolation
             ? "A caught its fault inside B's\n"
             : "A's fault inside B's went astray\n");

    writeThroughNull (nullptr);
    say ("the fault outside every guard went nowhere\n");
    return 2;
}

struct Outcome
{
    std::string transcript;
    int end = -1;
};

Outcome playOutForked (const std::vector<Step>& steps)
{
    int ends[2];
    if (::pipe (ends) != 0)
        return {};

    const pid_t child = PlatformTests::startForked ([&] {
        ::close (ends[0]);
        transcript = ends[1];
        ::alarm (10); // a cycle of handlers would spin or recurse: end it as a failure
        return playOut (steps);
    });
    ::close (ends[1]);

    Outcome outcome;
    char buffer[256];
    for (ssize_t got; (got = ::read (ends[0], buffer, sizeof (buffer))) != 0;)
        if (got > 0)
            outcome.transcript.append (buffer, (size_t) got);
        else if (errno != EINTR)
            break;
    ::close (ends[0]);
    outcome.end = child > 0 ? PlatformTests::waitForForked (child) : -1;
    return outcome;
}

constexpr const char* everyGuardedFaultCaught = "A caught its fault\n"
                                                "B caught its fault\n"
                                                "B caught its fault inside A's\n"
                                                "A caught its fault inside B's\n";

TEST (CrashGuardCopies, KeepTheirOwnFaultsAndPassTheRestToTheHostsHandlerOnceInAnyOrder)
{
    const struct
    {
        const char* order;
        std::vector<Step> steps;
        const char* outside; // the transcript's end from the fault outside every guard
        int end;
    } cases[] = {
        { "A, B, then A prepared", { installA, installB, reinstateA }, "first handler\n", 42 },
        { "B, A, then B prepared", { installB, installA, reinstateB }, "first handler\n", 42 },
        { "A, B, each prepared in turn",
          { installA, installB, reinstateA, reinstateB, reinstateA, reinstateB },
          "first handler\n",
          42 },
        { "A, then B only at its first guarded call", { installA, reinstateA }, "first handler\n", 42 },
        { "a later host handler, then A prepared",
          { installA, installB, hostInstallsLater, reinstateA },
          "later handler\n",
          43 },
        { "a later host handler that chains, then B prepared",
          { installA, installB, hostInstallsLaterThatChains, reinstateB },
          "later handler\nfirst handler\n",
          42 },
        { "a host handler that chains between A and B, then A prepared",
          { installA, hostInstallsLaterThatChains, installB, reinstateA, reinstateB },
          "later handler\nfirst handler\n",
          42 },
    };

    for (const auto& entry : cases)
    {
        const Outcome outcome = playOutForked (entry.steps);
        EXPECT_EQ (outcome.transcript, std::string (everyGuardedFaultCaught) + entry.outside) << entry.order;
        EXPECT_EQ (outcome.end, entry.end) << entry.order << " (128 + " << SIGALRM << " is the alarm)";
    }
}
} // namespace

#endif
