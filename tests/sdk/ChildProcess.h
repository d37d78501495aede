// A program started as a child of the test, with variables added to its environment, that
// the test can wait for with a ceiling or end with SIGKILL at a moment of its choosing.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace SdkTests
{
class ChildProcess
{
public:
    /** Starts arguments[0] with the arguments; its standard output and error go to the
        test's. */
    ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& variables = {});

    /** This test program again, running the tests that gtestFilter chooses. */
    static ChildProcess self (const std::string& gtestFilter, const std::vector<std::string>& variables);

    /** Kills the child if it still runs, and reaps it. */
    ~ChildProcess();

    ChildProcess (ChildProcess&& other) noexcept;
    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t pid() const { return child; }

    /** The exit code, or 128 + the signal; -1 when it still runs after the ceiling. */
    int waitFor (std::chrono::milliseconds ceiling);

    /** Sends SIGKILL and reaps the child. */
    void kill();

private:
    pid_t child = -1;
};
} // namespace SdkTests
