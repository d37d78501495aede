// Runs a tool (compiler driver, debugger, build tool) as a child process and talks to it
// through pipes: its output and errors on one pipe, optionally a pipe to its input.
//
// The child gets its own process group, so kill() reaches whatever it started too. An
// ended child stays a zombie until the object lets go of it, which keeps its process id
// (and group id) from being reused while this object may still signal them.
//
// One thread at a time uses an object, with one exception: kill() may be called from
// another thread while the owner reads or polls; it changes no member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class ChildProcess
{
public:
    enum StreamFlags
    {
        wantStdOut = 1,      // the child's standard output goes to the output pipe
        wantStdErr = 2,      // the child's standard error goes to the same pipe
        wantStdIn = 4,       // a second pipe feeds the child's standard input
        showWindow = 8,      // accepted and ignored: a child never opens a window of its own here
        startSuspended = 16, // refused: start() returns false (nothing here could resume it)
        inCallersGroup = 32  // the child stays in the caller's process group (a console tool's
                             // compilers), so ending the caller's group ends it too
    };

    /** What getExitCode() answers while the child still runs. */
    static constexpr uint32_t stillActiveExitCode = 259;

    /** What getExitCode() answers when the child has ended but its status could not be
        collected (someone else reaped it, e.g. a host that ignores SIGCHLD). Never 0. */
    static constexpr uint32_t unknownExitCode = 0xffffffffu;

    ChildProcess();
    /** Lets go of a child that is still running without ending it; no thread waits for it
        (one could outlive the module's code). Once it has ended, the next start or end of any
        child process collects it, so it leaves no lasting zombie. */
    virtual ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** Splits the command line with splitCommandLine() and starts it (see startArguments).
        An empty line starts nothing and returns false. */
    bool start (const std::string& commandLine, int streamFlags = wantStdOut | wantStdErr,
                const std::string& workingFolder = {});

    /** Starts arguments[0] (a path, or a name looked up on PATH) with the arguments, in the
        given working folder (empty: the current one) and the parent's environment. Streams
        not asked for are connected to /dev/null. A process this object held before is let
        go (not ended) whatever the outcome. Returns false, leaving no process, when the
        program, the folder or a pipe cannot be had or startSuspended is asked for. */
    bool startArguments (const std::vector<std::string>& arguments, int streamFlags = wantStdOut | wantStdErr,
                         const std::string& workingFolder = {});

    /** True while a started child has not ended. */
    bool isRunning() const;

    /** Reads up to maximumBytes of output into destination. Blocking: waits (without
        using the processor) until maximumBytes have arrived or the child has ended and
        nothing more is waiting. Non-blocking: returns what is waiting, or -1 at once when
        nothing is. Returns 0 without a process, or when the output has ended (every writer
        closed it) and nothing is waiting. */
    int readProcessOutput (void* destination, int maximumBytes, bool nonBlocking = false);

    /** The number of output bytes waiting to be read; 0 without a process. */
    int getBytesAvailable() const;

    /** Writes all bytes to the child's input (blocking while the pipe is full) and returns
        how many were written; stops at the first failure, e.g. 0 when the child was started
        without wantStdIn or has closed its input. Never raises SIGPIPE. */
    int writeToStdin (const void* data, int numBytes);

    /** Reads until the child has ended and no output is waiting, and returns the bytes as
        written (callers that show them convert them to text, UTF-16 with a byte-order mark
        included). Empty without a process. */
    std::string readAllProcessOutput();

    /** True once there is no process or it has ended; false when timeoutMs passes first. A
        negative time-out waits without limit. */
    bool waitForProcessToFinish (int timeoutMs);

    /** The child's exit status (0 to 255); 128 + the signal number when a signal ended it;
        unknownExitCode when the status was lost; stillActiveExitCode while it runs; 0
        without a process. */
    uint32_t getExitCode() const;

    /** The child's process id, or 0 without a process. */
    uint32_t getProcessId() const;

    /** Ends the child and everything in its process group with SIGKILL and waits until the
        child has ended, so its exit code afterwards reads 128 + 9 (never 0). Returns true
        without a process, when the child had ended already, or when the kill succeeded. */
    bool kill();

private:
    struct ActiveProcess;
    std::unique_ptr<ActiveProcess> activeProcess;
};
} // namespace Platform
