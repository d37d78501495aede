#include "HostWindowMaximise.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Ui
{
namespace
{
// The host's windows may go while they are walked (the host closing): Xlib's default error
// handler would end the host's process for it, so errors only fail the calls here.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

bool holdsWmState (Display* display, Window window, Atom wmState)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                           &count, &after, &data)
            == Success
        && type != None;
    if (data != nullptr)
        XFree (data);
    return found;
}

// The window itself or its nearest ancestor holding WM_STATE; without one (no window
// manager, or one that has not managed the window yet), the ancestor just below the root.
Window managedAncestor (Display* display, Window window, bool& managed)
{
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    Window belowRoot = 0;
    managed = true;
    for (Window current = window; current != 0;)
    {
        if (holdsWmState (display, current, wmState))
            return current;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            belowRoot = current;
        current = parent == root ? 0 : parent;
    }
    managed = false;
    return belowRoot;
}
} // namespace

unsigned long maximiseHostWindow (unsigned long pluginWindow)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    bool managed = false;
    const Window target = managedAncestor (display, (Window) pluginWindow, managed);
    const Atom state = XInternAtom (display, "_NET_WM_STATE", False);
    const Atom maximised[] = { XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                               XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
    if (target != 0 && ! managed)
    {
        // A window not managed yet states its wish itself; the manager reads it when it
        // takes the window on.
        XChangeProperty (display, target, state, XA_ATOM, 32, PropModeAppend,
                         reinterpret_cast<const unsigned char*> (maximised), 2);
    }
    if (target != 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = (long) maximised[0];
        event.xclient.data.l[2] = (long) maximised[1];
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &event);
    }

    // Every error of this connection arrives before the host's handler is back.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return target;
}
} // namespace Ui
