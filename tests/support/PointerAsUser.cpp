#include "support/PointerAsUser.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>

namespace TestSupport
{
namespace
{
Display* asDisplay (void* display) { return static_cast<Display*> (display); }
} // namespace

void movePointerAsUser (void* display, unsigned long window, int x, int y)
{
    auto* d = asDisplay (display);
    int rootX = 0, rootY = 0;
    Window ignored = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &ignored);
    XTestFakeMotionEvent (d, DefaultScreen (d), rootX, rootY, CurrentTime);
    XSync (d, False);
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
