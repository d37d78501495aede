#include "editor/analysis/NativeWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>

namespace Ui
{
namespace
{
/** A connection of the analysis' own, opened once: JUCE keeps its own display private, and
    window ids are the server's, so another connection reaches the same windows. Requests go
    one at a time (the message thread makes them; the lock keeps a test thread honest). */
struct Connection
{
    ~Connection()
    {
        // A host that unloads the plug-in gets its X client slot and descriptor back.
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = XOpenDisplay (nullptr);
    std::mutex lock;
};

Connection& connection()
{
    static Connection shared;
    return shared;
}

/** Xlib's default error handler ends the process; a window gone meanwhile only fails the call. */
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

struct ErrorTrap
{
    ErrorTrap() : previous (XSetErrorHandler (ignoreErrors)) {}
    ~ErrorTrap() { XSetErrorHandler (previous); }
    int (*previous) (Display*, XErrorEvent*);
};
} // namespace

bool NativeWindow::setThemeVariant (unsigned long window, bool dark)
{
    auto& c = connection();
    if (c.display == nullptr || window == 0)
        return false;

    {
        const std::lock_guard<std::mutex> hold (c.lock);
        const ErrorTrap trap;
        const std::string value = dark ? "dark" : "light";
        XChangeProperty (c.display, (Window) window, XInternAtom (c.display, "_GTK_THEME_VARIANT", False),
                         XInternAtom (c.display, "UTF8_STRING", False), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (value.data()), (int) value.size());
        XSync (c.display, False);
    }
    return getThemeVariant (window) == (dark ? "dark" : "light");
}

std::string NativeWindow::getThemeVariant (unsigned long window)
{
    auto& c = connection();
    if (c.display == nullptr || window == 0)
        return {};

    const std::lock_guard<std::mutex> hold (c.lock);
    const ErrorTrap trap;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string result;
    if (XGetWindowProperty (c.display, (Window) window, XInternAtom (c.display, "_GTK_THEME_VARIANT", False), 0, 64,
                            False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 8)
        result.assign (reinterpret_cast<const char*> (data), count);
    if (data != nullptr)
        XFree (data);
    XSync (c.display, False);
    return result;
}

std::optional<NativeWindow::State> NativeWindow::describe (unsigned long window)
{
    auto& c = connection();
    if (c.display == nullptr || window == 0)
        return std::nullopt;

    const std::lock_guard<std::mutex> hold (c.lock);
    const ErrorTrap trap;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (c.display, (Window) window, &attributes) == 0)
    {
        XSync (c.display, False);
        return std::nullopt;
    }

    int x = 0, y = 0;
    Window child = 0;
    const bool placed = XTranslateCoordinates (c.display, (Window) window, attributes.root, 0, 0, &x, &y, &child) != 0;
    XSync (c.display, False);
    if (! placed)
        return std::nullopt;

    return State { { x, y, attributes.width, attributes.height }, attributes.map_state == IsViewable };
}
} // namespace Ui
