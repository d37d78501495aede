// The crash guard against real faults: a mini-plugin built with clang++-14 faults in every
// way a processor reports, inside and outside guarded calls.
#include "platform/CrashGuard.h"
#include "platform/Symboliser.h"
#include "platform/fixtures/FaultingLibrary.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

namespace
{
using Export = FaultingLibrary::Export;

class CrashGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE (faults.buildAndOpen (failure)) << failure;
        fixture = faults.file;
    }

    Export find (const char* name) const { return faults.find (name); }

    bool callGuarded (const char* name, int value, Platform::Fault& fault) const
    {
        const Export function = find (name);
        int result = -1;
        const bool returned = Platform::CrashGuard::call ([&] { result = function (nullptr, value); }, fault);
        return returned && result == 0;
    }

    FaultingLibrary faults;
    std::filesystem::path fixture;
};

struct FaultCase
{
    const char* exportName;
    std::uint32_t code;
    int signal;
    const char* function; // where the fault is reported; empty for an exception
};

const FaultCase faultCases[] = {
    { "readNull", Platform::ExceptionCode::accessViolation, SIGSEGV, "Faults::readThroughNull" },
    { "divideByZero", Platform::ExceptionCode::integerDivideByZero, SIGFPE, "Faults::divide" },
    { "illegalInstruction", Platform::ExceptionCode::illegalInstruction, SIGILL, "Faults::runIllegalInstruction" },
    { "breakpoint", Platform::ExceptionCode::breakpoint, SIGTRAP, "Faults::hitBreakpoint" },
    { "overflowStack", Platform::ExceptionCode::stackOverflow, SIGSEGV, "Faults::recurse" },
    { "throwException", Platform::ExceptionCode::cppException, 0, "" },
};

TEST_F (CrashGuardTest, EveryKindOfFaultComesBackAsARecordAndTheThreadCarriesOnAfterIt)
{
    // On a thread of its own, like a host's audio thread; every fault twice in a row, so a
    // handler that left the thread unable to take the next fault would show.
    std::thread audio ([&] {
        for (const auto& expected : faultCases)
        {
            for (int round = 0; round < 2; ++round)
            {
                SCOPED_TRACE (std::string (expected.exportName) + " round " + std::to_string (round));

                Platform::Fault fault;
                ASSERT_FALSE (callGuarded (expected.exportName, 7, fault));
                EXPECT_EQ (fault.code, expected.code);
                EXPECT_EQ (fault.signal, expected.signal);

                if (expected.signal == 0)
                    continue;

                const auto where = Platform::Symboliser::describe (fault.instruction);
                EXPECT_EQ (where.function, expected.function);
                EXPECT_EQ (where.moduleFile, fixture.string());
            }

            Platform::Fault none;
            EXPECT_TRUE (callGuarded ("succeed", 0, none));
        }
    });
    audio.join();
}

TEST_F (CrashGuardTest, AnAccessViolationSaysWhatWasTouchedAndHow)
{
    Platform::Fault fault;
    ASSERT_FALSE (callGuarded ("readNull", 0, fault));

    EXPECT_EQ (fault.code, Platform::ExceptionCode::accessViolation);
    EXPECT_EQ (fault.accessed, 0u);
    EXPECT_EQ (fault.access, Platform::Fault::accessRead);
}

TEST_F (CrashGuardTest, AFaultLeavesTheFloatingPointControlAsItWasBeforeTheCall)
{
    // The kernel hands a signal handler the default control state; the guarded thread must
    // get its own back (flush-to-zero, denormals-are-zero, rounding).
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | _MM_FLUSH_ZERO_ON | 0x0040u);
    std::fesetround (FE_DOWNWARD);
    const unsigned int before = _mm_getcsr();

    Platform::Fault fault;
    EXPECT_FALSE (callGuarded ("divideByZero", 1, fault));
    const unsigned int after = _mm_getcsr();
    const int rounding = std::fegetround();

    _mm_setcsr (saved);
    EXPECT_EQ (after, before);
    EXPECT_EQ (rounding, FE_DOWNWARD);
}

TEST_F (CrashGuardTest, AThreadThatHasItsOwnAlternateStackKeepsIt)
{
    std::thread worker ([&] {
        std::vector<char> ownStack (128 * 1024);
        stack_t own {};
        own.ss_sp = ownStack.data();
        own.ss_size = ownStack.size();
        ASSERT_EQ (::sigaltstack (&own, nullptr), 0);

        Platform::Fault fault;
        EXPECT_FALSE (callGuarded ("overflowStack", 1, fault));
        EXPECT_EQ (fault.code, Platform::ExceptionCode::stackOverflow);

        stack_t current {};
        ::sigaltstack (nullptr, &current);
        EXPECT_EQ (current.ss_sp, ownStack.data());

        stack_t disabled {};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack (&disabled, nullptr);
    });
    worker.join();
}

