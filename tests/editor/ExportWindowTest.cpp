// "Export to Plugin..." in a real window on a real processor: the "..." menu offers it without
// a live session in every mode, the window's save chooser is answered as a user would, and the
// real shells and a clang-14 build are laid end to end into the chosen file (a Sound's build
// copied whole) with "Plugin created." shown; every refusal, whichever of the window's states
// or files causes it, leaves the chosen file byte for byte as it was and says why. The way a
// user takes, a pointer's click on "..." and one on the item in the menu's own window, leads
// to the same export and the same refusal.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "workspace/build/Builder.h"

#include "../engine/EmptyUserFolders.h"
#include "../plugin/ExportBytes.h"
#include "AttachedLiveSession.h"
#include "FixtureSounds.h"
#include "GuiEnvironment.h"
#include "NamingDialogs.h"
#include "TransportWindow.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#if defined(VEMRA_EFFECT_SHELL) && defined(VEMRA_SYNTH_SHELL)

namespace
{
namespace fs = std::filesystem;
using ExportBytes::readBytes;
using Processor = Engine::PluginAudioProcessor;

void writeBytes (const fs::path& path, const std::string& bytes)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary | std::ios::trunc).write (bytes.data(), (std::streamsize) bytes.size());
}

/** Whether the bytes are those expected; a difference is told as its first offset and the
    sizes, not as megabytes of a shell. */
::testing::AssertionResult sameBytes (const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto differs = std::mismatch (actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first differing at offset "
                                         << (differs.first - actual.begin());
}

/** The panel's questions answered with a chosen button; their titles kept. */
class AnsweringDialogs : public NamingDialogs
{
public:
    using NamingDialogs::NamingDialogs;

    void ask (const juce::String& title, const juce::String& message, const juce::StringArray&,
              std::function<void (int)> onAnswer) override
    {
        asked.add (title + ": " + message);
        onAnswer (answer);
    }

    int answer = 0;
    juce::StringArray asked;
};

/** A window in one mode whose project "Exported" was just made from the template and saved,
    its release build (the known echo) where the builder puts it and the two shells in the
    projects folder's build folder, as the installer leaves them. */
struct ExportWindow
{
    explicit ExportWindow (int mode)
        : processor (mode, [] (Processor& p) { return new Ui::PluginAudioProcessorEditor (p); })
    {
        processor.prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<Ui::PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setSize (640, 310);
        auto held = std::make_unique<HeldWindowDialogs>();
        dialogs = held.get();
        editor->setWindowDialogs (std::move (held));
        auto answering = std::make_unique<AnsweringDialogs> ("Exported");
        questions = answering.get();
        editor->getWorkspace().setDialogs (std::move (answering));
        editor->projectMenuChosen (1);

        const auto shells = fs::path (
            Toolchain::getProjectsFolder().getChildFile ("build").getFullPathName().toStdString());
        fs::create_directories (shells);
        effectShell = shells / "Effect Plugin.so";
        synthShell = shells / "Synth Plugin.so";
        fs::copy_file (VEMRA_EFFECT_SHELL, effectShell);
        fs::copy_file (VEMRA_SYNTH_SHELL, synthShell);
        build = Code::Builder::buildFolderFor (editor->getProject())
                    .getChildFile ("Exported.so")
                    .getFullPathName()
                    .toStdString();
        fs::create_directories (build.parent_path());
        fs::copy_file (fixtureSound ("editor/fixtures/EchoEffect.cpp"), build);
    }

    ~ExportWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        processor.releaseResources();
    }

    /** Chooses "Export to Plugin..." and answers the chooser with the file. */
    void exportTo (const fs::path& chosen)
    {
        editor->moreMenuChosen (2);
        ASSERT_EQ (dialogs->questions.size(), 1u) << "the chooser did not open";
        dialogs->answer (juce::File (chosen.string()));
        dispatchPendingMessages();
    }

    /** The "..." menu's export item as it is offered: whether it is there under its name,
        and whether it is enabled. */
    struct MenuItem
    {
        bool present = false, enabled = false;
    };

    /** Clicks "..." with the display's pointer, then "Export to Plugin..." where the menu's
        window draws it; false when no menu opened or it had no such item. */
    bool clickExportItem (TestSupport::PointerAsUser& pointer)
    {
        // The window's first tick would lay it out as a host first shows it (400 wide, the
        // tabs out of sight until the user enlarges it) and start the installer, which
        // writes the shells these tests place; the window stays as this fixture made it.
        editor->stopTimer();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 640, 310)) << "the window was ticked already";
        dispatchUntil ([this] { return editor->isShowing(); });
        clickAsUser (pointer, editor->getSettings().moreButton);
        return clickMenuItemAsUser (pointer, "Export to Plugin...")
            && dispatchUntil ([this] { return ! dialogs->questions.empty() || ! dialogs->warnings.isEmpty(); });
    }

    MenuItem exportItem()
    {
        // The iterator keeps a reference to the menu: it must outlive the loop.
        const auto menu = editor->makeMoreMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == 2 && it.getItem().text == "Export to Plugin...")
                return { true, it.getItem().isEnabled };
        return {};
    }

    /** Installs the toolchain, starts a release build of the project and ticks the window until it shows "Build
        successful." (the builder then pauses) or the build ends otherwise. */
    bool buildUntilSuccessShows()
    {
        if (! Toolchain::installToolchain().succeeded())
            return false;
        auto& panel = editor->getWorkspace();
        panel.build();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (panel.getBuilder() != nullptr && ! panel.getBuilder()->isPausingAfterSuccess()
               && std::chrono::steady_clock::now() < deadline)
        {
            buildLog = panel.getBuilder()->getLog();
            editor->timerCallback();
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return panel.getBuilder() != nullptr && panel.getBuilder()->isPausingAfterSuccess();
    }

    Processor processor;
    std::unique_ptr<Ui::PluginAudioProcessorEditor> editor;
    HeldWindowDialogs* dialogs = nullptr;
    AnsweringDialogs* questions = nullptr;
    fs::path effectShell, synthShell, build;
    juce::String buildLog; // the builder's, as last seen
};

