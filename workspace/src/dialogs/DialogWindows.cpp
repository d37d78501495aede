/*
 * Tracks dialog windows through pointers that read null once a window has been deleted elsewhere,
 * so that the windows still open can be counted and deleted together.
 */
#include "workspace/dialogs/DialogWindows.h"

#include "workspace/look/ButtonFocus.h"

#include <algorithm>

namespace Code
{
DialogWindows::~DialogWindows() { closeAll(); }

void DialogWindows::add (juce::Component& window)
{
    ButtonFocus::leaveKeyboardFocusInButtonsOf (window);

    // Dead entries are pruned on each add, so the list holds at most the windows added since the
    // last ones closed.
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& open) { return open == nullptr; }),
                   windows.end());
    windows.emplace_back (&window);
}

void DialogWindows::addCurrentlyModal()
{
    if (auto* window = juce::Component::getCurrentlyModalComponent())
        add (*window);
}

void DialogWindows::closeAll()
{
    // Deleting a modal window cancels its modal state; JUCE then no longer deletes it.
    auto open = std::move (windows);
    // The list is already empty while windows are deleted, so nothing being deleted meets a list
    // that still holds it.
    windows.clear();
    for (auto& window : open)
        delete window.getComponent();
}

int DialogWindows::getNumOpen() const
{
    // Counts only the windows whose pointers are still live.
    return (int) std::count_if (windows.begin(), windows.end(), [] (const auto& window) { return window != nullptr; });
}
} // namespace Code
