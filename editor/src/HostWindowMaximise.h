// Asks the window manager to maximise the host's top-level window that holds the plug-in's
// window: the nearest ancestor holding WM_STATE (the window the manager manages), through
// EWMH's _NET_WM_STATE. Resizing the plug-in's own window, a child of the host's, would be
// ignored.
#pragma once

namespace Ui
{
/** The X window the request went to, 0 when there is no display or no such ancestor. */
unsigned long maximiseHostWindow (unsigned long pluginWindow);
} // namespace Ui