struct ModeCase
{
    const char* name;
    int mode;
    const char* shell; // null: a Sound's export is its build alone
    VemraPluginIdentity::Footer (*record) (const char*);
};

const ModeCase modeCases[] = {
    { "effect", Processor::modeEffect, VEMRA_EFFECT_SHELL, VemraPluginIdentity::makeEffect },
    { "instrument", Processor::modeInstrument, VEMRA_SYNTH_SHELL, VemraPluginIdentity::makeSynth },
    { "Sound", Processor::modeSound, nullptr, nullptr },
};

/** What the mode's export of the window's build is: its shell, the build and the record of
    its name, or a Sound's build alone. */
std::string expectedExport (const ModeCase& c, const ExportWindow& w)
{
    const auto echo = readBytes (w.build);
    if (c.shell == nullptr)
        return echo;
    return readBytes (c.shell) + echo + ExportBytes::recordBytes (c.record ("Exported"));
}

TEST (ExportWindow, InEveryModeTheChosenFileBecomesThePluginAndPluginCreatedShows)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        EmptyUserFolders folders;
        ExportWindow w (c.mode);
        ASSERT_EQ (w.editor->getProject().getName(), "Exported");
        ASSERT_TRUE (w.exportItem().present);
        EXPECT_TRUE (w.exportItem().enabled);

        // A name without the extension: the file written is the name with ".so".
        w.editor->moreMenuChosen (2);
        ASSERT_EQ (w.dialogs->questions.size(), 1u);
        const auto& question = w.dialogs->questions.front();
        EXPECT_EQ (question.title, "Export to Plugin...");
        EXPECT_EQ (question.patterns, "*.so");
        EXPECT_EQ (question.start, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
        const auto chosen = folders.home() / "exports" / "My Plugin";
        fs::create_directories (chosen.parent_path());
        w.dialogs->answer (juce::File (chosen.string()));
        dispatchPendingMessages();

        EXPECT_EQ (w.dialogs->warnings, juce::StringArray ("Export to Plugin: Plugin created."));
        EXPECT_TRUE (w.questions->asked.isEmpty()) << w.questions->asked.joinIntoString ("\n");
        const auto written = chosen.parent_path() / "My Plugin.so";
        EXPECT_TRUE (sameBytes (readBytes (written), expectedExport (c, w)));
        if (c.shell == nullptr)
            continue;
        VemraPluginIdentity::Footer readBack;
        ASSERT_TRUE (VemraPluginIdentity::read (written.c_str(), readBack));
        EXPECT_STREQ (readBack.name, "Exported");
    }
}

