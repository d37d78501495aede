// Runs a piece of a test in a forked child process, so that what it does to the process
// (faults, signal handlers, exits) cannot harm the test program, and collects what it
// printed.
#pragma once

#include <functional>
#include <string>

struct ChildResult
{
    bool started = false; // false when the child could not be started or traced
    bool exited = false;  // it returned or called exit
    int exitCode = -1;    // when exited
    int signal = 0;       // the signal that ended it, when it did not exit
    std::string output;   // its standard output and standard error, interleaved
};

/** Runs body in a forked child whose standard output and error go to a pipe; the child
    exits with body's result, or is ended by SIGALRM after 60 seconds. With traced, this
    process attaches to the child as its debugger would (ptrace) before body runs and
    passes every signal on; started is false when the system does not allow that. */
ChildResult runInChild (const std::function<int()>& body, bool traced = false);
