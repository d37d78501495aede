/*
 * Starts a program as a child process with posix_spawn and keeps its process id, so that a test
 * can poll for its exit within a time limit or kill and reap it at any point. The constructor
 * builds the child's environment from the caller's variables followed by the inherited ones,
 * leaving out GoogleTest's sharding entries. self() reruns the current executable with a
 * --gtest_filter argument. A child id of -1 means never started, moved from or already reaped, and
 * waitFor and kill (which the destructor calls) return at once in that case.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace SdkTests
{
ChildProcess::ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& variables)
{
    // Without GoogleTest's sharding variables: a child copy of a program run as one shard
    // of several would run only its share of the tests it is asked for by name (often none).
    std::vector<std::string> environment (variables);
    // The caller's variables come first in the new environment, followed by every inherited entry
    // except the three sharding ones.
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view variable (*entry);
        // rfind with position 0 only matches at the start, so this is a prefix test:
        // "GTEST_SHARD_INDEX=2" is dropped but "MY_GTEST_SHARD_INDEX=2" is kept.
        if (variable.rfind ("GTEST_TOTAL_SHARDS=", 0) != 0 && variable.rfind ("GTEST_SHARD_INDEX=", 0) != 0
            && variable.rfind ("GTEST_SHARD_STATUS_FILE=", 0) != 0)
            environment.emplace_back (variable);
    }

    // These arrays point into the strings of arguments and environment, which must stay alive
    // until posix_spawn returns. The const_cast is needed because posix_spawn takes char* const
    // arrays.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    // posix_spawn needs both arrays to end with a null pointer.
    argv.push_back (nullptr);
    for (const auto& variable : environment)
        envp.push_back (const_cast<char*> (variable.c_str()));
    envp.push_back (nullptr);

    // posix_spawn does no PATH search, so argv[0] must be a usable path. With no file actions or
    // attributes, the child inherits the test's standard streams.
    if (::posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error ("could not start " + arguments.at (0));
}

ChildProcess ChildProcess::self (const std::string& gtestFilter, const std::vector<std::string>& variables)
{
    char path[4096] {};
    // readlink writes no terminator, so the string is built from the returned length.
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
        throw std::runtime_error ("could not find the test program");
    return ChildProcess ({ std::string (path, static_cast<std::size_t> (length)), "--gtest_filter=" + gtestFilter },
                         variables);
}

// The moved-from object is set to -1 so that its destructor does not kill the child this object
// now owns.
ChildProcess::ChildProcess (ChildProcess&& other) noexcept : child (other.child) { other.child = -1; }

ChildProcess::~ChildProcess() { kill(); }

int ChildProcess::waitFor (std::chrono::milliseconds ceiling)
{
    if (child < 0)
        return -1;

    // steady_clock keeps changes to the wall clock from stretching or cutting the wait.
    const auto end = std::chrono::steady_clock::now() + ceiling;
    for (;;)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and returns its id once it has
        // ended.
        if (::waitpid (child, &status, WNOHANG) == child)
        {
            // A reaped id may be reused by the system, so it is forgotten before any later kill.
            child = -1;
            // For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        // On timeout the child keeps running and is still owned, so the caller can wait again or
        // kill it. A ceiling of zero checks once.
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

void ChildProcess::kill()
{
    if (child < 0)
        return;
    ::kill (child, SIGKILL);
    // The blocking waitpid reaps the killed child so that it does not stay a zombie.
    int status = 0;
    ::waitpid (child, &status, 0);
    child = -1;
}
} // namespace SdkTests
