// The "Project" tab's buttons in a real window on a real processor: where they sit, which
// menu items they offer when, the preset copy of a built effect's controls through the
// clipboard, a dropped picture becoming the background source, and a Build pressed while the
// window's installer still writes the data folder.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/Update.h"
#include "toolchain/fixtures/TemporaryHome.h"

#include "../engine/EmptyUserFolders.h"
#include "AttachedLiveSession.h"
#include "GuiEnvironment.h"
#include "NamingDialogs.h"
#include "support/PeerClick.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;

struct ProjectTabWindow
{
    explicit ProjectTabWindow (int mode = Engine::PluginAudioProcessor::modeEffect)
        : processor (mode, [] (Engine::PluginAudioProcessor& p) { return new Ui::PluginAudioProcessorEditor (p); })
    {
        // The processor is prepared at the same 256-sample block size that the copy test later
        // pushes through processBlock, and this happens before the editor exists.
        processor.prepareToPlay (48000.0, 256);
        // The processor hands out its editor as a base pointer. The concrete type is needed for
        // the Project-tab accessors, and the unique_ptr makes this struct the editor's owner.
        editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        // A desktop peer is needed so that click() can send real mouse events through it. The
        // 640×310 size is the layout the first test's button bounds are measured in.
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setSize (640, 310);
    }

    ~ProjectTabWindow()
    {
        // The editor is deleted while the processor it was made for is still prepared.
        // releaseResources then runs on a processor that has no editor left.
        editor.reset();
        processor.releaseResources();
    }

    /** Presses and releases the left button over a component of the window. */
    void click (juce::Component& target) { TestSupport::clickThroughPeer (*editor, target); }

    Engine::PluginAudioProcessor processor;
    std::unique_ptr<Ui::PluginAudioProcessorEditor> editor;
};

// A popup item reduced to id, text and enabled state. Comparing all three makes a test fail on a
// renumbered, renamed or wrongly greyed item.
struct MenuItemState
{
    int id;
    juce::String text;
    bool enabled;

    bool operator== (const MenuItemState& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled;
    }
};

// Google Test prints vector elements with this when a comparison fails, for example: 2 "Export to
// Plugin..." disabled.
std::ostream& operator<< (std::ostream& out, const MenuItemState& item)
{
    return out << item.id << " \"" << item.text << "\" " << (item.enabled ? "enabled" : "disabled");
}

// Separators are skipped, so the expected lists describe only the items and their order, wherever
// the menu puts its dividers.
std::vector<MenuItemState> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
    return items;
}

using EditorTests::AttachedLiveSession;

TEST (ProjectTab, TheFourButtonsSitWhereThePanelPlacesThem)
{
    EmptyUserFolders folders;
    ProjectTabWindow w;
    auto& settings = w.editor->getSettings();
    // The checks hold together as a grid. The more button starts at 179, one pixel inside the add
    // button's 150+30 edge. The about and copy buttons both end at 209, the same as 179+30.
    EXPECT_EQ (settings.addButton.getBounds(), juce::Rectangle<int> (150, 30, 30, 20));
    EXPECT_EQ (settings.moreButton.getBounds(), juce::Rectangle<int> (179, 30, 30, 20));
    EXPECT_EQ (settings.aboutButton.getBounds(), juce::Rectangle<int> (150, 60, 59, 20));
    EXPECT_EQ (settings.copyButton.getBounds(), juce::Rectangle<int> (15, 140, 194, 20));
    EXPECT_TRUE (settings.addButton.isShowing());
    // The property is read as a var and cast to bool, so a button without it reads false.
    EXPECT_TRUE ((bool) settings.copyButton.getProperties()[Ui::LookAndFeel_UI2::toolButtonProperty]);
    // At start the settings panel is the content of the current tab.
    EXPECT_EQ (w.editor->getTabs().getCurrentContentComponent(), &settings);
}

