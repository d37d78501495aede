#include "support/Vst2EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    XSync (d, False);

    if (host.dispatch (Vst2::effEditOpen, 0, 0, reinterpret_cast<void*> (window)) == 0)
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
        throw std::runtime_error ("the plug-in opened no editor");
    }

    opened = true;
    idle();
}

Vst2EditorWindow::~Vst2EditorWindow()
{
    auto* d = asDisplay (display);
    if (opened)
        host.dispatch (Vst2::effEditClose);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void Vst2EditorWindow::idle()
{
    host.dispatch (Vst2::effEditIdle);

    int width = 0, height = 0;
    if (host.takeSizeRequest (width, height))
    {
        windowWidth = width;
        windowHeight = height;
        XResizeWindow (asDisplay (display), window, (unsigned) width, (unsigned) height);
    }

    XSync (asDisplay (display), False);
}

Pixels Vst2EditorWindow::capture()
{
    auto* d = asDisplay (display);
    XSync (d, False);

    Pixels pixels;
    XImage* image = XGetImage (d, window, 0, 0, (unsigned) windowWidth, (unsigned) windowHeight, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;

    pixels.width = windowWidth;
    pixels.height = windowHeight;
    pixels.argb.resize ((size_t) (windowWidth * windowHeight));

    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
            pixels.argb[(size_t) (y * windowWidth + x)] = 0xff000000u
                | (std::uint32_t) (XGetPixel (image, x, y) & 0xffffff);

    XDestroyImage (image);
    return pixels;
}

void Vst2EditorWindow::click (int x, int y)
{
    auto* d = asDisplay (display);

    // The deepest window under the point receives the events, as the server would route them.
    Window target = window, child = 0;
    int targetX = x, targetY = y;
    for (;;)
    {
        int childX = 0, childY = 0;
        if (! XTranslateCoordinates (d, target, target, targetX, targetY, &childX, &childY, &child) || child == 0)
            break;
        int inX = 0, inY = 0;
        Window ignored = 0;
        XTranslateCoordinates (d, target, child, targetX, targetY, &inX, &inY, &ignored);
        target = child;
        targetX = inX;
        targetY = inY;
    }

    for (int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = d;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow (d);
        event.xbutton.x = targetX;
        event.xbutton.y = targetY;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent (d, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync (d, False);
    }
}
} // namespace TestSupport
