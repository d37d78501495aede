// The window's answers to the "Project" tab's buttons (the "+" and "..." menus, About, the
// preset copy) and to a picture dropped on it.
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/SettingsText.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "platform/RegularFile.h"
#include "toolchain/InstalledVersion.h"

#include <limits>
#include <string>

namespace Ui
{
namespace
{
// Item ids start at 1 because showMenuAsync reports 0 when the menu is dismissed without a choice.
enum ProjectMenuItem
{
    newProjectItem = 1,
    createSourceFileItem = 2,
    openProjectFileItem = 3
};

enum MoreMenuItem
{
    openFolderItem = 1,
    exportPluginItem = 2,
    exportWebAssemblyItem = 3,
    liveItem = 4
};
} // namespace

void PluginAudioProcessorEditor::showMenu (juce::PopupMenu menu, juce::Button& button,
                                           void (PluginAudioProcessorEditor::*chosen) (int))
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    menu.setLookAndFeel (&lookMain);
    // The menu's callback runs later, so it calls the chosen member only while the editor still
    // exists and an item was picked.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), [safe, chosen] (int itemId) {
        if (safe != nullptr && itemId != 0)
            (safe.getComponent()->*chosen) (itemId);
    });
}

//==============================================================================
juce::PopupMenu PluginAudioProcessorEditor::makeProjectMenu()
{
    // While a live session runs, new and open project are disabled; creating a source file still
    // needs only a project folder.
    const bool live = workspace->getLiveSession() != nullptr;
    juce::PopupMenu menu;
    menu.addItem (newProjectItem, "New project...", ! live);
    menu.addItem (createSourceFileItem, "Create source file...", project.getFolder() != juce::File());
    menu.addItem (openProjectFileItem, "Open project file...", ! live);
    return menu;
}

void PluginAudioProcessorEditor::projectMenuChosen (int itemId)
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    auto& commands = workspace->getCommands();

    if (itemId == newProjectItem)
    {
        // A created project is opened again through chooseProject by its stored name, which also
        // reloads the plugin.
        commands.newProject ([safe] (bool created) {
            if (safe != nullptr && created)
                safe->chooseProject (safe->project.getStoredName());
        });
    }
    else if (itemId == createSourceFileItem)
    {
        commands.createSourceFile ([] (bool) {});
    }
    else if (itemId == openProjectFileItem)
    {
        // An opened project file shows the code area at its default size.
        commands.openProjectFile ([safe] (bool opened) {
            // The project chooser and the language choice show the project once they exist.
            if (safe != nullptr && opened)
                safe->setCodeVisible (true, false);
        });
    }
}

void PluginAudioProcessorEditor::chooseProject (const juce::String& pathOrName)
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    // The running plugin is unloaded before the project is opened.
    unloadPlugin();

    const bool found = workspace->getCommands().openProject (pathOrName);
    // openProject can delete the editor, so nothing of it is touched afterwards.
    if (safe == nullptr)
        return;
    // The workspace is disabled when no source was found, but a plugin load is still tried.
    workspace->setEnabled (found);
    if (! found)
        workspace->getStatusBar().showText ("NB: No source available.", 5);

    // A plugin status code of 10 shows outdatedPluginText instead of the general message.
    if (! loadPlugin (pathOrName, true) && safe != nullptr)
        workspace->getStatusBar().showText (
            processor.getPluginStatusCode() == 10 ? outdatedPluginText (soundMode) : "NB: No plugin loaded.", 5);
}

//==============================================================================
juce::PopupMenu PluginAudioProcessorEditor::makeMoreMenu()
{
    juce::PopupMenu menu;
    menu.addItem (openFolderItem, "Open Project Folder");

    // The live item exists only in sound mode, and moreMenuChosen checks soundMode again before
    // acting on it.
    if (soundMode)
    {
        menu.addSeparator();
        menu.addItem (liveItem, hasLiveSession() ? "Disconnect from live sound..." : "Connect to live sound...");
    }
    // An export is made from a build of its own; a live session's edits reach a host only
    // through a deploy.
    menu.addSeparator();
    menu.addItem (exportPluginItem, "Export to Plugin...", ! hasLiveSession());
    menu.addItem (exportWebAssemblyItem, "Export to WebAssembly", false);
    return menu;
}

