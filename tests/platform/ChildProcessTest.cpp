// Child processes started for real: /bin/sh, cat and a small test program.
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using Platform::ChildProcess;
namespace fs = std::filesystem;

// Every kill(2) of this test program is noted before it is made, so a test can tell whom the
// child-process layer signalled by process id (an id can name another process once its
// child is reaped elsewhere; a pidfd cannot).
namespace KillLog
{
// Only the first capacity calls are recorded; count keeps rising past it, and since() clamps to
// capacity so it never reads beyond the array.
constexpr int capacity = 256;
std::atomic<int> count { 0 };
std::array<std::atomic<pid_t>, capacity> targets;

// Returns the ids noted from index first up to the last recorded call; a test reads count before
// an action and passes it here to see only the signals that action sent.
std::vector<pid_t> since (int first)
{
    std::vector<pid_t> noted;
    for (int i = first; i < std::min (count.load(), capacity); ++i)
        noted.push_back (targets[(size_t) i].load());
    return noted;
}
} // namespace KillLog

// Defining kill here with C linkage means the program's own calls to kill, including those made by
// the child-process layer, come to this function.
extern "C" int kill (pid_t pid, int signal) noexcept
{
    // fetch_add hands each caller its own index, so concurrent callers never write the same slot.
    const auto index = KillLog::count.fetch_add (1);
    if (index < KillLog::capacity)
        KillLog::targets[(size_t) index] = pid;

    // The raw system call is used because calling ::kill here would recurse into this same
    // function.
    return (int) ::syscall (SYS_kill, pid, signal);
}

namespace
{
// The path of a small helper program whose first argument picks what it does, such as interleave,
// flood, wait or exit.
const std::string testChild = VEMRA_TEST_CHILD_PROGRAM;

constexpr int both = ChildProcess::wantStdOut | ChildProcess::wantStdErr;

using TestSupport::eventually;

// Gone, or a zombie waiting for a parent that does not collect it (in a container the
// first process may never do so).
bool processIsGone (pid_t pid)
{
    // Signal 0 sends nothing and only checks the id; ESRCH means no such process, while any other
    // failure, such as EPERM, counts as still present.
    if (::kill (pid, 0) != 0)
        return errno == ESRCH;

    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    // The state letter follows the last ") ", because the name in parentheses may itself hold
    // blanks or parentheses: in "123 (a) b) Z 1" it finds the one before Z. An unreadable file
    // gives empty text and so false.
    const auto afterName = text.rfind (") ");
    return afterName != std::string::npos && text.compare (afterName + 2, 1, "Z") == 0;
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

// Copies the test program to a new folder, for names that need quoting.
fs::path copyTestChild (const fs::path& folder, const std::string& name)
{
    fs::create_directory (folder);
    const auto program = folder / name;
    fs::copy_file (testChild, program);
    // owner_all replaces the copied mode, so this user can run the copy whatever the source's
    // permissions were.
    fs::permissions (program, fs::perms::owner_all);
    return program;
}

std::string readFile (const fs::path& file)
{
    std::ifstream in (file);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}
} // namespace

// Both flags give the strict order out1, err1, out2, err2, so the two streams share one pipe; with
// only stdin wanted, nothing is captured and the read returns empty.
TEST (ChildProcess, StreamFlagsChooseWhichStreamsReachTheOutputPipe)
{
    const struct
    {
        int flags;
        const char* expected;
    } cases[] = {
        { ChildProcess::wantStdOut, "out1\nout2\n" },
        { ChildProcess::wantStdErr, "err1\nerr2\n" },
        { both, "out1\nerr1\nout2\nerr2\n" },
        { ChildProcess::wantStdIn, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        ChildProcess child;
        ASSERT_TRUE (child.startArguments ({ testChild, "interleave" }, c.flags));
        EXPECT_EQ (child.readAllProcessOutput(), c.expected);
        EXPECT_FALSE (child.isRunning());
        EXPECT_EQ (child.getExitCode(), 0u);
    }
}

TEST (ChildProcess, MegabytesOnBothStreamsAreReadWithoutDeadlock)
{
    // Four megabytes per stream is far more than a pipe buffers, so a reader that drained only one
    // stream, or waited for the child before reading, would block for good.
    constexpr size_t perStream = 4 << 20;
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "flood", std::to_string (perStream) }, both));

    const auto output = child.readAllProcessOutput();

    EXPECT_EQ (output.size(), 2 * perStream);
    // The count of 'o' must equal one stream's size exactly, so both streams arrive in full and
    // neither is doubled.
    EXPECT_EQ ((size_t) std::count (output.begin(), output.end(), 'o'), perStream);
    EXPECT_FALSE (child.isRunning());
    EXPECT_EQ (child.getExitCode(), 0u);
}

