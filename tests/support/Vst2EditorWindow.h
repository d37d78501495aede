// The host's side of a VST2 plug-in's editor for tests: an X window of the host's own on the
// display named by DISPLAY (Xvfb in the suite), handed to the plug-in with effEditOpen,
// driven with effEditIdle, resized when the plug-in asks (audioMasterSizeWindow), read back
// as pixels, and closed with effEditClose. Uses its own display connection from the test's
// thread only.
//
// Two kinds of input: events sent straight to a window (click, drag, pressKey, typeText),
// which reach it whatever has the focus, and a user's input (the *AsUser calls), which the
// server takes as if from its own pointer and keyboard (XTEST): a window manager's grabs see
// it, and keys go where the X input focus sends them.
#pragma once

#include "support/Vst2TestHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
/** Pixels as 0xAARRGGBB, row by row. */
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    std::uint32_t at (int x, int y) const { return argb[(size_t) (y * width + x)]; }
};

/** A top-level window that this process shows beside the host's: a menu or a dialog. */
struct OwnWindow
{
    unsigned long id = 0;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0; // x and y on the screen
    bool overrideRedirect = false;           // menus and tooltips, placed without a window manager
};

class Vst2EditorWindow
{
public:
    /** Opens the display (std::runtime_error without one), creates and maps a window of the
        size effEditGetRect answers (400 x 300 without an answer) and opens the editor in it;
        std::runtime_error when the plug-in answers effEditOpen with 0. */
    explicit Vst2EditorWindow (Vst2TestHost& host);
    /** effEditClose, then the window and the display connection go. */
    ~Vst2EditorWindow();

    Vst2EditorWindow (const Vst2EditorWindow&) = delete;
    Vst2EditorWindow& operator= (const Vst2EditorWindow&) = delete;

    /** effEditClose now, keeping the host's window (the destructor then only removes it). */
    void closeEditor();
    /** Sends no effEditClose later: for a host that closes the plug-in with its editor open. */
    void leaveEditorOpen() noexcept { opened = false; }

    /** effEditIdle, then applies a size the plug-in asked for and waits for the server. */
    void idle();

    /** The window's size as the host keeps it. */
    int width() const noexcept { return windowWidth; }
    int height() const noexcept { return windowHeight; }

    /** The window's pixels as the server holds them (the editor's child windows included). */
    Pixels capture();

    /** Sends a left click (press and release) at a point of the window to whichever of the
        editor's windows lies there. */
    void click (int x, int y);
    /** The same at a point of another window of the display (a dialog). */
    void click (unsigned long inWindow, int x, int y);
    /** The same with the right button, at a point of the host's window. */
    void rightClick (int x, int y);

    /** Presses the left button at one point, moves to another in steps and releases it
        there, all sent to the window under the starting point (as a grab would). */
    void drag (int fromX, int fromY, int toX, int toY);

    /** The plug-in's own window inside the host's, or 0 before it has one. */
    unsigned long editorWindow();

    /** The mapped top-level windows of this process other than the host's, found through
        the root window's children (under a window manager, the clients in its frames) and
        their _NET_WM_PID. Other programs on the same display are never included. */
    std::vector<OwnWindow> findOwnWindows();

    /** Presses and releases a key (an X keysym) in a window, with Shift when the keymap
        gives the symbol only on its shifted level. */
    void pressKey (unsigned long target, unsigned long keysym);

    /** Presses the key of each character of a Latin-1 text in turn. */
    void typeText (unsigned long target, const std::string& text);

    /** Any window's pixels as the server holds them. */
    Pixels capture (unsigned long windowToRead);

    /** Moves the server's pointer to a point of the host's window (or of another window of
        the display) and presses and releases its left button there. */
    void clickAsUser (int x, int y);
    void clickAsUser (unsigned long inWindow, int x, int y);

    /** Presses and releases a key on the server's keyboard, with Shift held when the keymap
        gives the symbol only on its shifted level. */
    void pressKeyAsUser (unsigned long keysym);

    /** The same for each character of a Latin-1 text in turn. */
    void typeTextAsUser (const std::string& text);

    /** True when the X input focus is on the given window or on one inside it. */
    bool hasInputFocusWithin (unsigned long ancestor);

private:
    Vst2TestHost& host;
    void* display = nullptr;
    unsigned long window = 0;
    int windowWidth = 400, windowHeight = 300;
    bool opened = false;
};
} // namespace TestSupport
