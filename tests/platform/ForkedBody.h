// Runs a piece of a test in a forked copy of the test process, for tests whose subject is
// what crosses a process boundary (shared memory, events between processes).
#pragma once

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace PlatformTests
{
/** Starts body in a child process, which exits with body's result without running this
    process's exit handlers, or is ended by SIGALRM after 30 seconds; returns its id, or -1
    when fork failed. */
inline pid_t startForked (const std::function<int()>& body)
{
    std::fflush (nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;

    ::alarm (30);
    ::_exit (body());
}

/** Waits for the child (its alarm bounds the wait); returns its exit code, or 128 + the
    signal that ended it, or -1 when it cannot be waited for. */
inline int waitForForked (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace PlatformTests