//==============================================================================
// Outside a guard nothing changes: the handler that was there before, or the default
// action, still gets the fault.
using TestSupport::builtWithAddressSanitizer;
using TestSupport::builtWithThreadSanitizer;

void previousHandler (int signalNumber, siginfo_t*, void*)
{
    const char text[] = "earlier handler got the signal\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, sizeof (text) - 1);
    ::_exit (signalNumber == SIGSEGV ? 42 : 43);
}

TEST_F (CrashGuardTest, AFaultOutsideAnyGuardReachesTheHandlerInstalledBeforeOurs)
{
    // A fresh process, so the earlier handler really is installed before ours.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            struct sigaction earlier = {};
            earlier.sa_sigaction = previousHandler;
            earlier.sa_flags = SA_SIGINFO;
            ::sigaction (SIGSEGV, &earlier, nullptr);

            Platform::CrashGuard::install();
            Platform::Fault fault;
            if (! callGuarded ("readNull", 0, fault))
                std::fputs ("guarded fault caught\n", stderr);

            find ("readNull") (nullptr, 0);
        },
        ::testing::ExitedWithCode (42), "guarded fault caught\nearlier handler got the signal");
}

struct sigaction replacedOurs = {};

// A host's handler installed after ours, which passes what it does not handle to the
// handler it found (ours).
void laterHandlerThatChains (int signalNumber, siginfo_t* info, void* context)
{
    const char text[] = "later handler got the signal\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, sizeof (text) - 1);
    replacedOurs.sa_sigaction (signalNumber, info, context);
}

TEST_F (CrashGuardTest, AHandlerInstalledAfterOursIsPutBehindOurGuardsWhenTheyAreReinstated)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            Platform::CrashGuard::install();
            std::fputs (Platform::CrashGuard::reinstateIfReplaced() ? "replaced\n" : "in place\n", stderr);

            struct sigaction later = {};
            later.sa_sigaction = previousHandler;
            later.sa_flags = SA_SIGINFO;
            ::sigaction (SIGSEGV, &later, nullptr);

            if (Platform::CrashGuard::reinstateIfReplaced())
                std::fputs ("reinstated\n", stderr);

            Platform::Fault fault;
            if (! callGuarded ("readNull", 0, fault))
                std::fputs ("guarded fault caught\n", stderr);

            find ("readNull") (nullptr, 0);
        },
        ::testing::ExitedWithCode (42), "in place\nreinstated\nguarded fault caught\nearlier handler got the signal");
}

TEST_F (CrashGuardTest, ALaterHandlerThatPassesFaultsBackToOursHasThemGoOnToTheEarlierOneOnceInsteadOfLooping)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto playOut = [this] (bool earlierHandler) {
        if (earlierHandler)
        {
            struct sigaction earlier = {};
            earlier.sa_sigaction = previousHandler;
            earlier.sa_flags = SA_SIGINFO;
            ::sigaction (SIGSEGV, &earlier, nullptr);
        }
        Platform::CrashGuard::install();

        struct sigaction later = {};
        later.sa_sigaction = laterHandlerThatChains;
        later.sa_flags = SA_SIGINFO;
        ::sigaction (SIGSEGV, &later, &replacedOurs);
        Platform::CrashGuard::reinstateIfReplaced();

        find ("readNull") (nullptr, 0);
    };

    EXPECT_EXIT (playOut (true), ::testing::ExitedWithCode (42),
                 "later handler got the signal\nearlier handler got the signal");

    // Without an earlier handler, the one before ours is the default action (or, under a
    // sanitizer, its own handler).
    if (builtWithAddressSanitizer || builtWithThreadSanitizer)
        EXPECT_DEATH (playOut (false), "later handler got the signal(.|\n)*Sanitizer: SEGV");
    else
        EXPECT_EXIT (playOut (false), ::testing::KilledBySignal (SIGSEGV), "later handler got the signal");
}

struct UnguardedCase
{
    const char* exportName;
    int signal;
    bool sanitizerHandlesIt; // the address sanitizer installs its own handler for these
};

TEST_F (CrashGuardTest, AFaultOutsideAnyGuardEndsTheProcessAsItWouldWithoutUs)
{
    const UnguardedCase cases[] = {
        { "readNull", SIGSEGV, true },
        { "divideByZero", SIGFPE, true },
        { "breakpoint", SIGTRAP, false },
    };

    for (const auto& unguarded : cases)
    {
        SCOPED_TRACE (unguarded.exportName);
        const Export function = find (unguarded.exportName);

        // Guard something first, so our handler is in place when the fault comes.
        Platform::Fault fault;
        callGuarded ("succeed", 0, fault);

        // The thread sanitizer handles these signals as the address sanitizer does.
        if ((builtWithAddressSanitizer || builtWithThreadSanitizer) && unguarded.sanitizerHandlesIt)
            EXPECT_DEATH (function (nullptr, 0), "Sanitizer");
        else
            EXPECT_EXIT (function (nullptr, 0), ::testing::KilledBySignal (unguarded.signal), "");
    }
}
} // namespace
