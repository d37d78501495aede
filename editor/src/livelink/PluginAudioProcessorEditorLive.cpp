// The window's live commands: the target asked for with the window's chooser, the disconnect
// asked about with the panel's question; LiveConnect does the rest. Both let the user save
// first what the command would otherwise leave unsaved.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"

namespace Ui
{
namespace
{
juce::String optimisationOption (const Code::ProjectRecord& project)
{
    static const char* const levels[] = { "0", "1", "2", "3", "s", "z" };
    return juce::String ("-O") + levels[juce::jlimit (0, 5, project.optimisation)];
}

enum DisconnectAnswer
{
    deployEdits = 0,
    restoreOriginal = 1
};
} // namespace

void PluginAudioProcessorEditor::connectLiveFromFile()
{
    if (const auto reason = liveConnect->whyNotConnect(); reason.isNotEmpty())
    {
        workspace->getStatusBar().showText (reason, 8);
        return;
    }

    // The panel keeps its project through a connect, so edits left unsaved stay in it.
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    workspace->getCommands().confirmUnsavedChanges (false, [safe] (bool goOn) {
        if (safe == nullptr || ! goOn)
            return;
        safe->windowDialogs->chooseFileToOpen (
            "Connect to live sound...", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.so",
            [safe] (const juce::File& target) {
            if (safe != nullptr && target != juce::File())
                safe->liveConnect->connect (target, optimisationOption (safe->project));
            });
    });
}

void PluginAudioProcessorEditor::disconnectLive()
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    const auto disconnect = [safe] (bool deploy) {
        if (safe != nullptr)
            safe->liveConnect->disconnect (deploy, optimisationOption (safe->project));
    };

    workspace->ask ("Disconnect live sound",
                    "Deploy a fresh build of the edited project, or restore the original sound? The editing "
                    "project will remain open.",
                    { "Deploy edits", "Restore original", "Cancel" }, [safe, disconnect] (int answer) {
                        if (safe == nullptr)
                            return;
                        // The deployed build is made from what is saved.
                        if (answer == deployEdits && safe->workspace->saveAll())
                            disconnect (true);
                        // The project stays open after a restore, so edits left unsaved stay in it.
                        else if (answer == restoreOriginal)
                            safe->workspace->getCommands().confirmUnsavedChanges (false, [disconnect] (bool goOn) {
                                if (goOn)
                                    disconnect (false);
                            });
                    });
}
} // namespace Ui
