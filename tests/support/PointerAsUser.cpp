#include "support/PointerAsUser.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace TestSupport
{
namespace
{
Display* asDisplay (void* display) { return static_cast<Display*> (display); }

// True when the deepest window under the pointer is the window or lies inside it: nothing
// covers the point, so a button pressed now reaches the window.
bool pointerIsOver (Display* d, Window window)
{
    Window root = 0, child = 0, under = DefaultRootWindow (d);
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    while (XQueryPointer (d, under, &root, &child, &rootX, &rootY, &x, &y, &mask) && child != 0)
        under = child;
    return windowLiesWithin (d, under, window);
}
} // namespace

bool windowLiesWithin (void* display, unsigned long window, unsigned long ancestor)
{
    auto* d = asDisplay (display);
    // Up from the window to the root, whose parent is None.
    for (Window w = window; ancestor != 0 && w != None;)
    {
        if (w == ancestor)
            return true;
        Window root = 0, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (d, w, &root, &parent, &children, &count))
            return false;
        if (children != nullptr)
            XFree (children);
        w = parent;
    }
    return false;
}

void movePointerAsUser (void* display, unsigned long window, int x, int y)
{
    // The window's own connection may not have sent its map request yet, and a window that
    // is going (a popup, another test's) may still cover the point: the motion is repeated,
    // for a few seconds at most, until the window itself lies under the pointer, so that
    // the events that follow reach it on a loaded machine too.
    auto* d = asDisplay (display);
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        int rootX = 0, rootY = 0;
        Window ignored = 0;
        XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &ignored);
        XTestFakeMotionEvent (d, DefaultScreen (d), rootX, rootY, CurrentTime);
        XSync (d, False);
        if (pointerIsOver (d, window))
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

void clickPointerAsUser (void* display, unsigned long window, int x, int y)
{
    movePointerAsUser (display, window, x, y);
    auto* d = asDisplay (display);
    XTestFakeButtonEvent (d, Button1, True, CurrentTime);
    XTestFakeButtonEvent (d, Button1, False, CurrentTime);
    XSync (d, False);
}

void pressPointerAsUser (void* display, bool down)
{
    auto* d = asDisplay (display);
    XTestFakeButtonEvent (d, Button1, down ? True : False, CurrentTime);
    XSync (d, False);
}

void pressKeyAsUser (void* display, unsigned long keysym, bool control)
{
    auto* d = asDisplay (display);
    const KeyCode code = XKeysymToKeycode (d, (KeySym) keysym);
    if (code == 0)
        throw std::runtime_error ("the keymap has no key for keysym " + std::to_string (keysym));
    const bool shifted = XkbKeycodeToKeysym (d, code, 0, 0) != (KeySym) keysym;
    const KeyCode shift = XKeysymToKeycode (d, XK_Shift_L), ctrl = XKeysymToKeycode (d, XK_Control_L);

    if (control)
        XTestFakeKeyEvent (d, ctrl, True, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent (d, shift, True, CurrentTime);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent (d, shift, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent (d, ctrl, False, CurrentTime);
    XSync (d, False);
}

PointerAsUser::PointerAsUser()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        throw std::runtime_error ("no X display (DISPLAY is not set or the server is gone)");

    int event = 0, error = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (d, &event, &error, &major, &minor))
    {
        XCloseDisplay (d);
        throw std::runtime_error ("the X server has no XTEST extension");
    }
    display = d;
}

PointerAsUser::~PointerAsUser() { XCloseDisplay (asDisplay (display)); }
} // namespace TestSupport
