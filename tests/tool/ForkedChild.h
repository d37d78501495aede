// A forked copy of the test process that runs one piece of tool code, so tests can watch
// its output through a real pipe and stop it at a chosen moment, as a crash or a kill would.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ToolTests
{
class ForkedChild
{
public:
    /** Runs the body in a child process. The body gets the write end of the report pipe and
        a function that blocks until the parent calls resume(). The child ends with exit
        code 0 after the body, 2 when the body raises, without running the parent's exit
        handlers or flushing its buffers. */
    using Body = std::function<void (int reportDescriptor, const std::function<void()>& waitForParent)>;
    explicit ForkedChild (const Body& body);

    /** Kills the child if it still runs, and reaps it. */
    ~ForkedChild();

    ForkedChild (const ForkedChild&) = delete;
    ForkedChild& operator= (const ForkedChild&) = delete;

    /** The next line the child reported, with its line feed; nothing when the pipe ended or
        no whole line came within the time. */
    std::optional<std::string> readLine (int timeoutMilliseconds);

    /** True when the report pipe ends within the time with no further bytes. */
    bool reportEnds (int timeoutMilliseconds);

    /** Lets a child that waits for the parent go on. */
    void resume();

    /** Sends SIGKILL and waits; returns the wait status. */
    int kill();

    /** Waits for the child to end; returns the exit code, or 128 + the signal number. */
    int wait();

private:
    pid_t child = -1;
    int reportRead = -1, resumeWrite = -1;
    std::string pending;

    bool readMore (int timeoutMilliseconds);
};
} // namespace ToolTests
