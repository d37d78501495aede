// Guarded calls into a real mini-plugin built with clang++-14: every kind of fault, each in
// a child process, must leave the process running with status 9 and a report of the
// agreed shape that names the faulting function, printed at once on the message thread and
// by the next status call for a call on the audio thread; the calls that do not fault must
// not print a report.
#include "ChildRun.h"
#include "engine/hosts/GuardedCall.h"
#include "platform/fixtures/FaultingLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// Every line here names a status code, a thread and the guarded call: qualifying them all
// would bury the calls the cases are about.
using namespace Engine;
using Export = FaultingLibrary::Export;

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// "0x<hex offset>: <function>(...) in <module file>"
struct FrameLine
{
    bool valid = false;
    std::string offset, function, moduleFile;
};

FrameLine parseFrameLine (const std::string& line)
{
    FrameLine frame;
    const auto colon = line.find (": ");
    const auto in = line.find ("(...) in ");
    if (line.rfind ("0x", 0) != 0 || colon == std::string::npos || in == std::string::npos || in < colon)
        return frame;

    frame.offset = line.substr (2, colon - 2);
    frame.function = line.substr (colon + 2, in - colon - 2);
    frame.moduleFile = line.substr (in + 9);
    frame.valid = ! frame.offset.empty() && frame.offset.find_first_not_of ("0123456789ABCDEF") == std::string::npos;
    return frame;
}

class GuardedCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE (faults.buildAndOpen (failure)) << failure;

        status.setName ("faults");
        status.loaded = true;
        status.library = faults.library.getNativeHandle();
    }

    Export find (const char* name) const { return faults.find (name); }

    // The function the fixture's debug information places at an offset: the independent
    // check that the report's offsets are relative to the faulting module.
    std::string functionAt (const std::string& offset) const
    {
        const auto answer = TestSupport::runTool ({ "addr2line", "-f", "-C", "-e", fixture.string(), "0x" + offset });
        const auto lines = linesOf (answer.output);
        return lines.empty() ? "" : lines.front();
    }

    FaultingLibrary faults;
    const std::filesystem::path& fixture = faults.file;
    PluginStatus status;
};

//==============================================================================
struct FaultCase
{
    const char* exportName;
    const char* code;        // as the report prints it
    const char* description; // a pattern for the description line
    const char* function;    // the function the frame line must name
};

std::ostream& operator<< (std::ostream& out, const FaultCase& fault) { return out << fault.exportName; }

class FaultMatrixTest : public GuardedCallTest, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P (FaultMatrixTest, TheProcessSurvivesWithStatusCrashedAndAReportNamingTheFaultingFunction)
{
    const FaultCase& expected = GetParam();
    const Export faulting = find (expected.exportName);
    const Export healthy = find ("succeed");
    ASSERT_NE (faulting, nullptr);

    // In the child: on a thread of its own (each thread has its own guard stack), fault
    // twice, reporting at once, then call a healthy export, which must work as if nothing
    // had happened.
    const auto child = runInChild ([&] {
        int failure = 0;
        std::thread audio ([&] {
            for (int round = 0; round < 2; ++round)
            {
                status.code = statusOk;
                if (guardedCall (status, CallThread::message, faulting, "MyEffect::process", nullptr, 7)
                        != statusCrashed
                    || status.code != statusCrashed)
                    failure = 10 + round;
            }

            status.code = statusOk;
            if (guardedCall (status, CallThread::message, healthy, "MyEffect::process", nullptr, 0) != statusOk
                || status.code != statusOk)
                failure = 20;
        });
        audio.join();
        return failure;
    });

    ASSERT_TRUE (child.exited) << "ended by signal " << child.signal << ":\n" << child.output;
    ASSERT_EQ (child.exitCode, 0) << child.output;

    const auto lines = linesOf (child.output);
    ASSERT_EQ (lines.size(), 8u) << child.output;

    EXPECT_EQ (lines[0], std::string ("Exception ") + expected.code + ":");
    EXPECT_THAT (lines[1], ::testing::MatchesRegex (expected.description));

