/*
 * Starts a private Xvfb server as a child process and learns its display number through a pipe:
 * the server gets the pipe's write end as descriptor 3 and writes the number there. The
 * constructor reads that number one byte at a time and forms the name, so a server reporting "3"
 * becomes ":3". stop(), also run by the destructor, terminates the server and reaps it.
 * runSelfOnOwnDisplay keeps such a display alive while this test program runs again on it as a
 * child.
 */
#include "support/OwnDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport
{
namespace
{
constexpr auto ownDisplayVariable = "VEMRA_TEST_OWN_DISPLAY";

// The descriptor the server writes its display number to.
constexpr int displayDescriptor = 3;
// A loaded machine may take a while to start a server.
constexpr int startMilliseconds = 30000;
} // namespace

OwnDisplay::OwnDisplay (const std::string& screen)
{
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe2 failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // dup2 clears close-on-exec on the copy, so only this end reaches the server.
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], displayDescriptor);
    // Standard input and output go to /dev/null, but standard error is inherited.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> arguments = { "Xvfb",      "-displayfd", std::to_string (displayDescriptor),
                                           "-screen",   "0",          screen,
                                           "-nolisten", "tcp" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const int spawnError = ::posix_spawnp (&server, "Xvfb", &actions, nullptr, argv.data(), environ);
    // With the parent's write end closed, a server that dies before writing makes read return 0,
    // which ends the loop below without waiting out the poll.
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    if (spawnError != 0)
    {
        ::close (pipeEnds[0]);
        server = -1;
        throw std::runtime_error ("cannot start Xvfb");
    }

    // The server writes the number once it listens, then a newline.
    std::string number;
    // The loop ends on a newline, end of file, a failed read, a poll error other than EINTR, or 30
    // seconds without data.
    for (;;)
    {
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        const int polled = ::poll (&ready, 1, startMilliseconds);
        if (polled < 0 && errno == EINTR)
            continue;
        char c = 0;
        if (polled <= 0 || ::read (pipeEnds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close (pipeEnds[0]);

    if (number.empty())
    {
        // A throwing constructor gets no destructor call, so the server is stopped here.
        stop();
        throw std::runtime_error ("Xvfb reported no display number");
    }
    displayName = ":" + number;
}

OwnDisplay::~OwnDisplay() { stop(); }

void OwnDisplay::stop()
{
    // server is -1 after a failed start or an earlier stop, so a second call does nothing.
    if (server <= 0)
        return;

    ::kill (server, SIGTERM);
    int status = 0;
    while (::waitpid (server, &status, 0) < 0 && errno == EINTR)
    {}
    server = -1;
}

ToolResult runSelfOnOwnDisplay (const std::string& gtestFilter, const std::vector<std::string>& variables,
                                const std::string& screen)
{
    OwnDisplay display (screen);
    auto withMark = variables;
    // The mark lets the child's isOnOwnDisplay() return true.
    withMark.push_back (std::string (ownDisplayVariable) + "=1");
    return runSelfOnDisplay (display.name(), gtestFilter, withMark);
}

bool isOnOwnDisplay() { return std::getenv (ownDisplayVariable) != nullptr; }

ToolResult runSelfOnDisplay (const std::string& displayName, const std::string& gtestFilter,
                             const std::vector<std::string>& variables)
{
    std::vector<std::string> arguments = { "/usr/bin/env", "DISPLAY=" + displayName };
    arguments.insert (arguments.end(), variables.begin(), variables.end());
    // env adds DISPLAY and the variables to the inherited environment, then runs this same
    // executable.
    arguments.push_back (std::filesystem::read_symlink ("/proc/self/exe").string());
    arguments.push_back ("--gtest_filter=" + gtestFilter);
    return runTool (arguments);
}
} // namespace TestSupport
