/*
 * Implements Dialogs with JUCE's asynchronous alert windows. Each window shown is recorded in a
 * DialogWindows, so closeAll() can delete the ones still open. Answers reach the caller as
 * zero-based button indexes.
 */
#include "workspace/dialogs/Dialogs.h"

#include "workspace/dialogs/DialogWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
namespace
{
class AlertWindows : public Dialogs
{
public:
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::QuestionIcon)
                           .withTitle (title)
                           .withMessage (message);
        for (const auto& button : buttons)
            options = options.withButton (button);

        // JUCE numbers the answer 1, 2, ... for the buttons in order, but 0 for the last.
        const int count = buttons.size();
        // For the buttons "Save", "Discard" and "Cancel", result 1 gives 0, result 2 gives 1 and
        // result 0 gives 2. With no buttons, 0 gives -1. A missing callback drops the answer.
        juce::AlertWindow::showAsync (options, [count, onAnswer = std::move (onAnswer)] (int result) {
            if (onAnswer == nullptr)
                return;
            if (result == 0)
                onAnswer (count > 0 ? count - 1 : -1);
            else
                onAnswer (result - 1);
        });
        // The window just shown is taken to be the currently modal component, and is recorded so
        // that closeAll() can delete it.
        shown.addCurrentlyModal();
    }

    void tell (const juce::String& title, const juce::String& message, bool warning,
               std::function<void()> onClosed) override
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (warning ? juce::MessageBoxIconType::WarningIcon
                                                  : juce::MessageBoxIconType::InfoIcon)
                           .withTitle (title)
                           .withMessage (message)
                           .withButton ("OK");
        // Whatever the result, the window was closed, so onClosed gets no argument.
        juce::AlertWindow::showAsync (options, [onClosed = std::move (onClosed)] (int) {
            if (onClosed != nullptr)
                onClosed();
        });
        shown.addCurrentlyModal();
    }

    void closeAll() override { shown.closeAll(); }

private:
    DialogWindows shown;
};
} // namespace

std::unique_ptr<Dialogs> Dialogs::createAlertWindows() { return std::make_unique<AlertWindows>(); }
} // namespace Code
