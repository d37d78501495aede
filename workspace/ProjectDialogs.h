// The questions, notices and file choices of the project commands. None of them blocks:
// the answer arrives later through a callback, on the message thread, so the code panel's
// timer and the plug-in's host go on while a question is open. Tests answer them through
// an implementation of their own.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Code
{
class ProjectDialogs
{
public:
    virtual ~ProjectDialogs() = default;

    /** Asks a question with the buttons in order; the answer is the index of the button
        chosen (-1 when the question was dismissed). */
    virtual void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                      std::function<void (int)> onAnswer) = 0;

    /** A notice with one button; `onClosed` (may be empty) runs when it is closed. */
    virtual void tell (const juce::String& title, const juce::String& message, bool warning,
                       std::function<void()> onClosed = {}) = 0;

    /** Asks for a text in a field named "text" (initially empty), with the buttons in order;
        Return chooses the first. The answer is the button's index (-1 when dismissed) and
        the field's text. */
    virtual void askForText (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                             std::function<void (int, const juce::String&)> onAnswer) = 0;

    /** Asks for an existing file to open, starting in `folder`, offering the files that
        match `patterns` (e.g. "*.v"); the answer is juce::File() when nothing was chosen. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    /** JUCE's asynchronous alert windows and file chooser. */
    static std::unique_ptr<ProjectDialogs> createAlertWindows();
};
} // namespace Code
