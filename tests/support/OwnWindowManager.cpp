#include "support/OwnWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace TestSupport
{
namespace
{
// A loaded machine may take a while to start a program.
constexpr auto startTime = std::chrono::seconds (30);

struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};

Window windowProperty (Display* d, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty (d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &remaining, &data)
            == Success
        && data != nullptr && type == XA_WINDOW && format == 32 && items == 1)
        found = (Window) * reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return found;
}

// The EWMH sign of a running window manager: the root names a check window that names
// itself, so a stale property left by a manager that died is not taken for a live one.
bool isManaged (Display* d, Atom check)
{
    const Window named = windowProperty (d, DefaultRootWindow (d), check);
    if (named == None)
        return false;

    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const bool alive = windowProperty (d, named, check) == named;
    XSync (d, False);
    XSetErrorHandler (previous);
    return alive;
}
} // namespace

OwnWindowManager::OwnWindowManager (const std::string& displayName)
{
    std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (displayName.c_str()));
    if (display == nullptr)
        throw std::runtime_error ("cannot open display " + displayName + " for the window manager");
    auto* d = display.get();
    const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    // Selected before the manager starts, so the change that says it is ready is never missed.
    XSelectInput (d, DefaultRootWindow (d), PropertyChangeMask);
    XSync (d, False);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    // This process's environment, with the display and a home of the manager's own.
    const auto folder = home.path().string();
    std::vector<std::string> variables = { "DISPLAY=" + displayName, "HOME=" + folder,
                                           "XDG_CONFIG_HOME=" + folder + "/config",
                                           "XDG_CACHE_HOME=" + folder + "/cache", "XDG_DATA_HOME=" + folder + "/data" };
    for (char** inherited = environ; *inherited != nullptr; ++inherited)
    {
        const std::string variable (*inherited);
        const auto name = variable.substr (0, variable.find ('=') + 1);
        if (name != "DISPLAY=" && name != "HOME=" && name.rfind ("XDG_", 0) != 0)
            variables.push_back (variable);
    }
    // No session manager: the test's desktop has none.
    std::vector<std::string> arguments = { "openbox", "--sm-disable" };
    std::vector<char*> environment, argv;
    for (auto& variable : variables)
        environment.push_back (variable.data());
    environment.push_back (nullptr);
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const int spawnError = ::posix_spawnp (&manager, "openbox", &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    if (spawnError != 0)
    {
        manager = -1;
        throw std::runtime_error ("cannot start openbox (scripts/setup installs it)");
    }

    const auto deadline = std::chrono::steady_clock::now() + startTime;
    while (! isManaged (d, check))
    {
        int status = 0;
        if (::waitpid (manager, &status, WNOHANG) == manager)
        {
            manager = -1;
            throw std::runtime_error ("openbox ended before it managed display " + displayName);
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline
                                                                                 - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            stop();
            throw std::runtime_error ("openbox did not manage display " + displayName + " in time");
        }

        // Woken by the root's property changes; a wake every 100 ms also notices the
        // manager's end, which the display connection does not report.
        pollfd ready { ConnectionNumber (d), POLLIN, 0 };
        ::poll (&ready, 1, (int) std::min<long long> (left.count(), 100));
        while (XPending (d) > 0)
        {
            XEvent event;
            XNextEvent (d, &event);
        }
    }
}

OwnWindowManager::~OwnWindowManager() { stop(); }

void OwnWindowManager::stop()
{
    if (manager <= 0)
        return;

    ::kill (manager, SIGTERM);
    int status = 0;
    while (::waitpid (manager, &status, 0) < 0 && errno == EINTR)
    {}
    manager = -1;
}
} // namespace TestSupport