TEST (ChildProcess, WrittenInputReachesTheChild)
{
    ChildProcess cat;
    ASSERT_TRUE (cat.start ("cat", ChildProcess::wantStdOut | ChildProcess::wantStdIn));

    // cat echoes the six bytes back, so a blocking read of exactly six returns once the line has
    // made the round trip.
    EXPECT_EQ (cat.writeToStdin ("hello\n", 6), 6);
    char echoed[6] {};
    EXPECT_EQ (cat.readProcessOutput (echoed, 6), 6);
    EXPECT_EQ (std::string (echoed, 6), "hello\n");
    EXPECT_TRUE (cat.kill());
}

TEST (ChildProcess, AMegabyteOfInputIsWrittenInFull)
{
    constexpr int size = 1 << 20;
    ChildProcess counter;
    ASSERT_TRUE (counter.startArguments ({ "/bin/sh", "-c", "head -c " + std::to_string (size) + " | wc -c" },
                                         ChildProcess::wantStdOut | ChildProcess::wantStdIn));

    const std::string input (size, 'x');
    // A megabyte is more than a pipe buffers, so writeToStdin must keep writing while the child
    // drains it and report the full count; head -c stops reading at size bytes and wc prints the
    // count.
    EXPECT_EQ (counter.writeToStdin (input.data(), size), size);
    EXPECT_EQ (std::stoi (counter.readAllProcessOutput()), size);
    EXPECT_EQ (counter.getExitCode(), 0u);
}

TEST (ChildProcess, WritingWithoutAnInputPipeWritesNothing)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "wait" }, both));
    // Without wantStdIn there is no input pipe, so the write reports 0 bytes.
    EXPECT_EQ (child.writeToStdin ("x", 1), 0);
    EXPECT_TRUE (child.kill());
}

TEST (ChildProcess, WritingToAChildThatHasEndedFailsWithoutASignal)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "exit", "0" }, both | ChildProcess::wantStdIn));
    ASSERT_TRUE (child.waitForProcessToFinish (-1));

    const std::string input (100000, 'x');
    // The child has ended, so the reading end of its input pipe is closed; the write must return 0
    // rather than raise SIGPIPE, whose default action would end the test program.
    EXPECT_EQ (child.writeToStdin (input.data(), (int) input.size()), 0);

    sigset_t pending;
    // A SIGPIPE that was blocked and left pending would not end the program, so the pending set is
    // checked as well.
    sigpending (&pending);
    EXPECT_FALSE (sigismember (&pending, SIGPIPE));
}

TEST (ChildProcess, ANonBlockingReadReturnsAtOnceWhenNothingIsWaiting)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "wait" }, both));

    char buffer[512];
    // With the child still running and nothing written, a non-blocking read returns -1; 0 is kept
    // for output that has ended.
    EXPECT_EQ (child.readProcessOutput (buffer, sizeof (buffer), true), -1);
    EXPECT_TRUE (child.isRunning());
    EXPECT_TRUE (child.kill());
}

TEST (ChildProcess, ANonBlockingReadReturnsWhatIsWaiting)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "print-and-wait", "0123456789" }, both));
    // Waits until all ten bytes sit in the pipe, so the single non-blocking read below gets them
    // together.
    ASSERT_TRUE (eventually ([&] { return child.getBytesAvailable() == 10; }));

    char buffer[512];
    ASSERT_EQ (child.readProcessOutput (buffer, sizeof (buffer), true), 10);
    EXPECT_EQ (std::string (buffer, 10), "0123456789");
    // The child keeps running after printing, so a second read finds nothing waiting and returns
    // -1, not 0.
    EXPECT_EQ (child.readProcessOutput (buffer, sizeof (buffer), true), -1);
    EXPECT_TRUE (child.kill());
}