    const FrameLine frame = parseFrameLine (lines[2]);
    ASSERT_TRUE (frame.valid) << lines[2];
    EXPECT_EQ (frame.function, expected.function);
    EXPECT_EQ (frame.moduleFile, fixture.string());
    EXPECT_THAT (functionAt (frame.offset), ::testing::StartsWith (expected.function));

    EXPECT_THAT (lines[3],
                 ::testing::MatchesRegex ("Crash in MyEffect::process\\(\\) function \\(faults\\): Error [0-9]+"));

    // The second fault on the same thread reports the same way.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (lines[4 + i], lines[i]);
}

TEST_P (FaultMatrixTest, OnTheAudioThreadTheSameReportWaitsForTheNextStatusCallAndLaterFaultsAreCounted)
{
    const FaultCase& expected = GetParam();
    const Export faulting = find (expected.exportName);
    ASSERT_NE (faulting, nullptr);

    // The markers show which step printed what.
    const auto mark = [] (const char* text) {
        std::fputs (text, stdout);
        std::fflush (stdout);
    };

    const auto child = runInChild ([&] {
        int failure = 0;
        std::thread audio ([&] {
            for (int round = 0; round < 2; ++round)
                if (guardedCall (status, CallThread::audio, faulting, "MyEffect::process", nullptr, 7) != statusCrashed
                    || status.code != statusCrashed)
                    failure = 10 + round;
        });
        audio.join();

        mark ("status call\n");
        CrashReport::printPending (status);
        mark ("status call again\n");
        CrashReport::printPending (status);
        // On a thread like the first, so that a stack overflows at the same instruction.
        mark ("at once\n");
        std::thread again (
            [&] { guardedCall (status, CallThread::message, faulting, "MyEffect::process", nullptr, 7); });
        again.join();
        return failure;
    });

    ASSERT_TRUE (child.exited) << "ended by signal " << child.signal << ":\n" << child.output;
    ASSERT_EQ (child.exitCode, 0) << child.output;

    const auto lines = linesOf (child.output);
    ASSERT_EQ (lines.size(), 12u) << child.output;
    EXPECT_EQ (lines[0], "status call") << "the audio thread printed nothing";
    EXPECT_EQ (lines[1], std::string ("Exception ") + expected.code + ":");
    EXPECT_THAT (lines[4],
                 ::testing::MatchesRegex ("Crash in MyEffect::process\\(\\) function \\(faults\\): Error [0-9]+"));
    EXPECT_EQ (lines[5], "1 later failure of faults not reported.");
    EXPECT_EQ (lines[6], "status call again") << "the report is printed once";
    EXPECT_EQ (lines[7], "at once");

    // The waiting report reads as the one printed at once.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (lines[1 + i], lines[8 + i]);
    EXPECT_EQ (parseFrameLine (lines[3]).function, expected.function);
}

TEST_F (GuardedCallTest, AnAccessViolationGivesTheFaultingInstructionRelativeToItsModule)
{
    const Export faulting = find ("readNull");
    const auto child = runInChild ([&] {
        return guardedCall (status, CallThread::message, faulting, "MyEffect::process", nullptr, 0) == statusCrashed
            ? 0
            : 1;
    });
    ASSERT_EQ (child.exitCode, 0) << child.output;

    const auto lines = linesOf (child.output);
    ASSERT_GE (lines.size(), 3u) << child.output;
    const std::string offsetPrefix = "Access Violation: The instruction at module offset 0x";
    ASSERT_EQ (lines[1].rfind (offsetPrefix, 0), 0u) << lines[1];
    const std::string offset = lines[1].substr (offsetPrefix.size(),
                                                lines[1].find (' ', offsetPrefix.size()) - offsetPrefix.size());
    EXPECT_EQ (parseFrameLine (lines[2]).offset, offset);
}

