/*
 * Hosts a VST2 plug-in's editor in a plain X window on a connection of its own. The constructor
 * asks the plug-in for its size, creates and maps the window and opens the editor in it, and idle
 * makes the window follow the plug-in's size requests. Input reaches the editor in two ways:
 * events sent with XSendEvent straight to the deepest window under a point, or XTEST events
 * through the server's real pointer and keyboard. capture reads a window's pixels, and
 * findOwnWindows lists the viewable windows tagged with this process's pid, such as popups the
 * editor opens.
 */
#include "support/Vst2EditorWindow.h"

#include "support/PointerAsUser.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace TestSupport
{
namespace
{
Display* asDisplay (void* display) { return static_cast<Display*> (display); }
} // namespace

Vst2EditorWindow::Vst2EditorWindow (Vst2TestHost& hostToUse) : host (hostToUse)
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw std::runtime_error ("no X display for the editor window");

    // The stored size is kept unless the plug-in returns a rectangle with a positive width and
    // height; for example, left 0, top 0, right 400, bottom 300 gives 400 by 300.
    Vst2::ERect* rect = nullptr;
    if (host.dispatch (Vst2::effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr && rect->right > rect->left
        && rect->bottom > rect->top)
    {
        windowWidth = rect->right - rect->left;
        windowHeight = rect->bottom - rect->top;
    }

    auto* d = asDisplay (display);
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) windowWidth, (unsigned) windowHeight, 0,
                                  BlackPixel (d, DefaultScreen (d)), WhitePixel (d, DefaultScreen (d)));
    XStoreName (d, window, "Vemra Test Host");
    XMapWindow (d, window);
    // The window must exist on the server before its id goes to the plug-in, which uses it from a
    // connection of its own.
    XSync (d, False);

    // The window id goes in the pointer argument. A result of 0 means no editor; the window and
    // the connection are released here because a throwing constructor gets no destructor call.
    if (host.dispatch (Vst2::effEditOpen, 0, 0, reinterpret_cast<void*> (window)) == 0)
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
        throw std::runtime_error ("the plug-in opened no editor");
    }

    opened = true;
    // One idle right away picks up any size the editor asked for while it was opening.
    idle();
}