// One row of the menu table. The name feeds SCOPED_TRACE, live says whether a session is attached,
// and each vector is the expected item order.
struct MenuCase
{
    const char* name;
    int mode;
    bool live;
    std::vector<MenuItemState> projectMenu, moreMenu;
};

// A plug-in is exported in every mode, but never while a live session is attached; the
// WebAssembly export never is.
const MenuCase menuCases[] = {
    { "effect",
      Engine::PluginAudioProcessor::modeEffect,
      false,
      { { 1, "New project...", true }, { 2, "Create source file...", true }, { 3, "Open project file...", true } },
      { { 1, "Open Project Folder", true },
        { 2, "Export to Plugin...", true },
        { 3, "Export to WebAssembly", false } } },
    { "instrument",
      Engine::PluginAudioProcessor::modeInstrument,
      false,
      { { 1, "New project...", true }, { 2, "Create source file...", true }, { 3, "Open project file...", true } },
      { { 1, "Open Project Folder", true },
        { 2, "Export to Plugin...", true },
        { 3, "Export to WebAssembly", false } } },
    { "Sound",
      Engine::PluginAudioProcessor::modeSound,
      false,
      { { 1, "New project...", true }, { 2, "Create source file...", true }, { 3, "Open project file...", true } },
      { { 1, "Open Project Folder", true },
        { 4, "Connect to live sound...", true },
        { 2, "Export to Plugin...", true },
        { 3, "Export to WebAssembly", false } } },
    { "Sound with a live session",
      Engine::PluginAudioProcessor::modeSound,
      true,
      { { 1, "New project...", false }, { 2, "Create source file...", true }, { 3, "Open project file...", false } },
      { { 1, "Open Project Folder", true },
        { 4, "Disconnect from live sound...", true },
        { 2, "Export to Plugin...", false },
        { 3, "Export to WebAssembly", false } } },
};

TEST (ProjectTab, TheMenusOfferTheirItemsEnabledByTheSession)
{
    EmptyUserFolders folders;
    for (const auto& c : menuCases)
    {
        SCOPED_TRACE (c.name);
        ProjectTabWindow w (c.mode);
        if (c.live)
            w.editor->getWorkspace().setLiveSession (std::make_shared<AttachedLiveSession>());
        EXPECT_EQ (itemsOf (w.editor->makeProjectMenu()), c.projectMenu);
        EXPECT_EQ (itemsOf (w.editor->makeMoreMenu()), c.moreMenu);
        // The session is detached before the window of this iteration is destroyed.
        w.editor->getWorkspace().setLiveSession (nullptr);
    }
}