const FaultCase faultCases[] = {
    { "readNull", "0xc0000005",
      "Access Violation: The instruction at module offset 0x[0-9A-F]+ referenced memory at 0x0, which could not be "
      "read\\.",
      "Faults::readThroughNull" },
    { "divideByZero", "0xc0000094", "Integer division by zero\\.", "Faults::divide" },
    { "illegalInstruction", "0xc000001d", "Illegal instruction: the processor cannot run this instruction\\.",
      "Faults::runIllegalInstruction" },
    { "breakpoint", "0x80000003", "Breakpoint: a breakpoint instruction was reached\\.", "Faults::hitBreakpoint" },
    { "overflowStack", "0xc00000fd", "Stack overflow: the thread ran out of stack space\\.", "Faults::recurse" },
    // The throw site is unwound before the guard sees the exception: the frame is the export.
    { "throwException", "0xe06d7363", "No error information available\\.", "throwException" },
};

INSTANTIATE_TEST_SUITE_P (EveryFault, FaultMatrixTest, ::testing::ValuesIn (faultCases),
                          [] (const auto& info) { return std::string (info.param.exportName); });

//==============================================================================
TEST_F (GuardedCallTest, AFaultWhileADebuggerIsAttachedPrintsOnlyTheCrashLine)
{
    const Export faulting = find ("readNull");
    const auto child = runInChild (
        [&] {
        const int result = guardedCall (status, CallThread::message, faulting, "MyEffect::process", nullptr, 0);
        return result == statusCrashed && status.code == statusCrashed ? 0 : 1;
        },
        true);

    if (! child.started)
        GTEST_SKIP() << "this system does not let a test trace its child process";

    ASSERT_TRUE (child.exited) << "ended by signal " << child.signal << ":\n" << child.output;
    EXPECT_EQ (child.exitCode, 0);
    EXPECT_THAT (child.output,
                 ::testing::MatchesRegex ("Crash in MyEffect::process\\(\\) function \\(faults\\): Error [0-9]+\n"));
}

struct QuietCase
{
    const char* what;
    CallThread thread;
    bool loaded;
    const char* exportName; // null: the library lacks the export
    int value;
    int result;
    const char* printed;      // a pattern for everything the call printed
    const char* printedLater; // and for what the next status call printed
};

TEST_F (GuardedCallTest, CallsThatDoNotFaultSetTheirStatusAndPrintNoReport)
{
    constexpr auto message = CallThread::message;
    constexpr auto audio = CallThread::audio;
    const char* const missing = "Could not find MyEffect::onPreset function \\(faults\\):\n -?[0-9]+";

    const QuietCase cases[] = {
        { "nothing loaded", message, false, "succeed", 0, statusNotFound, "", "" },
        { "export missing", message, true, nullptr, 0, statusExportMissing, missing, "" },
        { "export missing, on the audio thread", audio, true, nullptr, 0, statusExportMissing, "", missing },
        { "export answers failure", message, true, "returnValue", 1, statusCrashed, "", "" },
        { "export answers failure, on the audio thread", audio, true, "returnValue", 1, statusCrashed, "", "" },
        { "export succeeds", message, true, "succeed", 0, statusOk, "", "" },
        { "export succeeds, on the audio thread", audio, true, "succeed", 0, statusOk, "", "" },
    };

    for (const auto& quiet : cases)
    {
        SCOPED_TRACE (quiet.what);
        PluginStatus local;
        local.setName ("faults");
        local.loaded = quiet.loaded;
        local.library = quiet.loaded ? faults.library.getNativeHandle() : nullptr;

        const Export function = quiet.exportName != nullptr ? find (quiet.exportName) : nullptr;
        ::testing::internal::CaptureStdout();
        const int result = guardedCall (local, quiet.thread, function, "MyEffect::onPreset", nullptr, quiet.value);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        CrashReport::printPending (local);
        const std::string printedLater = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ (result, quiet.result);
        EXPECT_EQ (local.code, quiet.result == statusNotFound ? statusOk : quiet.result);
        EXPECT_THAT (printed, ::testing::MatchesRegex (quiet.printed));
        EXPECT_THAT (printedLater, ::testing::MatchesRegex (quiet.printedLater));
    }
}
} // namespace
