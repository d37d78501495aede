#include "platform/ChildProcess.h"

#include "platform/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Platform
{
namespace
{
// Without a pidfd (an old kernel) the end of the child cannot be polled, so waits look
// again at this interval instead.
constexpr int fallbackPollMs = 10;

void closeDescriptor (int& fd)
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

// Status of a child that has ended, as getExitCode() reports it.
uint32_t exitCodeFrom (const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return (uint32_t) info.si_status;

    return 128u + (uint32_t) info.si_status;
}

// Called through syscall(): Debian 12's <sys/pidfd.h> lacks the C linkage for C++.
int openPidFd (pid_t pid) { return (int) ::syscall (SYS_pidfd_open, pid, 0u); }

bool signalPidFd (int pidFd, int signal) { return ::syscall (SYS_pidfd_send_signal, pidFd, signal, nullptr, 0u) == 0; }

bool pidFdProcessExists (int pidFd) { return signalPidFd (pidFd, 0); }

int64_t monotonicMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (int64_t) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Children let go of while still running. They are collected without a thread of their own
// (which could outlive this module's code once the host unloads the plug-in): every later
// start and end of a child process looks whether they have ended.
struct AbandonedChildren
{
    std::mutex mutex;
    std::vector<pid_t> pids;

    void add (pid_t pid)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        pids.push_back (pid);
    }

    void collectEnded()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        pids.erase (std::remove_if (
                        pids.begin(), pids.end(),
                        [] (pid_t pid) {
            const auto result = ::waitpid (pid, nullptr, WNOHANG);
            return result == pid || (result < 0 && errno == ECHILD);
                        }),
                    pids.end());
    }
};

AbandonedChildren& abandonedChildren()
{
    static AbandonedChildren children;
    return children;
}

// Everything posix_spawn needs, released in one place whatever happens.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup()
    {
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);
    }

    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }
};
} // namespace

struct ChildProcess::ActiveProcess
{
    pid_t pid = 0;
    int pidFd = -1;    // readable once the child has ended; -1 when the kernel gave none
    int outputFd = -1; // read end, non-blocking
    int inputFd = -1;  // write end, -1 unless wantStdIn
    bool outputEnded = false;
    mutable bool ended = false;
    mutable uint32_t exitCode = stillActiveExitCode;

    ~ActiveProcess()
    {
        closeDescriptor (outputFd);
        closeDescriptor (inputFd);

        // Collect the zombie of an ended child. A running one is left to run and collected
        // by a later child process's start or end once it has ended.
        if (pid > 0 && hasEnded() && exitCode != unknownExitCode)
            ::waitpid (pid, nullptr, WNOHANG);
        else if (pid > 0 && ! hasEnded())
            abandonedChildren().add (pid);

        abandonedChildren().collectEnded();

        closeDescriptor (pidFd);
    }

    // Looks without collecting the status, so that the process id stays reserved.
    bool hasEnded() const
    {
        if (ended)
            return true;

        siginfo_t info {};
        int result;
        do
            result = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);
        while (result < 0 && errno == EINTR);

        if (result < 0)
        {
            // Not our child any more: reaped elsewhere, so its status is gone.
            ended = true;
            exitCode = unknownExitCode;
            return true;
        }

        if (info.si_pid == 0)
            return false;

        ended = true;
        exitCode = exitCodeFrom (info);
        return true;
    }

    enum class ReadResult
    {
        data,
        nothingWaiting,
        outputEnded,
        failed
    };

    ReadResult readWaiting (char* destination, int maximumBytes, int& bytesRead)
    {
        bytesRead = 0;
        if (outputEnded)
            return ReadResult::outputEnded;

        ssize_t n;
        do
            n = ::read (outputFd, destination, (size_t) maximumBytes);
        while (n < 0 && errno == EINTR);

        if (n > 0)
        {
            bytesRead = (int) n;
            return ReadResult::data;
        }

        if (n == 0)
        {
            outputEnded = true;
            return ReadResult::outputEnded;
        }

        return errno == EAGAIN ? ReadResult::nothingWaiting : ReadResult::failed;
    }

    // Sleeps until output arrives, the output ends or the child ends. Returns early on a
    // signal; callers look again in any case.
    void waitForOutputOrEnd() const
    {
        int timeoutMs = -1;
        pollfd fds[2];
        nfds_t count = 0;

        if (! outputEnded)
            fds[count++] = { outputFd, POLLIN, 0 };

        if (pidFd >= 0)
            fds[count++] = { pidFd, POLLIN, 0 };
        else
            timeoutMs = fallbackPollMs;

        ::poll (fds, count, timeoutMs);
    }
};

