// The questions of the project commands beside the workspace's questions and notices: a
// name typed into a field and a file to open. None of them blocks: the answer arrives later
// through a callback, on the message thread, so the code panel's timer and the plug-in's
// host go on while a question is open. Tests answer them through an implementation of their
// own.
#pragma once

#include "workspace/dialogs/Dialogs.h"

#include <functional>
#include <memory>

namespace Code
{
class ProjectDialogs : public Dialogs
{
public:
    /** Asks for a text in a field named "text" (initially empty), with the buttons in order;
        Return chooses the first. The answer is the button's index (-1 when dismissed) and
        the field's text. */
    virtual void askForText (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                             std::function<void (int, const juce::String&)> onAnswer) = 0;

    /** Asks for an existing file to open, starting in `folder`, offering the files that
        match `patterns` (e.g. "*.v"); the answer is juce::File() when nothing was chosen. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    /** JUCE's asynchronous alert windows (those of Dialogs::createAlertWindows() for
        questions and notices) and file chooser. */
    static std::unique_ptr<ProjectDialogs> createAlertWindows();
};
} // namespace Code