// The folder reaches the desktop's opener as its one argument, whatever its name holds.
TEST (ProjectTab, OpenProjectFolderHandsTheFolderToTheDesktopsOpenerWithoutAShell)
{
    EmptyUserFolders folders;
    const fs::path home (std::getenv ("HOME"));
    const auto bin = home / "bin";
    const auto record = home / "opened.txt";
    fs::create_directories (bin);
    {
        // The fake opener writes its first argument to a .part file and then renames it. The
        // polling loop below therefore sees the record only once it is complete.
        std::ofstream opener (bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part' && mv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    // owner_all makes the script executable. Without it, the opener could not be run from PATH.
    fs::permissions (bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv ("PATH");
    ::setenv ("PATH", (bin.string() + ":" + path).c_str(), 1);

    // If the name went through a shell, the quote and $(touch injected) would run touch and leave
    // a file named injected.
    const auto folder = home / "a \"$(touch injected)\" b";
    fs::create_directories (folder);
    ProjectTabWindow w;
    w.editor->getProject().setProjectFolder (juce::File (folder.string()));
    // Item 1 of the More menu is Open Project Folder, as in the menu table.
    w.editor->moreMenuChosen (1);

    // The opener may run after moreMenuChosen returns, so the test polls up to 500 × 10 ms, that
    // is five seconds.
    for (int i = 0; i < 500 && ! fs::exists (record); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ::setenv ("PATH", path.c_str(), 1);
    ASSERT_TRUE (fs::exists (record)) << "the opener never ran";
    std::ifstream opened (record);
    // The record must equal the whole path byte for byte. An argument that was split or re-quoted
    // fails here.
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (opened), {}), folder.string());
    EXPECT_FALSE (fs::exists (home / "injected"));
    // Both the home folder and the working directory are checked, because either could be where a
    // shell's touch would land.
    EXPECT_FALSE (fs::exists (fs::current_path() / "injected"));
}

TEST (ProjectTab, NewProjectFromTheMenuMakesTheTemplateAndShowsItsSources)
{
    EmptyUserFolders folders;
    ProjectTabWindow w;
    auto& panel = w.editor->getWorkspace();
    // The dialogs answer the naming question with Folder/Menu. The slash becomes a subfolder on
    // disk, and the project stores the name with a backslash.
    panel.setDialogs (std::make_unique<NamingDialogs> ("Folder/Menu"));

    // Item 1 of the Project menu is New project.
    w.editor->projectMenuChosen (1);

    const auto source = fs::path (std::getenv ("HOME")) / "Documents" / "Vemra Projects" / "src" / "Folder"
        / "Menu.cpp";
    EXPECT_TRUE (fs::exists (source));
    EXPECT_EQ (w.editor->getProject().getStoredName(), "Folder\\Menu");
    EXPECT_TRUE (panel.isEnabled());
    // The new project opens a tab for its source and a ".h" tab for its header.
    EXPECT_EQ (panel.getTabs().getTabNames(), juce::StringArray ({ "Menu.cpp", ".h" }));
    // Nothing is built yet, so nothing loads.
    EXPECT_FALSE (w.editor->isPluginLoaded());
    EXPECT_EQ (panel.getStatusBar().getText(), "NB: No plugin loaded.");
}

TEST (ProjectTab, CopySettingsPutsTheControlValuesOnTheClipboardWithButtonsAndMetersAsZero)
{
    EmptyUserFolders folders;
    TestSupport::TemporaryFolder built ("vemra-project-tab");
    const auto effect = built.path() / "WidgetEffect.so";
    const auto result = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "WidgetEffect.cpp" }, {}, {}, effect });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    ProjectTabWindow w;
    ASSERT_TRUE (w.editor->loadPlugin (effect.string(), true));

    // Gain, Trigger (held), Invert, Tilt, Mode, Level (a meter the block sets), Bend, Flat.
    w.processor.setControlValue (0, 1.5f, false);
    w.processor.setControlValue (1, 1.0f, false);
    w.processor.setControlValue (2, 1.0f, false);
    w.processor.setControlValue (3, -0.25f, false);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // A single 0.5 impulse at sample 10 of one block gives the Level meter at index 5 something to
    // measure. The assertion makes sure it rose above zero.
    buffer.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    w.processor.processBlock (buffer, midi);
    ASSERT_GT (w.processor.getControlValue (5, false), 0.0f);

    // The clipboard is primed with other text, so a copy that wrote nothing would fail the check.
    juce::SystemClipboard::copyTextToClipboard ("before");
    w.click (w.editor->getSettings().copyButton);
    // Trigger was set to 1 but reads 0 as a button. Level was above 0 but reads 0 as a meter. 1.5f
    // and -0.25f keep their f, and 0, 8192 and 1 are values the test never set.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               "{ \"Copied Preset\", { 1.5f, 0, 1, -0.25f, 0, 0, 8192, 1 } },");
}

