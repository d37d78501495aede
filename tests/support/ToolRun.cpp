/*
 * Starts a program with posix_spawnp and sends its standard output and standard error into one
 * pipe. It reads that pipe until every writer has closed it, then reaps the child and turns its
 * wait status into an exit code. The child gets this process's environment, less GoogleTest's
 * sharding variables.
 */
#include "support/ToolRun.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{
namespace
{
/** This process's environment without GoogleTest's sharding variables. A test program run
    as one shard of several passes them to every child; a child copy of the program asked
    for its tests by name must run them whole, not its own share of them. */
std::vector<char*> environmentWithoutShards()
{
    // The kept entries point into environ's own strings and are not copied, so the list is only
    // good until the environment changes.
    std::vector<char*> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view variable (*entry);
        if (variable.rfind ("GTEST_TOTAL_SHARDS=", 0) != 0 && variable.rfind ("GTEST_SHARD_INDEX=", 0) != 0
            && variable.rfind ("GTEST_SHARD_STATUS_FILE=", 0) != 0)
            variables.push_back (*entry);
    }
    // posix_spawnp needs a null entry to end the environment.
    variables.push_back (nullptr);
    return variables;
}
} // namespace

ToolResult runTool (const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    if (arguments.empty())
        throw std::invalid_argument ("runTool needs a program");

    int pipeEnds[2];
    // O_CLOEXEC keeps these descriptors out of any program this process starts; the dup2 copies
    // onto 1 and 2 do not carry the flag, so the child keeps those two.
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe2 failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 2);
    // With an empty folder the child starts in this process's current folder.
    if (! workingFolder.empty())
        posix_spawn_file_actions_addchdir_np (&actions, workingFolder.c_str());

    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    auto environment = environmentWithoutShards();
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);

    ToolResult result;
    if (spawnError != 0)
    {
        ::close (pipeEnds[0]);
        // A program that could not be started gets 127 and a message instead of an exception, so
        // callers handle it like any other failed run.
        result.exitCode = 127;
        result.output = "cannot start " + arguments[0];
        return result;
    }

    // The parent's write end was closed right after the spawn, so read returns 0 only once the
    // child, and anything it started that holds its output, has closed the pipe. EINTR is retried;
    // any other error ends the loop.
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (pipeEnds[0], buffer, sizeof (buffer));
        if (n > 0)
            result.output.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close (pipeEnds[0]);

    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {}

    // A normal exit gives its status; a child killed by signal 9 gives 137.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return result;
}
} // namespace TestSupport
