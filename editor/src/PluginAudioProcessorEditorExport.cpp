// "Export to Plugin..." of the "..." menu: where to write, asked with the window's save
// chooser; a file the chooser never showed (the name with ".so" put in) replaced only once the
// user agrees; the export written with the code panel's state at that moment; its outcome a
// warning box, as refusals and "Plugin created." both are.
#include "editor/PluginAudioProcessorEditor.h"
#include "workspace/build/Builder.h"
#include "workspace/build/PluginExport.h"

namespace Ui
{
namespace
{
const juce::String exportTitle = "Export to Plugin";
} // namespace

void PluginAudioProcessorEditor::exportToPlugin()
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    windowDialogs->chooseFileToSave (exportTitle + "...",
                                     juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.so",
                                     [safe] (const juce::File& chosen) {
        if (safe != nullptr && chosen != juce::File())
            safe->exportChosen (chosen);
    });
}

void PluginAudioProcessorEditor::exportChosen (const juce::File& chosen)
{
    // The chooser asked about the name it showed; the file written is another one.
    const auto destination = chosen.withFileExtension (".so");
    if (destination == chosen || ! destination.exists())
    {
        writeExport (destination);
        return;
    }

    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    workspace->ask (exportTitle, destination.getFullPathName() + " already exists.\nDo you want to replace it?",
                    { "Replace", "Cancel" }, [safe, destination] (int answer) {
                        if (safe != nullptr && answer == 0)
                            safe->writeExport (destination);
                    });
}

void PluginAudioProcessorEditor::writeExport (const juce::File& destination)
{
    // Read now, not when the chooser opened: a build or an edit may have begun meanwhile.
    Code::PluginExport::Panel state;
    state.liveSession = hasLiveSession();
    // A release build only showing "Build successful." for a moment has linked its file.
    const auto* builder = workspace->getBuilder();
    state.builderUnfinished = builder != nullptr && (builder->isDebugBuild() || ! builder->isPausingAfterSuccess());
    state.debugMode = (workspace->getFlags() & Code::Component::debugMode) != 0;
    state.unsavedChanges = workspace->getCommands().hasUnsavedChanges();

    const auto outcome = Code::PluginExport::write (Code::PluginExport::requestFor (project, destination, state));
    if (outcome.written)
        windowDialogs->warn (exportTitle, "Plugin created.");
    else
        windowDialogs->warn (outcome.title, outcome.message);
}
} // namespace Ui