Vst2EditorWindow::~Vst2EditorWindow()
{
    auto* d = asDisplay (display);
    // Closing only while the editor is open means that closeEditor followed by destruction closes
    // it once.
    if (opened)
        host.dispatch (Vst2::effEditClose);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void Vst2EditorWindow::closeEditor()
{
    if (opened)
        host.dispatch (Vst2::effEditClose);
    opened = false;
}

void Vst2EditorWindow::idle()
{
    host.dispatch (Vst2::effEditIdle);

    int width = 0, height = 0;
    // When the host holds a size request, the window and the stored size follow it.
    if (host.takeSizeRequest (width, height))
    {
        windowWidth = width;
        windowHeight = height;
        XResizeWindow (asDisplay (display), window, (unsigned) width, (unsigned) height);
    }

    XSync (asDisplay (display), False);
}

Pixels Vst2EditorWindow::capture() { return capture (window); }

Pixels Vst2EditorWindow::capture (unsigned long windowToRead)
{
    auto* d = asDisplay (display);
    // The sync makes sure this connection's own requests, such as a resize from idle, are done
    // before the size is read.
    XSync (d, False);

    Pixels pixels;
    XWindowAttributes attributes {};
    // A window that is missing or not viewable gives an empty Pixels, since XGetImage cannot read
    // it.
    if (! XGetWindowAttributes (d, windowToRead, &attributes) || attributes.map_state != IsViewable)
        return pixels;

    const int width = attributes.width, height = attributes.height;
    XImage* image = XGetImage (d, windowToRead, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;

    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize ((size_t) (width * height));

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.argb[(size_t) (y * width + x)] = 0xff000000u | (std::uint32_t) (XGetPixel (image, x, y) & 0xffffff);

    XDestroyImage (image);
    return pixels;
}

namespace
{
// The deepest window under a point of `from`, and the point in its coordinates, as the
// server would route a pointer event.
Window deepestWindowAt (Display* d, Window from, int& x, int& y)
{
    Window target = from, child = 0;
    for (;;)
    {
        int childX = 0, childY = 0;
        // Translating from the window to itself reports, in child, the subwindow that holds the
        // point, or 0 when there is none.
        if (! XTranslateCoordinates (d, target, target, x, y, &childX, &childY, &child) || child == 0)
            return target;
        int inX = 0, inY = 0;
        Window ignored = 0;
        // The point is moved into the child's coordinates before going down a level: (50, 40) in a
        // window whose child sits at (10, 10) becomes (40, 30).
        XTranslateCoordinates (d, target, child, x, y, &inX, &inY, &ignored);
        target = child;
        x = inX;
        y = inY;
    }
}

void sendButton (Display* d, Window target, int type, int x, int y, unsigned int button = Button1)
{
    XEvent event {};
    event.xbutton.type = type;
    event.xbutton.display = d;
    event.xbutton.window = target;
    event.xbutton.root = DefaultRootWindow (d);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = button;
    // A release carries its own button's mask, as a button that is still down: Button1 gives
    // Button1Mask, and Button3 gives Button1Mask shifted left by two, which is Button3Mask. A
    // press carries 0.
    event.xbutton.state = type == ButtonRelease ? (Button1Mask << (button - Button1)) : 0;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent (d, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XSync (d, False);
}
} // namespace

void Vst2EditorWindow::click (int x, int y) { click (window, x, y); }

void Vst2EditorWindow::click (unsigned long inWindow, int x, int y)
{
    auto* d = asDisplay (display);
    // deepestWindowAt rewrites x and y into target's coordinates.
    const Window target = deepestWindowAt (d, inWindow, x, y);
    sendButton (d, target, ButtonPress, x, y);
    sendButton (d, target, ButtonRelease, x, y);
}

void Vst2EditorWindow::rightClick (int x, int y)
{
    auto* d = asDisplay (display);
    const Window target = deepestWindowAt (d, window, x, y);
    sendButton (d, target, ButtonPress, x, y, Button3);
    sendButton (d, target, ButtonRelease, x, y, Button3);
}

void Vst2EditorWindow::drag (int fromX, int fromY, int toX, int toY)
{
    auto* d = asDisplay (display);
    int x = fromX, y = fromY;
    const Window target = deepestWindowAt (d, window, x, y);
    // The offset from the outer window's coordinates to target's is taken once, at the start
    // point, and then added to every later point of the drag; a target at (10, 10) gives an offset
    // of (-10, -10).
    const int offsetX = x - fromX, offsetY = y - fromY;

    auto move = [&] (int atX, int atY, unsigned int state) {
        XEvent event {};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = d;
        event.xmotion.window = target;
        event.xmotion.root = DefaultRootWindow (d);
        event.xmotion.x = offsetX + atX;
        event.xmotion.y = offsetY + atY;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
        event.xmotion.time = CurrentTime;
        XSendEvent (d, target, True, PointerMotionMask | Button1MotionMask, &event);
        XSync (d, False);
        // As a hand's drag arrives: each step is handled before the next comes.
        idle();
        usleep (30000);
    };

    // A toolkit that once read the real pointer's buttons reads them again at the next
    // motion, and the real pointer has none down: a motion without a button first lets it
    // settle, so the drag's own motions keep the button the events say is down.
    move (fromX, fromY, 0);
    sendButton (d, target, ButtonPress, x, y);
    idle();
    usleep (30000);
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step)
        move (fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps, Button1Mask);
    // The release comes at the end point, in target's coordinates.
    sendButton (d, target, ButtonRelease, offsetX + toX, offsetY + toY);
}

unsigned long Vst2EditorWindow::editorWindow()
{
    auto* d = asDisplay (display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Returns the first viewable child in the order XQueryTree returns, which is bottom to top in
    // the stacking order, or 0 when there is none.
    if (XQueryTree (d, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (d, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

namespace
{
bool belongsToProcess (Display* d, Window candidate, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Xlib returns 32-bit property data as an array of longs, so the one CARDINAL is read as an
    // unsigned long before it is compared with this process's pid.
    const bool ours = XGetWindowProperty (d, candidate, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                          &remaining, &data)
            == Success
        && data != nullptr && items == 1 && format == 32
        && *reinterpret_cast<unsigned long*> (data) == (unsigned long) getpid();
    if (data != nullptr)
        XFree (data);
    return ours;
}

std::string windowName (Display* d, Window candidate)
{
    std::string found;
    char* name = nullptr;
    if (XFetchName (d, candidate, &name) && name != nullptr)
    {
        found = name;
        XFree (name);
    }
    if (! found.empty())
        return found;

    // Toolkits that name windows in UTF-8 set the newer property, or WM_NAME as UTF8_STRING
    // (JUCE), which XFetchName does not read.
    const Atom utf8 = XInternAtom (d, "UTF8_STRING", True);
    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        const Atom name = XInternAtom (d, property, True);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* text = nullptr;
        // The length is counted in 32-bit units: 256 reads up to 1024 bytes, and for format 8
        // items is the number of bytes.
        if (name != None && utf8 != None
            && XGetWindowProperty (d, candidate, name, 0, 256, False, utf8, &type, &format, &items, &remaining, &text)
                == Success
            && text != nullptr && type == utf8 && format == 8)
            found.assign (reinterpret_cast<const char*> (text), items);
        if (text != nullptr)
            XFree (text);
        if (! found.empty())
            break;
    }
    return found;
}

std::vector<Window> childrenOf (Display* d, Window parent)
{
    Window root = 0, ignored = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (d, parent, &root, &ignored, &children, &count))
        found.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

std::vector<OwnWindow> Vst2EditorWindow::findOwnWindows()
{
    auto* d = asDisplay (display);
    XSync (d, False);
    // No _NET_WM_PID atom on the server means no window carries a pid, so the list is empty.
    const Atom pidAtom = XInternAtom (d, "_NET_WM_PID", True);
    std::vector<OwnWindow> found;
    if (pidAtom == None)
        return found;

    // A window manager puts each top-level window into a frame of its own, a few levels down.
    std::function<void (Window, int)> search = [&] (Window candidate, int framesLeft) {
        XWindowAttributes attributes {};
        // The host's own window and windows that are not viewable are skipped, together with
        // everything below them.
        if (candidate == window || ! XGetWindowAttributes (d, candidate, &attributes)
            || attributes.map_state != IsViewable)
            return;

        // A window without this pid is searched through for framesLeft more levels; a window with
        // it is recorded, and its children are not searched.
        if (! belongsToProcess (d, candidate, pidAtom))
        {
            if (framesLeft > 0)
                for (const auto child : childrenOf (d, candidate))
                    search (child, framesLeft - 1);
            return;
        }

        OwnWindow own;
        own.id = candidate;
        own.name = windowName (d, candidate);
        Window ignored = 0;
        // The position is the window's origin translated into root coordinates, which works
        // whatever frame it sits in.
        XTranslateCoordinates (d, candidate, DefaultRootWindow (d), 0, 0, &own.x, &own.y, &ignored);
        own.width = attributes.width;
        own.height = attributes.height;
        // These are the windows the window manager leaves unframed, such as popup menus.
        own.overrideRedirect = attributes.override_redirect != False;
        found.push_back (own);
    };

    for (const auto topLevel : childrenOf (d, DefaultRootWindow (d)))
        search (topLevel, 2);
    return found;
}

void Vst2EditorWindow::pressKey (unsigned long target, unsigned long keysym)
{
    auto* d = asDisplay (display);
    const KeyCode code = XKeysymToKeycode (d, (KeySym) keysym);
    if (code == 0)
        throw std::runtime_error ("the keymap has no key for keysym " + std::to_string (keysym));
    // Shift is marked in the event's state, and no Shift key is sent, when the keysym is not its
    // key's first symbol; for example, 'A' shares a key with 'a'.
    const bool shifted = XkbKeycodeToKeysym (d, code, 0, 0) != (KeySym) keysym;

    for (int type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        event.xkey.type = type;
        event.xkey.display = d;
        event.xkey.window = target;
        event.xkey.root = DefaultRootWindow (d);
        event.xkey.x = event.xkey.y = 1;
        event.xkey.state = shifted ? ShiftMask : 0;
        event.xkey.keycode = code;
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        XSendEvent (d, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        XSync (d, False);
    }
}

void Vst2EditorWindow::typeText (unsigned long target, const std::string& text)
{
    // Latin-1 characters are their own keysyms.
    for (const char c : text)
        pressKey (target, (unsigned long) (unsigned char) c);
}

void Vst2EditorWindow::clickAsUser (int x, int y) { clickAsUser (window, x, y); }

// This one goes through XTEST and the real pointer, so whichever window lies on top at that point
// gets the click, unlike click, which sends to a chosen window.
void Vst2EditorWindow::clickAsUser (unsigned long inWindow, int x, int y)
{
    clickPointerAsUser (display, inWindow, x, y);
}

void Vst2EditorWindow::pressKeyAsUser (unsigned long keysym) { TestSupport::pressKeyAsUser (display, keysym); }

// Each character goes through the server's keyboard to wherever the X input focus is, and not to a
// window chosen here.
void Vst2EditorWindow::typeTextAsUser (const std::string& text)
{
    for (const char c : text)
        pressKeyAsUser ((unsigned long) (unsigned char) c);
}

bool Vst2EditorWindow::hasInputFocusWithin (unsigned long ancestor)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus (asDisplay (display), &focus, &revert);
    // XGetInputFocus reports None or PointerRoot when the focus is on no particular window; both
    // count as no focus within the ancestor.
    return focus != None && focus != PointerRoot && windowLiesWithin (display, focus, ancestor);
}
} // namespace TestSupport
