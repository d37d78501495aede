// Forked children for tests that need a process boundary.
#include "ForkedChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ToolTests
{
ForkedChild::ForkedChild (const Body& body)
{
    // report carries the child's output to the parent, and resumePipe carries one byte from the
    // parent to release waitForParent; O_CLOEXEC keeps both from leaking into a program the body
    // may exec.
    int report[2], resumePipe[2];
    if (::pipe2 (report, O_CLOEXEC) != 0 || ::pipe2 (resumePipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe2 failed");

    // Anything buffered now would otherwise be written twice, once by each process.
    std::fflush (nullptr);
    child = ::fork();

    if (child < 0)
        throw std::runtime_error ("fork failed");

    if (child == 0)
    {
        ::close (report[0]);
        ::close (resumePipe[1]);
        const auto waitForParent = [&resumePipe] {
            char byte = 0;
            // Returns when resume() writes a byte or when the parent's write end closes (read
            // gives 0), and retries only when a signal interrupts the read.
            while (::read (resumePipe[0], &byte, 1) < 0 && errno == EINTR)
            {}
        };

        try
        {
            body (report[1], waitForParent);
        }
        catch (...)
        {
            // _Exit skips exit handlers and stdio flushing, so the child never runs the test's
            // teardown; code 2 marks a body that raised.
            std::_Exit (2);
        }

        std::_Exit (0);
    }

    ::close (report[1]);
    ::close (resumePipe[0]);
    reportRead = report[0];
    resumeWrite = resumePipe[1];
}

ForkedChild::~ForkedChild()
{
    // child is -1 after kill() or wait(), so a child that was already reaped is not killed again.
    if (child > 0)
        kill();

    ::close (reportRead);
    ::close (resumeWrite);
}

bool ForkedChild::readMore (int timeoutMilliseconds)
{
    pollfd descriptor { reportRead, POLLIN, 0 };
    const auto ready = ::poll (&descriptor, 1, timeoutMilliseconds);
    if (ready <= 0)
        return false;

    char buffer[4096];
    const auto n = ::read (reportRead, buffer, sizeof (buffer));
    // A read of 0 means every write end has closed, as happens when the child has ended.
    if (n <= 0)
        return false;

    pending.append (buffer, (size_t) n);
    return true;
}

std::optional<std::string> ForkedChild::readLine (int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    for (;;)
    {
        // Bytes before the first line feed stay in pending; a partial line is kept for the next
        // call.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end + 1);
            pending.erase (0, end + 1);
            return line;
        }

        // The time left is taken again on each pass, so several reads share one deadline: with
        // 1000 ms given and 400 ms spent, the next poll gets 600.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || ! readMore ((int) left))
            return std::nullopt;
    }
}

bool ForkedChild::reportEnds (int timeoutMilliseconds)
{
    // Unread bytes mean the report has not ended.
    if (! pending.empty())
        return false;

    pollfd descriptor { reportRead, POLLIN, 0 };
    if (::poll (&descriptor, 1, timeoutMilliseconds) <= 0)
        return false;

    char byte = 0;
    // 0 means end of file; a byte read here means more output came.
    return ::read (reportRead, &byte, 1) == 0;
}

void ForkedChild::resume()
{
    const char byte = 1;
    while (::write (resumeWrite, &byte, 1) < 0 && errno == EINTR)
    {}
}

int ForkedChild::kill()
{
    ::kill (child, SIGKILL);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {}
    child = -1;
    return status;
}

int ForkedChild::wait()
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {}
    child = -1;
    // A child killed by SIGKILL (signal 9) gives 137.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace ToolTests
