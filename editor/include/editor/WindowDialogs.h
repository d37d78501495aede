// What the window asks of the user and hands to the desktop outside the code panel: where to
// save a recording, which sound to connect to live, a warning, and a folder opened in the desktop's file browser. None of it
// blocks: an answer arrives later through a callback, which must check that the window that
// asked still exists. Tests answer through an implementation of their own.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Ui
{
class WindowDialogs
{
public:
    virtual ~WindowDialogs() = default;

    /** Asks for a file to save to, starting at `start` (a folder or a file; empty: where the
        chooser starts by itself), offering the files that match `patterns` and warning
        before an existing file is replaced. The answer is juce::File() when nothing was
        chosen. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    /** Asks for an existing file to open, starting in `folder`, offering the files that
        match `patterns`. The answer is juce::File() when nothing was chosen. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    /** A warning notice with one button, which does not wait for the user. */
    virtual void warn (const juce::String& title, const juce::String& message) = 0;

    /** Opens the desktop's file browser on the folder, or on the folder that holds a file. */
    virtual void showInFileBrowser (const juce::File& fileOrFolder) = 0;

    /** Closes what is still open; answers still due arrive as dismissals. Called before the
        window goes. */
    virtual void closeAll() {}

    /** JUCE's asynchronous file chooser (the platform's own dialog where it has one) and
        message box, and `xdg-open` with the folder as its one argument. */
    static std::unique_ptr<WindowDialogs> createNative();
};
} // namespace Ui
