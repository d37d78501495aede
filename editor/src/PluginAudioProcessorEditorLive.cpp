// The window's live commands: the target asked for with the window's chooser, the disconnect
// asked about with the panel's question; LiveConnect does the rest.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"

namespace Ui
{
namespace
{
juce::String optimisationOption (const Code::ProjectRecord& project)
{
    static const char* const levels[] = { "0", "1", "2", "3", "s", "z" };
    // The level is clamped to 0–5 before indexing: 4 gives "-Os", 9 gives "-Oz" and −1 gives
    // "-O0".
    return juce::String ("-O") + levels[juce::jlimit (0, 5, project.optimisation)];
}
} // namespace

void PluginAudioProcessorEditor::connectLiveFromFile()
{
    // A non-empty reason refuses the connection; it goes to the status bar and no chooser opens.
    if (const auto reason = liveConnect->whyNotConnect(); reason.isNotEmpty())
    {
        workspace->getStatusBar().showText (reason, 8);
        return;
    }

    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    windowDialogs->chooseFileToOpen ("Connect to live sound...",
                                     juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.so",
                                     [safe] (const juce::File& target) {
        // An empty File is a cancelled chooser; the editor may also have been deleted while the
        // chooser was open.
        if (safe != nullptr && target != juce::File())
            safe->liveConnect->connect (target, optimisationOption (safe->project));
    });
}

void PluginAudioProcessorEditor::disconnectLive()
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    workspace->ask ("Disconnect live sound",
                    "Deploy a fresh build of the edited project, or restore the original sound? The editing "
                    "project will remain open.",
                    { "Deploy edits", "Restore original", "Cancel" }, [safe] (int answer) {
                        // Answer 2 (Cancel), or any other value, leaves the session connected.
                        if (safe == nullptr || (answer != 0 && answer != 1))
                            return;
                        // The deployed build is made from what is saved.
                        if (answer == 0 && ! safe->workspace->saveAll())
                            return;
                        // true asks for a deploy of the saved edits, false for the original sound.
                        safe->liveConnect->disconnect (answer == 0, optimisationOption (safe->project));
                    });
}
} // namespace Ui
