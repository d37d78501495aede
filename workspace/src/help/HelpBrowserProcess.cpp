#include "help/HelpBrowserProcess.h"

#include "platform/AnonymousFile.h"
#include "platform/GroupSpawnAttributes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" const char vemra_help_browser_start[];
extern "C" const char vemra_help_browser_end[];
extern char** environ;

namespace Code
{
namespace
{
// The program as an executable anonymous file, written once per process and kept.
int programDescriptor (std::string& error)
{
    static std::mutex lock;
    static int descriptor = -1;
    static std::string failure;

    const std::scoped_lock guard (lock);
    if (descriptor >= 0)
        return descriptor;

    Platform::AnonymousFile made;
    if (auto created = made.create ("vemra-help-browser"); ! created)
    {
        error = created.error();
        return -1;
    }

    const auto size = (std::size_t) (vemra_help_browser_end - vemra_help_browser_start);
    if (auto written = made.writeProgram (vemra_help_browser_start, size); ! written)
    {
        error = "the help browser: " + written.error();
        return -1;
    }

    descriptor = made.release();
    return descriptor;
}

// The environment of the program: ours, with GTK held to X11, where the help view embeds it.
std::vector<std::string> programEnvironment()
{
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp (*entry, "GDK_BACKEND=", 12) != 0)
            variables.emplace_back (*entry);
    variables.emplace_back ("GDK_BACKEND=x11");
    return variables;
}

void closeDescriptor (int& descriptor)
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
}
} // namespace

HelpBrowserProcess::~HelpBrowserProcess() { stop(); }

bool HelpBrowserProcess::start (const std::string& dataFolder, std::string& error)
{
    stop();

    const int program = programDescriptor (error);
    if (program < 0)
        return false;

    int toChild[2], fromChild[2];
    if (::pipe2 (toChild, O_CLOEXEC) != 0)
    {
        error = std::string ("cannot make a pipe: ") + std::strerror (errno);
        return false;
    }
    if (::pipe2 (fromChild, O_CLOEXEC) != 0)
    {
        error = std::string ("cannot make a pipe: ") + std::strerror (errno);
        ::close (toChild[0]);
        ::close (toChild[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // A group of its own, the signals' default dispositions and none blocked: the host's
    // handlers and masks are not the browser's.
    const Platform::GroupSpawnAttributes attributes;

    const std::string path = "/proc/self/fd/" + std::to_string (program);
    std::string name = "vemra-help-browser", folder = dataFolder;
    char* arguments[] = { name.data(), folder.data(), nullptr };
    auto variables = programEnvironment();
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back (variable.data());
    environment.push_back (nullptr);

    const int failure = ::posix_spawn (&child, path.c_str(), &actions, attributes.get(), arguments, environment.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);

    if (failure != 0)
    {
        child = -1;
        ::close (toChild[1]);
        ::close (fromChild[0]);
        error = std::string ("cannot start the help browser: ") + std::strerror (failure);
        return false;
    }

    input = toChild[1];
    output = fromChild[0];
    ::fcntl (input, F_SETFL, O_NONBLOCK);
    ::fcntl (output, F_SETFL, O_NONBLOCK);
    partial.clear();
    return true;
}

bool HelpBrowserProcess::isRunning()
{
    if (child <= 0)
        return false;

    int status = 0;
    const pid_t ended = ::waitpid (child, &status, WNOHANG);
    if (ended == 0)
        return true;

    // Ended (or collected by a host that reaps every child): its group goes with it.
    ::kill (-child, SIGKILL);
    child = -1;
    closeDescriptor (input);
    closeDescriptor (output);
    return false;
}

void HelpBrowserProcess::send (const std::string& line)
{
    // One command is one line: a line break inside would add commands of its own.
    if (input < 0 || line.find_first_of ("\r\n") != std::string::npos)
        return;

    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto written = ::write (input, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A full pipe means a browser that stopped reading; a closed one, an ended one.
            stop();
            return;
        }
        done += (std::size_t) written;
    }
}

std::vector<std::string> HelpBrowserProcess::readLines()
{
    std::vector<std::string> lines;
    if (output < 0)
        return lines;

    char buffer[4096];
    for (;;)
    {
        const auto count = ::read (output, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        partial.append (buffer, (std::size_t) count);
    }

    for (auto end = partial.find ('\n'); end != std::string::npos; end = partial.find ('\n'))
    {
        lines.push_back (partial.substr (0, end));
        partial.erase (0, end + 1);
    }
    if (partial.size() > 65536)
        partial.clear();
    return lines;
}

void HelpBrowserProcess::stop()
{
    closeDescriptor (input);
    closeDescriptor (output);
    if (child <= 0)
        return;

    // Asked first, so WebKit's processes end with it; killed when it does not within 1 s.
    ::kill (-child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    int status = 0;
    for (;;)
    {
        const pid_t ended = ::waitpid (child, &status, WNOHANG);
        if (ended != 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::kill (-child, SIGKILL);
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {}
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // What is left of its group (WebKit's helpers) goes too.
    ::kill (-child, SIGKILL);
    child = -1;
}
} // namespace Code
