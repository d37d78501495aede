// The dialog windows shown for one owner, so that the owner can close them before it goes.
// JUCE's asynchronous dialogs belong to no window: left open, one would answer into an owner
// that is gone, and while one is modal a plug-in host closing the plug-in's window makes the
// wrapper keep that window alive past the host's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Code
{
class DialogWindows
{
public:
    DialogWindows() = default;
    /** Closes the windows still open. */
    ~DialogWindows();

    DialogWindows (const DialogWindows&) = delete;
    DialogWindows& operator= (const DialogWindows&) = delete;

    /** Records a dialog window that was created on the heap and entered its modal state, and
        makes its buttons leave the keyboard focus to its text field (ButtonFocus). */
    void add (juce::Component& window);
    /** Records the window that has just become the topmost modal component (what JUCE's
        asynchronous message boxes create without handing it out). */
    void addCurrentlyModal();

    /** Deletes the recorded windows that are still open. Their modal callbacks still run,
        later, with a dismissal (0): each must check that what it answers to still exists. */
    void closeAll();

    int getNumOpen() const;

private:
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
};
} // namespace Code