TEST (ChildProcess, ABlockingReadOfASilentChildReturnsZeroOnceItEnds)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "exit", "0" }, both));

    char buffer[512];
    EXPECT_EQ (child.readProcessOutput (buffer, sizeof (buffer)), 0);
    EXPECT_FALSE (child.isRunning());
}

TEST (ChildProcess, TheWorkingFolderIsSetForTheChildOnly)
{
    TestSupport::TemporaryFolder temporary;
    const auto folder = temporary.path() / "work folder";
    fs::create_directory (folder);
    const auto parentFolder = fs::current_path();

    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "pwd" }, both, folder.string()));

    // The output must match the canonical path, with links in the temporary folder resolved, and
    // the blank in the folder's name shows it reaches the child unsplit.
    EXPECT_EQ (child.readAllProcessOutput(), fs::canonical (folder).string());
    // The parent's own working folder must be unchanged after the start.
    EXPECT_EQ (fs::current_path(), parentFolder);
}

TEST (ChildProcess, AMissingWorkingFolderFailsTheStart)
{
    TestSupport::TemporaryFolder temporary;
    ChildProcess child;
    // A working folder that does not exist makes the start fail instead of running the child in
    // the parent's folder.
    EXPECT_FALSE (child.startArguments ({ testChild, "pwd" }, both, (temporary.path() / "missing").string()));
    EXPECT_FALSE (child.isRunning());
}

TEST (ChildProcess, AProgramPathWithBlanksAndQuotesStartsFromArgumentsAndFromItsCommandLine)
{
    TestSupport::TemporaryFolder temporary;
    const auto program = copyTestChild (temporary.path() / "my \"quoted\" tools", "test child");

    // The empty last argument must reach the child as an argument of its own, which it prints as
    // an empty line.
    const std::vector<std::string> arguments { program.string(), "args", "one two", "say \"hi\"", "" };
    const std::string expected = "one two\nsay \"hi\"\n\n";

    ChildProcess fromArguments;
    ASSERT_TRUE (fromArguments.startArguments (arguments, both));
    EXPECT_EQ (fromArguments.readAllProcessOutput(), expected);

    // The joined line drops the empty last argument.
    ChildProcess fromLine;
    ASSERT_TRUE (fromLine.start (Platform::joinCommandLine (arguments), both));
    EXPECT_EQ (fromLine.readAllProcessOutput(), "one two\nsay \"hi\"\n");
}

TEST (ChildProcess, ACommandLineWithQuotedPathsStartsTheTool)
{
    TestSupport::TemporaryFolder temporary;
    const auto program = copyTestChild (temporary.path() / "Vemra Projects", "my tool");
    const auto folder = program.parent_path();

    ChildProcess child;
    // Both the program and the -I folder contain blanks, so start must honour the double quotes
    // when it splits the line.
    ASSERT_TRUE (child.start ("\"" + program.string() + "\" args -I \"" + folder.string() + "\"", both));
    EXPECT_EQ (child.readAllProcessOutput(), "-I\n" + folder.string() + "\n");
}

TEST (ChildProcess, KillEndsTheChildAndTheProcessesItStarted)
{
    TestSupport::TemporaryFolder temporary;
    const auto ready = temporary.path() / "ready";

    ChildProcess child;
    // The shell starts sleep in the background, writes its id to a temporary file and renames that
    // to ready, so ready appears only with its full contents; $0 and $1 are the two paths after
    // the script.
    ASSERT_TRUE (child.startArguments ({ "/bin/sh", "-c", "sleep 300 & echo $! > \"$0\"; mv \"$0\" \"$1\"; wait",
                                         (temporary.path() / "pid.tmp").string(), ready.string() },
                                       both));
    ASSERT_TRUE (eventually ([&] { return fs::exists (ready); }));
    const auto grandchild = (pid_t) std::stoi (readFile (ready));
    // The grandchild must be running before the kill, or the later check that it is gone would
    // prove nothing.
    ASSERT_FALSE (processIsGone (grandchild));

    const auto firstKill = KillLog::count.load();
    EXPECT_TRUE (child.kill());

    // The group is reached by its id; the child itself only through its pidfd.
    const auto signalled = KillLog::since (firstKill);
    // The bare child id is never passed to kill, since after reaping it could name another
    // process; the negative group id is passed exactly once.
    EXPECT_EQ (std::count (signalled.begin(), signalled.end(), (pid_t) child.getProcessId()), 0);
    EXPECT_EQ (std::count (signalled.begin(), signalled.end(), -(pid_t) child.getProcessId()), 1);

    EXPECT_FALSE (child.isRunning());
    // A child ended by a signal reports 128 plus the signal number, so SIGKILL, which is 9, gives
    // 137.
    EXPECT_EQ (child.getExitCode(), 128u + SIGKILL);
    EXPECT_TRUE (eventually ([&] { return processIsGone (grandchild); }));
}

