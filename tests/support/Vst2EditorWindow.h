// The host's side of a VST2 plug-in's editor for tests: an X window of the host's own on the
// display named by DISPLAY (Xvfb in the suite), handed to the plug-in with effEditOpen,
// driven with effEditIdle, resized when the plug-in asks (audioMasterSizeWindow), read back
// as pixels, and closed with effEditClose. Uses its own display connection from the test's
// thread only.
#pragma once

#include "support/Vst2TestHost.h"

#include <cstdint>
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

private:
    Vst2TestHost& host;
    void* display = nullptr;
    unsigned long window = 0;
    int windowWidth = 400, windowHeight = 300;
    bool opened = false;
};
} // namespace TestSupport