ChildProcess::ChildProcess() = default;
ChildProcess::~ChildProcess() = default;

bool ChildProcess::start (const std::string& commandLine, int streamFlags, const std::string& workingFolder)
{
    return startArguments (splitCommandLine (commandLine), streamFlags, workingFolder);
}

bool ChildProcess::startArguments (const std::vector<std::string>& arguments, int streamFlags,
                                   const std::string& workingFolder)
{
    activeProcess.reset();
    abandonedChildren().collectEnded();

    if (arguments.empty() || (streamFlags & startSuspended) != 0)
        return false;

    auto process = std::make_unique<ActiveProcess>();
    int outputPipe[2] = { -1, -1 };
    int inputPipe[2] = { -1, -1 };

    if (::pipe2 (outputPipe, O_CLOEXEC) != 0)
        return false;

    process->outputFd = outputPipe[0];
    ::fcntl (process->outputFd, F_SETFL, ::fcntl (process->outputFd, F_GETFL) | O_NONBLOCK);

    // Without an input pipe the child still starts, reading from /dev/null.
    if ((streamFlags & wantStdIn) != 0 && ::pipe2 (inputPipe, O_CLOEXEC) == 0)
        process->inputFd = inputPipe[1];

    SpawnSetup setup;
    auto& actions = setup.actions;

    if (inputPipe[0] >= 0)
        posix_spawn_file_actions_adddup2 (&actions, inputPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    if ((streamFlags & wantStdOut) != 0)
        posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    if ((streamFlags & wantStdErr) != 0)
        posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The host's own descriptors (audio devices, sockets, lock files) stay out of the tool
    // even where the host forgot close-on-exec.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    // Only the child changes folder: the host's current folder is shared by all its threads.
    if (! workingFolder.empty())
        posix_spawn_file_actions_addchdir_np (&actions, workingFolder.c_str());

    // Its own process group, so that kill() reaches the tools it starts; and default signal
    // handling, whatever the host ignores or blocks (an ignored SIGCHLD would break shells).
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    const short groupFlag = (streamFlags & inCallersGroup) != 0 ? 0 : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags (&setup.attributes, (short) (groupFlag | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setpgroup (&setup.attributes, 0);
    posix_spawnattr_setsigmask (&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault (&setup.attributes, &allSignals);

    std::vector<char*> argv;
    argv.reserve (arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    const int spawnError = ::posix_spawnp (&process->pid, argv[0], &actions, &setup.attributes, argv.data(), environ);

    // The child holds its own copies now; keeping ours would hide the end of its output.
    ::close (outputPipe[1]);
    if (inputPipe[0] >= 0)
        ::close (inputPipe[0]);

    if (spawnError != 0)
    {
        process->pid = 0;
        return false;
    }

    process->pidFd = openPidFd (process->pid);
    activeProcess = std::move (process);
    return true;
}

bool ChildProcess::isRunning() const { return activeProcess != nullptr && ! activeProcess->hasEnded(); }

int ChildProcess::readProcessOutput (void* destination, int maximumBytes, bool nonBlocking)
{
    if (activeProcess == nullptr)
        return 0;

    auto& process = *activeProcess;
    auto* out = static_cast<char*> (destination);
    int total = 0;
    bool lastLook = false; // the child has ended: take what it left, then stop

    while (maximumBytes > 0)
    {
        int bytesRead = 0;
        const auto result = process.readWaiting (out, maximumBytes, bytesRead);

        if (result == ActiveProcess::ReadResult::data)
        {
            out += bytesRead;
            maximumBytes -= bytesRead;
            total += bytesRead;
            continue;
        }

        if (result == ActiveProcess::ReadResult::failed)
            break;

        if (nonBlocking)
        {
            if (total > 0 || result == ActiveProcess::ReadResult::outputEnded)
                break;

            return -1;
        }

        if (lastLook)
            break;

        if (process.hasEnded())
        {
            lastLook = true;
            continue;
        }

        process.waitForOutputOrEnd();
    }

    return total;
}

int ChildProcess::getBytesAvailable() const
{
    if (activeProcess == nullptr || activeProcess->outputEnded)
        return 0;

    int waiting = 0;
    if (::ioctl (activeProcess->outputFd, FIONREAD, &waiting) != 0)
        return 0;

    return waiting;
}

int ChildProcess::writeToStdin (const void* data, int numBytes)
{
    if (activeProcess == nullptr || activeProcess->inputFd < 0 || numBytes <= 0)
        return 0;

    // A child that has closed its input would raise SIGPIPE, which ends the host. Block it
    // on this thread for the writes, and swallow the one our write raised.
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    ::pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending (&pending);
    const bool wasPending = sigismember (&pending, SIGPIPE) == 1;

    const auto* in = static_cast<const char*> (data);
    int written = 0;
    bool brokenPipe = false;

    while (written < numBytes)
    {
        const auto n = ::write (activeProcess->inputFd, in + written, (size_t) (numBytes - written));

        if (n > 0)
        {
            written += (int) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        brokenPipe = n < 0 && errno == EPIPE;
        break;
    }

    if (brokenPipe && ! wasPending)
    {
        const timespec noWait {};
        while (::sigtimedwait (&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR)
        {}
    }

    ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    return written;
}

std::string ChildProcess::readAllProcessOutput()
{
    std::string bytes;
    char chunk[65536];

    while (activeProcess != nullptr)
    {
        const int n = readProcessOutput (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;

        bytes.append (chunk, (size_t) n);
    }

    return bytes;
}

bool ChildProcess::waitForProcessToFinish (int timeoutMs)
{
    if (activeProcess == nullptr)
        return true;

    const auto& process = *activeProcess;
    const auto deadline = monotonicMs() + timeoutMs;

    for (;;)
    {
        if (process.hasEnded())
            return true;

        int remaining = -1;
        if (timeoutMs >= 0)
        {
            const auto left = deadline - monotonicMs();
            if (left <= 0)
                return false;

            remaining = (int) left;
        }

        pollfd end { process.pidFd, POLLIN, 0 };
        if (process.pidFd >= 0)
            ::poll (&end, 1, remaining);
        else
            ::poll (nullptr, 0, remaining < 0 ? fallbackPollMs : std::min (remaining, fallbackPollMs));
    }
}

uint32_t ChildProcess::getExitCode() const
{
    if (activeProcess == nullptr)
        return 0;

    return activeProcess->hasEnded() ? activeProcess->exitCode : stillActiveExitCode;
}

uint32_t ChildProcess::getProcessId() const { return activeProcess != nullptr ? (uint32_t) activeProcess->pid : 0; }

bool ChildProcess::kill()
{
    if (activeProcess == nullptr)
        return true;

    const auto& process = *activeProcess;

    // Until the object lets go of it, the child is running or a zombie, so its id (which is
    // also its group's id) cannot name anyone else. A child reaped elsewhere no longer
    // holds it: then only the pidfd is safe to signal.
    const bool stillOurs = process.pidFd >= 0 ? pidFdProcessExists (process.pidFd) : ::kill (process.pid, 0) == 0;
    if (! stillOurs)
        return true;

    // The group has no pidfd; while the child is unreaped its id is the group's and cannot be
    // reused. The child itself is signalled through the pidfd, which names it for certain.
    const bool groupKilled = ::kill (-process.pid, SIGKILL) == 0 || errno == ESRCH;
    const bool childKilled = process.pidFd >= 0 ? signalPidFd (process.pidFd, SIGKILL) || errno == ESRCH
                                                : ::kill (process.pid, SIGKILL) == 0 || errno == ESRCH;
    if (! groupKilled || ! childKilled)
        return false;

    // Wait for the end without collecting the status, so getExitCode() can still read it.
    // The pidfd also sees the end of a child that someone else reaps.
    if (process.pidFd >= 0)
    {
        pollfd end { process.pidFd, POLLIN, 0 };
        while (::poll (&end, 1, -1) < 0 && errno == EINTR)
        {}
        return true;
    }

    siginfo_t info {};
    while (::waitid (P_PID, (id_t) process.pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
    {}
    return true;
}
} // namespace Platform