// A normal exit reports its status unchanged up to 255, while a signal reports 128 plus its
// number, so SIGTERM gives 143 and never 0; kill -KILL $$ makes the shell signal itself.
TEST (ChildProcess, ExitCodesReportStatusesAndSignalsNeverAsSuccess)
{
    const struct
    {
        std::vector<std::string> arguments;
        uint32_t expected;
    } cases[] = {
        { { testChild, "exit", "0" }, 0 },
        { { testChild, "exit", "3" }, 3 },
        { { testChild, "exit", "255" }, 255 },
        { { testChild, "signal", std::to_string (SIGTERM) }, 128 + SIGTERM },
        { { "/bin/sh", "-c", "kill -KILL $$" }, 128 + SIGKILL },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (Platform::joinCommandLine (c.arguments));
        ChildProcess child;
        ASSERT_TRUE (child.startArguments (c.arguments, both));
        ASSERT_TRUE (child.waitForProcessToFinish (-1));
        EXPECT_EQ (child.getExitCode(), c.expected);
    }
}

TEST (ChildProcess, ARunningChildReportsTheStillActiveCodeAndTimesOutAWait)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "wait" }, both));

    // stillActiveExitCode is reported while the child runs, and the short wait returns false
    // instead of blocking.
    EXPECT_EQ (child.getExitCode(), ChildProcess::stillActiveExitCode);
    EXPECT_FALSE (child.waitForProcessToFinish (20));
    EXPECT_NE (child.getProcessId(), 0u);
    EXPECT_TRUE (child.kill());
    // After kill the child has already been collected, so a zero wait succeeds at once.
    EXPECT_TRUE (child.waitForProcessToFinish (0));
}

// With SIGCHLD ignored, ended children are reaped by the system, so their status can never be
// read; getExitCode must then give unknownExitCode and not 0.
TEST (ChildProcess, AStatusTakenBySomeoneElseCountsAsFailure)
{
    // A host that ignores SIGCHLD has its children collected by the system.
    struct IgnoreChildSignal
    {
        struct sigaction previous = {};
        IgnoreChildSignal()
        {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction (SIGCHLD, &ignore, &previous);
        }
        // Restores the earlier SIGCHLD action, so later tests collect their children normally.
        ~IgnoreChildSignal() { ::sigaction (SIGCHLD, &previous, nullptr); }
    } ignoreChildSignal;

    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "exit", "0" }, both));
    ASSERT_TRUE (child.waitForProcessToFinish (-1));

    EXPECT_FALSE (child.isRunning());
    EXPECT_EQ (child.getExitCode(), ChildProcess::unknownExitCode);
    EXPECT_TRUE (child.kill());
}

TEST (ChildProcess, AMissingProgramDoesNotStart)
{
    // An absolute path that does not exist, a name not found on the search path, and lines that
    // are empty or all blanks must each fail at start and leave every getter at its neutral value.
    for (const auto* commandLine : { "/no/such/program", "no-such-program-on-the-path x", "", "  " })
    {
        SCOPED_TRACE (commandLine);
        ChildProcess child;
        EXPECT_FALSE (child.start (commandLine, both));
        EXPECT_FALSE (child.isRunning());
        EXPECT_EQ (child.getExitCode(), 0u);
        EXPECT_EQ (child.getProcessId(), 0u);
        EXPECT_EQ (child.readAllProcessOutput(), "");
    }
}

