/*
 * Runs a function in a forked child whose standard output and error share one pipe, optionally
 * under ptrace, and reports how the child ended. The child blocks on a second "go" pipe until the
 * parent has finished attaching, so body never starts before tracing is in place when tracing was
 * asked for. After that the parent either continues every stop until the child ends and then reads
 * its output, or reads the output to end of file and then waits. readAll, traceUntilEnd and
 * waitForEnd each retry a call interrupted by a signal.
 */
#include "ChildRun.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Reads until end of file; a read interrupted by a signal is retried, and any other error returns
// what was read so far.
std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got > 0)
            text.append (buffer, (std::size_t) got);
        else if (got == 0 || errno != EINTR)
            return text;
    }
}

// Keeps the child running as a debugger would: every stop is continued, with the signal
// that caused it delivered.
int traceUntilEnd (pid_t child)
{
    for (;;)
    {
        int status = 0;
        if (::waitpid (child, &status, 0) < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }

        if (! WIFSTOPPED (status))
            return status;

        // A ptrace event stop under PTRACE_SEIZE has extra bits above bit 16 of the status and is
        // continued with no signal; a signal-delivery stop passes its signal on, so the child gets
        // it just as it would untraced.
        const bool isEventStop = (status >> 16) != 0;
        ::ptrace (PTRACE_CONT, child, nullptr, isEventStop ? 0 : WSTOPSIG (status));
    }
}

int waitForEnd (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}
} // namespace

ChildResult runInChild (const std::function<int()>& body, bool traced)
{
    ChildResult result;

    int output[2], go[2];
    if (::pipe2 (output, O_CLOEXEC) != 0)
        return result;
    if (::pipe2 (go, O_CLOEXEC) != 0)
    {
        ::close (output[0]);
        ::close (output[1]);
        return result;
    }

    // Buffered text is flushed before forking so that it is not written a second time by the
    // child's own flush.
    std::fflush (stdout);
    std::fflush (stderr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2 (output[1], STDOUT_FILENO);
        ::dup2 (output[1], STDERR_FILENO);
        ::close (go[1]);
        ::alarm (60);

        char ready = 0;
        // If the parent closed the go pipe without writing, because attaching failed or the write
        // failed, the child exits with 125 and body never runs.
        if (::read (go[0], &ready, 1) != 1)
            ::_exit (125);

        const int code = body();
        std::fflush (stdout);
        std::fflush (stderr);
        ::_exit (code);
    }

    ::close (output[1]);
    ::close (go[0]);

    if (child < 0)
    {
        ::close (output[0]);
        ::close (go[1]);
        return result;
    }

    // Untraced runs count as started without attaching; traced runs count as started only if
    // PTRACE_SEIZE succeeds, and only then is the go byte sent.
    result.started = ! traced || ::ptrace (PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    if (result.started)
    {
        const char ready = 1;
        [[maybe_unused]] const auto written = ::write (go[1], &ready, 1);
    }
    ::close (go[1]);

    // A traced child stops at every signal and needs us to continue it; its output is
    // small enough for the pipe, so it is read once the child has ended.
    int status = 0;
    if (traced && result.started)
    {
        status = traceUntilEnd (child);
        result.output = readAll (output[0]);
    }
    else
    {
        result.output = readAll (output[0]);
        status = waitForEnd (child);
    }
    ::close (output[0]);

    // A failed wait leaves status at -1, which gives exited false, exitCode -1 and signal 0.
    result.exited = status >= 0 && WIFEXITED (status);
    result.exitCode = result.exited ? WEXITSTATUS (status) : -1;
    result.signal = status >= 0 && WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return result;
}
