// The window as the code panel's host and the processor's link: loading and unloading the
// mini-plugin, the controls it shows, the close question and the installer's message.
#include "editor/PluginAudioProcessorEditor.h"

#include "engine/feed/PictureImage.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/sourceeditor/PictureDocument.h"

namespace Ui
{
bool PluginAudioProcessorEditor::isPluginLoaded() { return processor.isPluginLoaded(); }

void PluginAudioProcessorEditor::setControls (MiniPlugin::Parameters* controls)
{
    groupBounds.clear();
    repaint();

    displayedControls = controls != nullptr ? controls : emptyControls.get();
    controlWidgets.rebuild (*displayedControls, &processor, soundMode);
    controlWidgets.onUserEdit = [this] { refocusKeyboard(); };
    resized();
}

void PluginAudioProcessorEditor::showLoadedControls()
{
    auto* plugin = processor.getPlugin();
    shownGeneration = plugin != nullptr ? plugin->getControlsGeneration() : 0;
    setControls (plugin != nullptr && plugin->copyControls (*loadedControls) ? loadedControls.get() : nullptr);
}

bool PluginAudioProcessorEditor::loadPlugin (const juce::String& nameOrPath, bool quiet)
{
    auto* plugin = processor.getPlugin();
    if (plugin == nullptr)
        return false;

    setControls (nullptr);
    workspace->getGraph().reset();

    const bool loaded = processor.loadPlugin (nameOrPath.toRawUTF8(), quiet);

    if (! loaded && processor.getPluginStatusCode() == 10)
        workspace->getStatusBar().showText (outdatedPluginText (soundMode), 5);

    // The preset box of the "Project" tab is filled here once the settings panel exists.
    showLoadedControls();
    showBackground();
    if (! project.reloadSources())
        if (const auto problem = project.getFirstErrorText(); problem.isNotEmpty())
            workspace->getStatusBar().showText (problem, 8);
    repaint();
    return loaded;
}

void PluginAudioProcessorEditor::showBackground()
{
    // The load's copy, not the mini-plugin: a block never finds its lock held by the window.
    shownFacts = processor.getLoadFacts();
    background = {};
    if (const auto& picture = shownFacts->background; shownFacts->loaded && ! picture.isEmpty())
        background = Engine::PictureImage::decode (picture.getData(), picture.getSize(), Code::maxPictureSide);
}

void PluginAudioProcessorEditor::unloadPlugin()
{
    // A debug session ends with the panel's own Stop; the window leaves the debug mode.
    workspace->setDebugging (false);
    setControls (nullptr);
    background = {};
    processor.unloadPlugin();
    repaint();
}

void PluginAudioProcessorEditor::unloadPluginForClose() { unloadPlugin(); }

bool PluginAudioProcessorEditor::allowDocumentClose()
{
    auto& commands = workspace->getCommands();
    if (closeAgreed || ! commands.hasUnsavedChanges())
    {
        closeAgreed = false;
        return true;
    }

    // The host wants its answer now, and the panel's question never blocks: this request
    // is refused, and what the user then answers is the answer to the host's next one.
    if (! closeQuestionOpen)
    {
        closeQuestionOpen = true;
        commands.confirmUnsavedChanges (
            true, [safe = juce::Component::SafePointer<PluginAudioProcessorEditor> (this)] (bool goOn) {
                if (safe == nullptr)
                    return;
                safe->closeQuestionOpen = false;
                safe->closeAgreed = goOn;
            });
    }
    return false;
}

void PluginAudioProcessorEditor::postStatus (const juce::String& text, int displayMilliseconds, bool)
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    juce::MessageManager::callAsync ([safe, text, displayMilliseconds] {
        if (safe == nullptr)
            return;
        safe->workspace->setInstalling (false);
        safe->workspace->getStatusBar().showText (text, juce::jmax (1, (displayMilliseconds + 999) / 1000));
    });
}

} // namespace Ui