// A ChildProcess that never started answers as if a child had ended cleanly: kill and a zero wait
// succeed, reads and writes move nothing, and the exit code is 0.
TEST (ChildProcess, WithoutAProcessEveryOperationAnswersNeutrally)
{
    ChildProcess child;
    char buffer[8];

    EXPECT_TRUE (child.kill());
    EXPECT_FALSE (child.isRunning());
    EXPECT_EQ (child.readProcessOutput (buffer, sizeof (buffer), true), 0);
    EXPECT_EQ (child.getBytesAvailable(), 0);
    EXPECT_EQ (child.writeToStdin ("x", 1), 0);
    EXPECT_TRUE (child.waitForProcessToFinish (0));
    EXPECT_EQ (child.getExitCode(), 0u);
}

TEST (ChildProcess, ASuspendedStartIsRefusedAndTheWindowFlagIsIgnored)
{
    ChildProcess child;
    // startSuspended makes the start fail instead of leaving a stopped child, while showWindow is
    // accepted and leaves the output unchanged.
    EXPECT_FALSE (child.startArguments ({ testChild, "exit", "0" }, both | ChildProcess::startSuspended));
    EXPECT_FALSE (child.isRunning());

    ASSERT_TRUE (child.startArguments ({ testChild, "interleave" }, both | ChildProcess::showWindow));
    EXPECT_EQ (child.readAllProcessOutput(), "out1\nerr1\nout2\nerr2\n");
}

TEST (ChildProcess, StartingAgainLetsGoOfThePreviousChildWithoutEndingIt)
{
    ChildProcess child;
    ASSERT_TRUE (child.startArguments ({ testChild, "wait" }, both));
    const auto first = (pid_t) child.getProcessId();

    ASSERT_TRUE (child.startArguments ({ testChild, "exit", "0" }, both));

    EXPECT_NE ((pid_t) child.getProcessId(), first);
    // Signal 0 only checks that the first child still exists, so starting again must not have
    // ended it.
    EXPECT_EQ (::kill (first, 0), 0);
    ::kill (first, SIGKILL);
    ::waitpid (first, nullptr, 0);
}

TEST (ChildProcess, AChildLetGoOfWhileRunningStartsNoThreadAndIsCollectedOnceItHasEnded)
{
    // A thread left behind would run this module's code after a host unloaded the plug-in.
    const auto threadsBefore = threadCount();
    pid_t pid = 0;
    {
        ChildProcess child;
        ASSERT_TRUE (child.startArguments ({ "/bin/sh", "-c", "sleep 0.2" }, both));
        pid = (pid_t) child.getProcessId();
    }
    // Destroying the object while the child still sleeps must leave no extra thread behind to wait
    // for it.
    EXPECT_EQ (threadCount(), threadsBefore);

    // Not even a zombie may remain once a later child process has come and gone: the
    // process id must be free again.
    EXPECT_TRUE (eventually ([&] {
        // Each try starts and waits for a later child; once the earlier one has been collected its
        // id no longer exists and kill reports ESRCH.
        ChildProcess later;
        later.startArguments ({ testChild, "exit", "0" }, both);
        later.waitForProcessToFinish (5000);
        return ::kill (pid, 0) != 0 && errno == ESRCH;
    }));
}

TEST (ChildProcessGroups, AChildHasItsOwnGroupUnlessItIsToStayInTheCallers)
{
    // The fifth field of /proc/<pid>/stat is the process group.
    const auto groupOfChild = [] (int flags) {
        ChildProcess child;
        // $$ is the shell's own id, the child itself, so cut prints the child's process group.
        EXPECT_TRUE (child.startArguments ({ "/bin/sh", "-c", "cut -d' ' -f5 /proc/$$/stat" }, flags));
        const auto group = std::stol (child.readAllProcessOutput());
        child.waitForProcessToFinish (-1);
        return std::pair { group, (long) child.getProcessId() };
    };

    const auto own = groupOfChild (ChildProcess::wantStdOut);
    // Without inCallersGroup the child leads a new group whose id equals its process id.
    EXPECT_EQ (own.first, own.second);

    const auto callers = groupOfChild (ChildProcess::wantStdOut | ChildProcess::inCallersGroup);
    // With inCallersGroup the child shares this test program's group.
    EXPECT_EQ (callers.first, (long) ::getpgrp());
}