// A Sound whose controls belong to parts: the copy offers each part's controls, and an input
// control is copied as 0.
TEST (ProjectTab, CopySettingsOfASoundMadeOfPartsCopiesOnePartsControlsWithItsInputsAsZero)
{
    EmptyUserFolders folders;
    TestSupport::TemporaryFolder built ("vemra-project-tab-sound");
    const auto sound = built.path() / "ScopedSound.so";
    const auto result = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "HostedSound.cpp" },
          {},
          { "-DSCOPES" },
          sound });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    ProjectTabWindow w (Engine::PluginAudioProcessor::modeSound);
    ASSERT_TRUE (w.editor->loadPlugin (sound.string(), true));
    // Level, Pitch (Hz), Wave, Steps.
    w.processor.setControlValue (0, 0.5f, false);
    w.processor.setControlValue (1, 440.0f, false);
    w.processor.setControlValue (2, 1.0f, false);
    w.processor.setControlValue (3, 250.0f, false);

    // Wave appears in the full copy and in neither part's copy. So a control may belong to no
    // scope.
    EXPECT_EQ (w.editor->getControlScopes(), juce::StringArray ({ "Tone", "Steps" }));
    // Steps was set to 250 but is copied as 0, being the input control.
    EXPECT_EQ (w.editor->makeSettingsText ({}), "{ \"Copied Preset\", { 0.5f, 440, 1, 0 } },");
    EXPECT_EQ (w.editor->makeSettingsText ("Tone"), "{ \"Copied Preset\", { 0.5f, 440 } },");
    // The Steps part holds only that input, so its copy is a single 0.
    EXPECT_EQ (w.editor->makeSettingsText ("Steps"), "{ \"Copied Preset\", { 0 } },");
    // A scope no control names copies them all.
    EXPECT_EQ (w.editor->makeSettingsText ("Elsewhere"), w.editor->makeSettingsText ({}));
}

// The scope names are the sound's memory: names that cannot be read leave the copy without
// parts (all controls, inputs still as 0) and the host running.
TEST (ProjectTab, CopySettingsOfASoundWhosePartNamesCannotBeReadCopiesAllControls)
{
    EmptyUserFolders folders;
    TestSupport::TemporaryFolder built ("vemra-project-tab-sound");
    const auto sound = built.path() / "UnreadableScopes.so";
    const auto result = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "HostedSound.cpp" },
          {},
          { "-DSCOPES", "-DSCOPE_NAMES_UNREADABLE" },
          sound });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    ProjectTabWindow w (Engine::PluginAudioProcessor::modeSound);
    ASSERT_TRUE (w.editor->loadPlugin (sound.string(), true));
    // Steps is left unset here. It is copied as 0 in either case.
    w.processor.setControlValue (0, 0.5f, false);
    w.processor.setControlValue (1, 440.0f, false);
    w.processor.setControlValue (2, 1.0f, false);

    // With no readable names there are no scopes, so an empty scope and "Tone" both give all four
    // controls.
    EXPECT_TRUE (w.editor->getControlScopes().isEmpty());
    for (const auto* scope : { "", "Tone" })
        EXPECT_EQ (w.editor->makeSettingsText (scope), "{ \"Copied Preset\", { 0.5f, 440, 1, 0 } },") << scope;
}

