/*
 * Extends the plain dialogs with text entry and file choosing. ask() and tell() are forwarded to a
 * Dialogs object made by Dialogs::createAlertWindows(). askForText() builds its own alert window
 * with a text field and records it, and the file chooser is held in a member until the next one
 * replaces it. closeAll() closes all three kinds.
 */
#include "workspace/dialogs/ProjectDialogs.h"

#include "workspace/dialogs/DialogWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
namespace
{
/** Shows the window modally without blocking; the answer is the chosen button's index and
    the window's "text" field (read before the window is deleted). Return chooses the first
    button, Escape the last. */
void showAlert (juce::AlertWindow* window, const juce::StringArray& buttons,
                std::function<void (int, const juce::String&)> onAnswer)
{
    // Button ids run from 1, so result - 1 is the button's index. Return presses the first button,
    // and Escape presses the last only when there is more than one. A result of 0 therefore
    // reaches onAnswer as -1.
    for (int i = 0; i < buttons.size(); ++i)
        window->addButton (buttons[i], i + 1, i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                           i == buttons.size() - 1 && buttons.size() > 1 ? juce::KeyPress (juce::KeyPress::escapeKey)
                                                                         : juce::KeyPress());

    // The callback checks the window through a SafePointer, so it never reads the text from a
    // window that is already gone; the text is then empty.
    juce::Component::SafePointer<juce::AlertWindow> alive (window);
    window->enterModalState (
        true, juce::ModalCallbackFunction::create ([alive, onAnswer = std::move (onAnswer)] (int result) {
            const auto text = alive != nullptr && alive->getTextEditor ("text") != nullptr
                ? alive->getTextEditorContents ("text")
                : juce::String();
            if (onAnswer)
                onAnswer (result - 1, text);
        }),
        true);
}

class AlertWindows : public ProjectDialogs
{
public:
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        plain->ask (title, message, buttons, std::move (onAnswer));
    }

    void tell (const juce::String& title, const juce::String& message, bool warning,
               std::function<void()> onClosed) override
    {
        plain->tell (title, message, warning, std::move (onClosed));
    }

    void askForText (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                     std::function<void (int, const juce::String&)> onAnswer) override
    {
        // The window is created with new, and passing true to enterModalState hands its deletion
        // to the modal dismissal. Recording it in shown lets closeAll() delete it earlier.
        auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("text", {});
        showAlert (window, buttons, std::move (onAnswer));
        shown.add (*window);
        // Focus goes to the field, so typing reaches it without a click.
        if (auto* field = window->getTextEditor ("text"))
            field->grabKeyboardFocus();
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        // The chooser must outlive its answer; the next question replaces it.
        chooser = std::make_unique<juce::FileChooser> (title, folder, patterns);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& answered) {
            if (onChosen)
                onChosen (answered.getResult());
        });
    }

    void closeAll() override
    {
        // The chooser is dropped first, then the text windows, then those of the plain dialogs.
        chooser.reset();
        shown.closeAll();
        plain->closeAll();
    }

private:
    std::unique_ptr<Dialogs> plain = Dialogs::createAlertWindows();
    std::unique_ptr<juce::FileChooser> chooser;
    DialogWindows shown;
};
} // namespace

std::unique_ptr<ProjectDialogs> ProjectDialogs::createAlertWindows() { return std::make_unique<AlertWindows>(); }
} // namespace Code