// As a user meets it: the display's pointer clicks "..." and then the item where the menu's
// own window drew it (a Sound's menu has one more item above it).
TEST (ExportWindow, ClickedThroughTheMenuWindowInEveryModeTheChosenFileBecomesThePlugin)
{
    TestSupport::PointerAsUser pointer;
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        EmptyUserFolders folders;
        ExportWindow w (c.mode);
        ASSERT_TRUE (w.clickExportItem (pointer)) << "no menu with the item opened, or the click chose nothing";

        ASSERT_EQ (w.dialogs->questions.size(), 1u);
        EXPECT_EQ (w.dialogs->questions.front().title, "Export to Plugin...");
        const auto chosen = folders.home() / "exports" / "My Plugin";
        fs::create_directories (chosen.parent_path());
        w.dialogs->answer (juce::File (chosen.string()));
        dispatchPendingMessages();

        EXPECT_EQ (w.dialogs->warnings, juce::StringArray ("Export to Plugin: Plugin created."));
        EXPECT_TRUE (sameBytes (readBytes (chosen.parent_path() / "My Plugin.so"), expectedExport (c, w)));
    }
}

// Unsaved edits do not grey the item out: the refusal comes once the file is chosen.
TEST (ExportWindow, ClickedThroughTheMenuWindowWithUnsavedEditsTheExportIsRefusedAndTheFileKept)
{
    TestSupport::PointerAsUser pointer;
    EmptyUserFolders folders;
    ExportWindow w (Processor::modeEffect);
    w.editor->getProject().getSource (0).getDocument().insertText (0, "// edited\n");
    const auto destination = folders.home() / "Kept.so";
    writeBytes (destination, "kept");

    ASSERT_TRUE (w.clickExportItem (pointer)) << "no menu with the item opened, or the click chose nothing";
    w.dialogs->answer (juce::File (destination.string()));
    dispatchPendingMessages();

    EXPECT_TRUE (sameBytes (readBytes (destination), "kept"));
    ASSERT_EQ (w.dialogs->warnings.size(), 1);
    EXPECT_TRUE (w.dialogs->warnings[0].contains ("Save and Build")) << w.dialogs->warnings[0];
}

TEST (ExportWindow, WithALiveSessionAttachedTheItemIsDisabledAndTheExportRefused)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        EmptyUserFolders folders;
        ExportWindow w (c.mode);
        w.editor->getWorkspace().setLiveSession (std::make_shared<EditorTests::AttachedLiveSession>());
        ASSERT_TRUE (w.exportItem().present);
        EXPECT_FALSE (w.exportItem().enabled);

        const auto destination = folders.home() / "Kept.so";
        writeBytes (destination, "kept");
        w.exportTo (destination);
        EXPECT_TRUE (sameBytes (readBytes (destination), "kept"));
        ASSERT_EQ (w.dialogs->warnings.size(), 1);
        EXPECT_TRUE (w.dialogs->warnings[0].contains ("Disconnect")) << w.dialogs->warnings[0];
        w.editor->getWorkspace().setLiveSession (nullptr);
    }
}

// The debug build of the known echo: loaded, the panel is in debug mode.
fs::path debugEcho()
{
    static TestSupport::TemporaryFolder folder ("vemra-export-debug");
    static const auto path = [] {
        const auto output = folder.path() / "DebugEcho.so";
        const auto result = TestSupport::buildSound (
            { { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "EchoEffect.cpp" },
              {},
              { "-D_DEBUG" },
              output });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return output;
    }();
    return path;
}