TEST (ProjectTab, ADroppedPictureBecomesTheBackgroundSourceInATabOfItsOwn)
{
    EmptyUserFolders folders;
    ProjectTabWindow w;
    auto& panel = w.editor->getWorkspace();
    panel.setDialogs (std::make_unique<NamingDialogs> ("Pictured"));
    // A new project supplies the source and header tabs that the Background tab is added after.
    w.editor->projectMenuChosen (1);
    ASSERT_EQ (panel.getTabs().getTabNames(), juce::StringArray ({ "Pictured.cpp", ".h" }));

    // An 8×8 transparent image with one red pixel, encoded as PNG in memory.
    juce::Image picture (juce::Image::ARGB, 8, 8, true);
    picture.setPixelAt (3, 3, juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    // The extension is written in capitals. The check accepts it regardless of case.
    const auto file = juce::File (std::getenv ("HOME")).getChildFile ("Picture.PNG");
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));

    EXPECT_TRUE (w.editor->isInterestedInFileDrag ({ file.getFullPathName() }));
    // Two paths are refused even when they name the same picture.
    EXPECT_FALSE (w.editor->isInterestedInFileDrag ({ file.getFullPathName(), file.getFullPathName() }));
    w.editor->filesDropped ({ file.getFullPathName() }, 10, 10);

    const auto text = w.editor->getProject().getBackground().getDocument().getAllContent();
    // The whole PNG comes out as one quoted Base64 run after the #define line.
    EXPECT_EQ (text, "#define BACKGROUND \\\n\"" + juce::Base64::toBase64 (png.getData(), png.getDataSize()) + "\"");
    const auto names = panel.getTabs().getTabNames();
    ASSERT_GE (names.size(), 3);
    // The background's tab comes third, after the ".cpp" and ".h" tabs.
    EXPECT_EQ (names[2], "Background");

    // A second drop replaces the text and adds no second tab.
    w.editor->filesDropped ({ file.getFullPathName() }, 10, 10);
    // Comparing with the first name list proves the second drop changed no tab.
    EXPECT_EQ (panel.getTabs().getTabNames(), names);

    // A FIFO named like a picture is left alone instead of holding the window until a writer comes.
    const auto fifo = juce::File (std::getenv ("HOME")).getChildFile ("Pipe.png");
    // The FIFO is owner read/write. Opening it for reading would block until some writer opened
    // it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    w.editor->filesDropped ({ fifo.getFullPathName() }, 10, 10);
    // The background text is unchanged, so the FIFO was not read.
    EXPECT_EQ (w.editor->getProject().getBackground().getDocument().getAllContent(), text);
}

TEST (ProjectTab, ABuildPressedWhileTheInstallerWritesTheSdkWaitsForItAndThenCompiles)
{
    TestSupport::TemporaryHome home;
    // The variable is removed from the temporary environment for this test.
    home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
    ProjectTabWindow w;
    auto& panel = w.editor->getWorkspace();
    panel.setDialogs (std::make_unique<NamingDialogs> ("Early"));
    w.editor->projectMenuChosen (1);

    // The first tick starts the installer, which unpacks the whole toolchain: a Build
    // pressed now must not compile against a half-written SDK.
    w.editor->timerCallback();
    // The taller window gives the code panel room to show. The second tick lays it out.
    w.editor->setSize (640, 800);
    w.editor->timerCallback();
    ASSERT_TRUE (panel.isVisible());
    w.click (panel.getButton (Code::Component::buildButton));
    // The welcome text would mean the install had already finished, and the test would no longer
    // cover a Build made during the install.
    ASSERT_NE (panel.getStatusBar().getText(), Toolchain::Update::welcomeText) << "the install ended before Build";
    EXPECT_TRUE (panel.isWaitingForInstall());
    // While waiting for the install, Build has not yet created a builder.
    EXPECT_EQ (panel.getBuilder(), nullptr);

    // Ticks every 5 ms until the build has started and ended: bounded at four minutes.
    bool started = false, ended = false;
    // 48000 ticks × 5 ms is 240 seconds.
    for (int tick = 0; tick < 48000 && ! ended; ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // Queued messages are handled before each tick, so the installer's and builder's callbacks
        // can arrive.
        dispatchPendingMessages();
        w.editor->timerCallback();
        // The first tick that sees a builder marks the start. The stamp must already exist by
        // then.
        if (panel.getBuilder() != nullptr && ! started)
        {
            started = true;
            // The install's stamp is written last: the data folder is complete.
            EXPECT_TRUE (
                Toolchain::getToolchainFolder().getChildFile (Toolchain::Installer::stampFileName).existsAsFile());
        }
        else if (panel.getBuilder() == nullptr && started)
        {
            // The builder has gone back to null after having existed, so the build has ended.
            ended = true;
        }
    }
    ASSERT_TRUE (ended) << panel.getStatusBar().getText();
    EXPECT_TRUE (w.editor->isPluginLoaded()) << panel.getStatusBar().getText();
    // A finished build that loaded its plugin leaves the Errors tab unselected.
    EXPECT_NE (panel.getTabs().getCurrentTabName(), "Errors");
}
} // namespace
