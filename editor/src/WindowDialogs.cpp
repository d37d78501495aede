/*
 * Gives the window native dialogs: file choosers for saving and opening, warning boxes, and the
 * desktop's file browser opened on a folder. One chooser is kept at a time and each warning box is
 * recorded, so closeAll can take them down together. Answers arrive later through the callbacks on
 * the message thread.
 */
#include "editor/WindowDialogs.h"

#include "platform/ChildProcess.h"
#include "workspace/dialogs/DialogWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ui
{
namespace
{
class NativeDialogs : public WindowDialogs
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        // The chooser must outlive its answer; the next question replaces it.
        chooser = std::make_unique<juce::FileChooser> (title, start, patterns, true);
        // The chooser itself confirms an overwrite. A cancelled chooser hands the callback an
        // empty File, which the caller has to check.
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& answered) {
            // An empty std::function is accepted and simply drops the answer.
            if (onChosen)
                onChosen (answered.getResult());
        });
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        chooser = std::make_unique<juce::FileChooser> (title, folder, patterns, true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& answered) {
            if (onChosen)
                onChosen (answered.getResult());
        });
    }

    void warn (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
        // The box is recorded right after launching, while it is the current modal component, so
        // closeAll can reach it.
        shown.addCurrentlyModal();
    }

    void showInFileBrowser (const juce::File& fileOrFolder) override
    {
        // The path is the desktop opener's one argument, never part of a shell line (JUCE's
        // revealToUser hands it to a shell): a name may hold anything a shell would run.
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
        Platform::ChildProcess opener;
        opener.startArguments ({ "xdg-open", folder.getFullPathName().toStdString() }, 0);
    }

    void closeAll() override
    {
        chooser.reset();
        shown.closeAll();
    }

private:
    std::unique_ptr<juce::FileChooser> chooser;
    Code::DialogWindows shown;
};
} // namespace

// Each call builds a fresh set with no chooser and no recorded boxes.
std::unique_ptr<WindowDialogs> WindowDialogs::createNative() { return std::make_unique<NativeDialogs>(); }
} // namespace Ui