void PluginAudioProcessorEditor::moreMenuChosen (int itemId)
{
    // A folder that does not exist on disk is silently ignored.
    if (itemId == openFolderItem && project.getFolder().isDirectory())
        windowDialogs->showInFileBrowser (project.getFolder());
    else if (itemId == exportPluginItem)
        exportToPlugin();
    else if (itemId == liveItem && soundMode)
        hasLiveSession() ? disconnectLive() : connectLiveFromFile();
}

//==============================================================================
juce::String PluginAudioProcessorEditor::getAboutText() const
{
    return SettingsText::aboutText (SettingsText::shortVersion (VEMRA_PLUGIN_VERSION),
                                    Toolchain::readInstalledVersion());
}

void PluginAudioProcessorEditor::showAbout()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Vemra Belmor", getAboutText());
    dialogs.addCurrentlyModal();
}

//==============================================================================
juce::StringArray PluginAudioProcessorEditor::getControlScopes()
{
    // The parts as the load read them: the window never calls into the sound that plays.
    const int count = (int) juce::jmin (displayedControls->count, MiniPlugin::Parameters::capacity());
    return processor.getLoadFacts()->getScopes (count);
}

juce::String PluginAudioProcessorEditor::makeSettingsText (const juce::String& scope)
{
    const int count = (int) juce::jmin (displayedControls->count, MiniPlugin::Parameters::capacity());
    const auto facts = processor.getLoadFacts();
    // copySettings passes an empty scope for its "Copy all settings" item and a scope name
    // otherwise.
    const auto range = facts->getScopeRange (scope, count);

    std::vector<float> values;
    for (int i = range.getStart(); i < range.getEnd(); ++i)
    {
        const auto type = displayedControls->items[i].type;
        // Buttons, meters and inputs write 0 rather than being skipped, so the text keeps one
        // value per control in the range.
        const bool valueless = type == MiniPlugin::Parameter::BUTTON || type == MiniPlugin::Parameter::METER;
        values.push_back (valueless || facts->isInput (i) ? 0.0f : processor.getControlValue (i, false));
    }
    return SettingsText::presetText (values);
}

void PluginAudioProcessorEditor::copySettings()
{
    const auto scopes = getControlScopes();
    // With no scopes there is nothing to pick, so the settings text is copied at once without a
    // menu.
    if (scopes.isEmpty())
    {
        juce::SystemClipboard::copyTextToClipboard (makeSettingsText ({}));
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Copy all settings");
    // Item k + 1 names scope k − 1: item 3 copies scopes[1].
    for (int k = 1; k <= scopes.size(); ++k)
        menu.addItem (k + 1, "Copy referenced controls " + juce::String (k));

    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    menu.setLookAndFeel (&lookMain);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settings->copyButton),
                        [safe, scopes] (int itemId) {
        if (safe == nullptr || itemId <= 0)
            return;
        const auto text = safe->makeSettingsText (itemId == 1 ? juce::String() : scopes[itemId - 2]);
        // An empty text leaves the clipboard unchanged.
        if (text.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (text);
    });
}

//==============================================================================
bool PluginAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return SettingsText::isBackgroundPicture (files);
}

void PluginAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first dropped file is used, and it must exist as a file.
    if (SettingsText::isBackgroundPicture (files) && juce::File (files[0]).existsAsFile())
        makeBackgroundSource (juce::File (files[0]));
}

void PluginAudioProcessorEditor::makeBackgroundSource (const juce::File& picture)
{
    // A dropped name can stand for a FIFO or a device, which would hold the message thread.
    const auto read = Platform::readRegularFile (picture.getFullPathName().toStdString(),
                                                 std::numeric_limits<std::size_t>::max());
    // A failed read drops the picture without a message.
    if (! read)
        return;
    const auto& bytes = read.value();

    // The editor of the background decodes its picture again after each change of its text.
    project.getBackground().getDocument().replaceAllContent (
        SettingsText::backgroundSource (juce::MemoryBlock (bytes.data(), bytes.size())));
    // Switches to the background tab after its text is replaced.
    workspace->showBackgroundTab();
}
} // namespace Ui
