// Questions and notices put to the user. They never block: the answer arrives later through
// a callback, so a caller that may be gone by then must check that it is still alive.
// Tests answer them through an implementation of their own.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Code
{
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    /** Asks a question with the buttons in order; the answer is the index of the button
        chosen (-1 when the question was dismissed). */
    virtual void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                      std::function<void (int)> onAnswer) = 0;

    /** A notice with one button; `onClosed` (may be empty) runs when it is closed. */
    virtual void tell (const juce::String& title, const juce::String& message, bool warning,
                       std::function<void()> onClosed = {}) = 0;

    /** Closes the questions and notices still open; their answers come as dismissals to
        callbacks whose owner is going. Called before the owner goes. */
    virtual void closeAll() {}

    /** JUCE's asynchronous alert windows. */
    static std::unique_ptr<Dialogs> createAlertWindows();
};
} // namespace Code
