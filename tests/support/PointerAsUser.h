// The display's own pointer moved and clicked through XTEST, as a user's mouse does: the
// server then sends the motion and the button events to whichever window lies under it, so
// the code under test meets them exactly as it meets a user's.
#pragma once

namespace TestSupport
{
/** True when the window is the ancestor or lies inside it (display: an open Display*). */
bool windowLiesWithin (void* display, unsigned long window, unsigned long ancestor);

/** Moves the pointer to a point of a window (its own coordinates); display is the Display*
    of an open connection, window an X window of it. Waits until the server has done it. */
void movePointerAsUser (void* display, unsigned long window, int x, int y);

/** Moves the pointer there, then presses and releases the left button. */
void clickPointerAsUser (void* display, unsigned long window, int x, int y);

/** Presses (down true) or releases the left button where the pointer is. */
void pressPointerAsUser (void* display, bool down);

/** Presses and releases a key (an X keysym) on the server's keyboard, as a user's keyboard
    does: the key goes where the X input focus sends it. Shift is held when the keymap needs
    it for the keysym, Control when `control` is true. std::runtime_error when the keymap
    has no key for it. */
void pressKeyAsUser (void* display, unsigned long keysym, bool control = false);

/** A connection of its own to the display named by DISPLAY, for a test that drives a window
    of this process. Throws std::runtime_error without a display or without XTEST. */
class PointerAsUser
{
public:
    PointerAsUser();
    ~PointerAsUser();

    PointerAsUser (const PointerAsUser&) = delete;
    PointerAsUser& operator= (const PointerAsUser&) = delete;

    void moveTo (unsigned long window, int x, int y) { movePointerAsUser (display, window, x, y); }
    void click (unsigned long window, int x, int y) { clickPointerAsUser (display, window, x, y); }
    void press() { pressPointerAsUser (display, true); }
    void release() { pressPointerAsUser (display, false); }
    void key (unsigned long keysym, bool control = false) { pressKeyAsUser (display, keysym, control); }

private:
    void* display = nullptr;
};
} // namespace TestSupport