TEST (ExportWindow, EveryRefusalLeavesTheChosenFileByteForByteAndSaysWhy)
{
    const std::string kept = "an earlier export, kept";
    const struct
    {
        const char* what;
        std::function<fs::path (ExportWindow&, const fs::path& home)> prepare; // the file to choose
        const char* said;                                                      // empty: nothing is said
    } cases[] = {
        { "unsaved changes",
          [] (ExportWindow& w, const fs::path& home) {
              w.editor->getProject().getSource (0).getDocument().insertText (0, "// edited\n");
              return home / "Kept.so";
          },
          "Save and Build" },
        { "an unfinished build",
          [] (ExportWindow& w, const fs::path& home) {
              w.editor->getWorkspace().build();
              EXPECT_NE (w.editor->getWorkspace().getBuilder(), nullptr);
              return home / "Kept.so";
          },
          "Release mode" },
        { "debug mode",
          [] (ExportWindow& w, const fs::path& home) {
              EXPECT_TRUE (w.editor->loadPlugin (debugEcho().string(), true));
              w.editor->getWorkspace().update();
              EXPECT_NE (w.editor->getWorkspace().getFlags() & Code::Component::debugMode, 0);
              return home / "Kept.so";
          },
          "Release mode" },
        { "no build",
          [] (ExportWindow& w, const fs::path& home) {
              fs::remove (w.build);
              return home / "Kept.so";
          },
          "No binary version of the plugin has been built." },
        { "a missing shell",
          [] (ExportWindow& w, const fs::path& home) {
              fs::remove (w.effectShell);
              return home / "Kept.so";
          },
          "Effect Plugin.so" },
        { "a shell that is no library",
          [] (ExportWindow& w, const fs::path& home) {
              writeBytes (w.effectShell, "not a library\n");
              return home / "Kept.so";
          },
          "Effect Plugin.so" },
        { "a shell without VSTPluginMain",
          [] (ExportWindow& w, const fs::path& home) {
              writeBytes (w.effectShell, readBytes (w.build));
              return home / "Kept.so";
          },
          "does not export VSTPluginMain" },
        { "the shell as the file", [] (ExportWindow& w, const fs::path&) { return w.effectShell; }, "plug-in shell" },
        { "the other shell as the file", [] (ExportWindow& w, const fs::path&) { return w.synthShell; }, "plug-in shell" },
        { "the build as the file", [] (ExportWindow& w, const fs::path&) { return w.build; }, "which it is made from" },
        { "the name with .so, not replaced",
          [] (ExportWindow& w, const fs::path& home) {
              w.questions->answer = 1;
              return home / "Kept";
          },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EmptyUserFolders folders;
        ExportWindow w (Processor::modeEffect);
        const auto chosen = c.prepare (w, folders.home());
        const auto destination = fs::path (chosen).replace_extension (".so");
        if (! fs::exists (destination))
            writeBytes (destination, kept);
        const auto before = readBytes (destination);

        w.exportTo (chosen);
        EXPECT_TRUE (sameBytes (readBytes (destination), before));
        if (*c.said == 0)
        {
            EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
            ASSERT_EQ (w.questions->asked.size(), 1);
            EXPECT_TRUE (w.questions->asked[0].contains (destination.string())) << w.questions->asked[0];
            continue;
        }
        ASSERT_EQ (w.dialogs->warnings.size(), 1);
        EXPECT_TRUE (w.dialogs->warnings[0].contains (c.said)) << w.dialogs->warnings[0];
        EXPECT_FALSE (w.dialogs->warnings[0].contains ("Plugin created."));
    }
}

// "Build successful." stays a moment with the builder still there; its file is linked, so an
// export chosen then is made of it.
TEST (ExportWindow, AnExportRightAfterASuccessfulReleaseBuildIsMadeOfThatBuild)
{
    EmptyUserFolders folders;
    ExportWindow w (Processor::modeEffect);
    const auto echo = readBytes (w.build);
    ASSERT_TRUE (w.buildUntilSuccessShows()) << w.buildLog;
    const auto built = readBytes (w.build);
    ASSERT_FALSE (sameBytes (built, echo)) << "the build did not replace the fixture";

    w.exportTo (folders.home() / "Fresh.so");
    EXPECT_EQ (w.dialogs->warnings, juce::StringArray ("Export to Plugin: Plugin created."));
    // The shell is the one the installer delivered.
    EXPECT_TRUE (sameBytes (readBytes (folders.home() / "Fresh.so"),
                            readBytes (w.effectShell) + built
                                + ExportBytes::recordBytes (VemraPluginIdentity::makeEffect ("Exported"))));
}

// The name with ".so" put in was never shown by the chooser: replaced once the user agrees.
TEST (ExportWindow, AFileTheChooserNeverShowedIsReplacedOnlyWhenTheUserAgrees)
{
    EmptyUserFolders folders;
    ExportWindow w (Processor::modeEffect);
    writeBytes (folders.home() / "Taken.so", "an earlier export");
    w.questions->answer = 0;
    w.exportTo (folders.home() / "Taken.wav");

    ASSERT_EQ (w.questions->asked.size(), 1);
    EXPECT_TRUE (w.questions->asked[0].startsWith ("Export to Plugin: ")) << w.questions->asked[0];
    EXPECT_EQ (w.dialogs->warnings, juce::StringArray ("Export to Plugin: Plugin created."));
    EXPECT_TRUE (sameBytes (readBytes (folders.home() / "Taken.so"),
                            readBytes (VEMRA_EFFECT_SHELL) + readBytes (w.build)
                                + ExportBytes::recordBytes (VemraPluginIdentity::makeEffect ("Exported"))));
    EXPECT_FALSE (fs::exists (folders.home() / "Taken.wav"));
}
} // namespace

#endif
