// A live sound connected from the window, on a real processor in Sound mode: the window's own
// installer unpacks the toolchain, the carried build tool prepares and installs a proxy in
// place of a target built from the SDK's square-wave example (the live tests' target), and
// the window shows the connect's progress, attaches the session to the processor and the
// panel only once it is connected, and gives the original back byte for byte on disconnect.
// A window closed while connecting leaves nothing stuck, and a failed connect none of the
// folders it made; no connect starts while a build runs or over a sound a crash left
// connected. Unsaved edits are asked about before a connect and before a restore, and a
// cancelled question or a failed save starts nothing.
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "live/BelmorTarpo.h"
#include "live/LiveTeardown.h"
#include "toolchain/Folders.h"
#include "toolchain/Update.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/dialogs/ProjectDialogs.h"
#include "workspace/panel/StatusBar.h"
#include "workspace/project/Source.h"

#include "GuiEnvironment.h"
#include "LiveTargets.h"
#include "NamingDialogs.h"
#include "TransportWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using Editor = Ui::PluginAudioProcessorEditor;

/** The panel's questions answered with a chosen button (per title, or `answer`); what it
    asked and told is kept. */
class AnsweringDialogs : public Code::ProjectDialogs
{
public:
    void ask (const juce::String& title, const juce::String&, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        asked.add (title + ": " + buttons.joinIntoString ("|"));
        const auto chosen = answers.find (title);
        onAnswer (chosen != answers.end() ? chosen->second : answer);
    }
    void tell (const juce::String& title, const juce::String& message, bool, std::function<void()> done) override
    {
        told.add (title + ": " + message);
        if (done)
            done();
    }
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)> onAnswer) override
    {
        onAnswer (-1, {});
    }
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)> onChosen) override
    {
        onChosen ({});
    }

    int answer = -1;
    std::map<juce::String, int> answers;
    juce::StringArray asked, told;
};

/** The buttons of the question about unsaved changes, as the live commands put it. */
enum UnsavedAnswer
{
    save = 0,
    keepUnsaved = 1,
    cancel = 2
};
const juce::String unsavedQuestion = "Unsaved changes: Save|Keep unsaved|Cancel";
const juce::String disconnectQuestion = "Disconnect live sound: Deploy edits|Restore original|Cancel";

class LiveConnectWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        fs::create_directories (game);
        fs::copy_file (LiveTargets::squareTarget(), target);
        original = LiveTargets::contents (target);
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        ASSERT_NO_FATAL_FAILURE (openWindow());
    }

    void TearDown() override
    {
        editor.reset();
        EXPECT_TRUE (LiveTeardown::waitUntilIdle (600000));
        processor.releaseResources();
    }

    void openWindow()
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback();
        auto held = std::make_unique<HeldWindowDialogs>();
        windowDialogs = held.get();
        editor->setWindowDialogs (std::move (held));
        auto answering = std::make_unique<AnsweringDialogs>();
        panelDialogs = answering.get();
        editor->getWorkspace().setDialogs (std::move (answering));

        // The first tick starts the installer; the driver a connect runs is the installed one,
        // and the user works once it has welcomed them.
        bool welcomed = false;
        for (int tick = 0; tick < 24000 && ! welcomed; ++tick)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            dispatchPendingMessages();
            editor->timerCallback();
            welcomed = status() == Toolchain::Update::welcomeText;
        }
        ASSERT_TRUE (welcomed) << status();
    }

    juce::String status() { return editor->getWorkspace().getStatusBar().getText(); }

    /** Chooses "Connect to live sound..." in the source box and answers the chooser. */
    void connectFromSourceBox()
    {
        editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
        ASSERT_EQ (windowDialogs->questions.size(), 1u);
        EXPECT_EQ (windowDialogs->questions[0].title, "Connect to live sound...");
        EXPECT_EQ (windowDialogs->questions[0].patterns, "*.so");
        windowDialogs->answer (juce::File (target.string()));
        ASSERT_TRUE (editor->getLiveConnect().hasSession()) << panelDialogs->told.joinIntoString ("\n");
    }

    /** Ticks the window every 5 ms until `done`, at most ten minutes (two clang builds on a
        loaded machine under a sanitizer). */
    bool tickUntil (const std::function<bool()>& done)
    {
        for (int tick = 0; tick < 120000; ++tick)
        {
            editor->timerCallback();
            dispatchPendingMessages();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    /** The adapter folders left in the live folder. */
    int adapterFolders()
    {
        const auto live = fs::path (Toolchain::getProjectsFolder().getFullPathName().toStdString()) / "live";
        int found = 0;
        if (fs::is_directory (live))
            for (const auto& entry : fs::directory_iterator (live))
                found += entry.path().filename().string().rfind (".adapters-", 0) == 0 ? 1 : 0;
        return found;
    }

    /** What the live folder holds, by name, sorted. */
    std::vector<std::string> liveEntries()
    {
        const auto live = fs::path (Toolchain::getProjectsFolder().getFullPathName().toStdString()) / "live";
        std::vector<std::string> names;
        if (fs::is_directory (live))
            for (const auto& entry : fs::directory_iterator (live))
                names.push_back (entry.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    /** The first source of the window's project, named "Edited" and read from its file. */
    Code::Source& firstSource()
    {
        auto& project = editor->getProject();
        EXPECT_TRUE (project.setName ("Edited").wasOk());
        auto& source = project.getSource (0);
        EXPECT_TRUE (source.getFile().getParentDirectory().createDirectory());
        EXPECT_TRUE (source.getFile().replaceWithText ("// saved\n", false, false, "\n"));
        EXPECT_TRUE (source.load());
        return source;
    }

    /** Whether a session of another instance could take the target's lock now. */
    bool targetIsFree()
    {
        BelmorTarpo other (juce::File ("/nonexistent"));
        other.setTarget (juce::File (target.string()));
        return other.lockLiveSession();
    }

    TestSupport::TemporaryHome home;
    const fs::path game = home.home() / "Game Sounds";
    const fs::path target = game / "Square.so";
    std::string original;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeSound,
                                             [] (Engine::PluginAudioProcessor& p) { return new Editor (p); } };
    std::unique_ptr<Editor> editor;
    HeldWindowDialogs* windowDialogs = nullptr;
    AnsweringDialogs* panelDialogs = nullptr;
};
} // namespace

TEST_F (LiveConnectWindow, ConnectFromTheSourceBoxShowsProgressAttachesOnceConnectedAndDisconnectRestoresTheOriginal)
{
    ASSERT_NO_FATAL_FAILURE (connectFromSourceBox());
    auto& live = editor->getLiveConnect();

    // While it connects: the progress under its title, and nothing attached or silenced.
    juce::StringArray shown;
    bool attachedEarly = false;
    ASSERT_TRUE (tickUntil ([&] {
        if (live.getSession() != nullptr && live.getSession()->isBusy())
            attachedEarly = attachedEarly || processor.isLiveAttached()
                || editor->getWorkspace().getLiveSession() != nullptr;
        if (shown.isEmpty() || shown[shown.size() - 1] != status())
            shown.add (status());
        return live.getSession() == nullptr || ! live.getSession()->isBusy();
    }));
    ASSERT_NE (live.getSession(), nullptr) << status();
    ASSERT_TRUE (live.getSession()->isConnected()) << status();
    EXPECT_FALSE (attachedEarly);
    EXPECT_TRUE (shown.contains ("Preparing live sound: Compiling Tarpo")) << shown.joinIntoString ("\n");

    // Connected: attached to processor (whose block path then goes silent) and panel, the
    // proxy in place, the target's lock held, the adapters' folder gone.
    editor->timerCallback();
    EXPECT_TRUE (live.isAttached());
    EXPECT_TRUE (processor.isLiveAttached());
    EXPECT_NE (editor->getWorkspace().getLiveSession(), nullptr);
    EXPECT_EQ (status(), "Connected; waiting for host. Start enables live audio.");
    EXPECT_NE (LiveTargets::contents (target), original);
    EXPECT_EQ (adapterFolders(), 0);
    EXPECT_FALSE (targetIsFree());

    // A window opened again takes the session up: its menu disconnects, and its source box
    // starts no second connect.
    editor.reset();
    ASSERT_NO_FATAL_FAILURE (openWindow());
    auto& reopened = editor->getLiveConnect();
    EXPECT_TRUE (reopened.isAttached());
    bool disconnectOffered = false;
    const auto moreMenu = editor->makeMoreMenu();
    for (juce::PopupMenu::MenuItemIterator items (moreMenu); items.next();)
        disconnectOffered = disconnectOffered || items.getItem().text == "Disconnect from live sound...";
    EXPECT_TRUE (disconnectOffered);
    editor->connectLiveFromFile();
    EXPECT_TRUE (windowDialogs->questions.empty());
    EXPECT_EQ (status(), "A live sound is already connected in this Belmor; disconnect it first.");

    // Disconnect, restoring the original: asked, then the session ends and lets go.
    panelDialogs->answer = 1;
    editor->disconnectLive();
    EXPECT_EQ (panelDialogs->asked.joinIntoString ("\n"),
               "Disconnect live sound: Deploy edits|Restore original|Cancel");
    ASSERT_TRUE (tickUntil ([&] { return ! reopened.hasSession(); })) << status();
    EXPECT_EQ (status(), "Disconnected; live project retained.");
    EXPECT_FALSE (processor.isLiveAttached());
    EXPECT_EQ (editor->getWorkspace().getLiveSession(), nullptr);
    ASSERT_TRUE (LiveTeardown::waitUntilIdle (600000));
    EXPECT_EQ (LiveTargets::contents (target), original);
    EXPECT_FALSE (fs::exists (game / "Square.so.tarpo-session.json"));
    EXPECT_TRUE (targetIsFree());
    // The live project is kept: its workspace alone is left in the live folder.
    const auto left = liveEntries();
    ASSERT_EQ (left.size(), 1u);
    EXPECT_TRUE (fs::exists (fs::path (Toolchain::getProjectsFolder().getFullPathName().toStdString()) / "live"
                             / left[0] / "session.json"));
}

TEST_F (LiveConnectWindow, AWindowClosedWhileConnectingLeavesTheOriginalFreeAndNothingSilent)
{
    ASSERT_NO_FATAL_FAILURE (connectFromSourceBox());
    ASSERT_TRUE (tickUntil ([&] { return status().startsWith ("Preparing live sound: "); })) << status();
    ASSERT_FALSE (processor.isLiveAttached());

    editor.reset();
    ASSERT_TRUE (LiveTeardown::waitUntilIdle (600000));
    EXPECT_FALSE (processor.isLiveAttached());
    EXPECT_EQ (processor.getLiveSession(), nullptr);
    EXPECT_EQ (LiveTargets::contents (target), original);
    EXPECT_FALSE (fs::exists (game / "Square.so.tarpo-session.json"));
    EXPECT_EQ (liveEntries(), std::vector<std::string>()) << "the half-made workspace and the adapters are gone";
    EXPECT_TRUE (targetIsFree());
}

TEST_F (LiveConnectWindow, NoConnectStartsWhileABuildRuns)
{
    auto& panel = editor->getWorkspace();
    panel.setDialogs (std::make_unique<NamingDialogs> ("Building"));
    editor->projectMenuChosen (1);
    ASSERT_EQ (editor->getProject().getStoredName(), "Building");
    panel.build();
    ASSERT_NE (panel.getBuilder(), nullptr) << status();

    editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
    EXPECT_TRUE (windowDialogs->questions.empty());
    EXPECT_EQ (status(), "Connect to live sound is not available while a build runs.");
    EXPECT_FALSE (editor->getLiveConnect().hasSession());
}

TEST_F (LiveConnectWindow, ATargetAnotherSessionHoldsGetsTheLockTextAndOneACrashLeftConnectedIsRefused)
{
    // A session that serves the target keeps its journal beside it: the lock decides, and a
    // journal alone is a crash's.
    const std::string lockText = std::string ("Connect to live sound: ") + BelmorTarpo::lockRefusedText;
    const struct
    {
        bool heldElsewhere, journal;
        std::string told;
    } cases[] = {
        { true, false, lockText },
        { true, true, lockText },
        { false, true, "Recover live session: A live session of this sound was not cleanly disconnected" },
    };

    const auto journal = game / "Square.so.tarpo-session.json";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "held elsewhere " << c.heldElsewhere << ", journal " << c.journal);
        std::optional<BelmorTarpo> holder;
        if (c.heldElsewhere)
        {
            holder.emplace (juce::File ("/nonexistent"));
            holder->setTarget (juce::File (target.string()));
            ASSERT_TRUE (holder->lockLiveSession());
        }
        if (c.journal)
            std::ofstream (journal) << "{}";
        panelDialogs->told.clear();

        editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
        windowDialogs->answer (juce::File (target.string()));
        EXPECT_FALSE (editor->getLiveConnect().hasSession());
        ASSERT_EQ (panelDialogs->told.size(), 1);
        EXPECT_TRUE (panelDialogs->told[0].startsWith (c.told)) << panelDialogs->told[0];
        ASSERT_TRUE (LiveTeardown::waitUntilIdle (600000));
        if (c.journal)
        {
            EXPECT_EQ (LiveTargets::contents (journal), "{}");
        }
        EXPECT_EQ (LiveTargets::contents (target), original);
        EXPECT_EQ (adapterFolders(), 0);

        holder.reset();
        EXPECT_TRUE (targetIsFree());
        fs::remove (journal);
    }
}

TEST_F (LiveConnectWindow, AFailedConnectLeavesNoneOfTheFoldersItMadeAndKeepsWhatWasThere)
{
    // A C++ sound: the tool recovers its project into the workspace, then refuses it.
    const auto plain = game / "Plain.so";
    fs::copy_file (LiveTargets::cppTarget(), plain);
    const auto plainBytes = LiveTargets::contents (plain);
    const auto live = fs::path (Toolchain::getProjectsFolder().getFullPathName().toStdString()) / "live";
    fs::create_directories (live / "earlier");
    std::ofstream (live / "earlier" / "session.json") << "{}";

    editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
    windowDialogs->answer (juce::File (plain.string()));
    ASSERT_TRUE (editor->getLiveConnect().hasSession()) << panelDialogs->told.joinIntoString ("\n");
    ASSERT_TRUE (tickUntil ([&] { return ! editor->getLiveConnect().hasSession(); })) << status();
    // The tool refuses the mode only after it recovered the project into the workspace.
    EXPECT_TRUE (status().startsWith ("Live operation failed: ")) << status();
    EXPECT_TRUE (status().contains ("requires a Vemra (.v) Sound project")) << status();

    ASSERT_TRUE (LiveTeardown::waitUntilIdle (600000));
    EXPECT_EQ (liveEntries(), std::vector<std::string> { "earlier" });
    EXPECT_EQ (LiveTargets::contents (live / "earlier" / "session.json"), "{}");
    EXPECT_EQ (LiveTargets::contents (plain), plainBytes);
    EXPECT_FALSE (fs::exists (game / "Plain.so.tarpo-session.json"));
}

TEST_F (LiveConnectWindow, UnsavedEditsAreAskedAboutBeforeTheTargetIsChosenAndOnlyCancelStopsTheConnect)
{
    auto& source = firstSource();
    auto& document = source.getDocument();
    const auto file = source.getFile();

    // Nothing unsaved: nothing asked.
    editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
    EXPECT_TRUE (panelDialogs->asked.isEmpty());
    ASSERT_EQ (windowDialogs->questions.size(), 1u);
    windowDialogs->answer ({});

    const struct
    {
        const char* name;
        int answer;
        bool chooserAsked, saved;
    } cases[] = {
        { "Save", save, true, true },
        { "Keep unsaved", keepUnsaved, true, false },
        { "Cancel", cancel, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto onDisk = file.loadFileAsString();
        document.insertText (0, juce::String ("// before ") + c.name + "\n");
        panelDialogs->asked.clear();
        panelDialogs->answers["Unsaved changes"] = c.answer;

        editor->getSourceBox().setSelectedId (Editor::connectLiveItem, juce::sendNotificationSync);
        EXPECT_EQ (panelDialogs->asked.joinIntoString ("\n"), unsavedQuestion);
        EXPECT_EQ (file.loadFileAsString(), c.saved ? document.getAllContent() : onDisk);
        EXPECT_EQ (document.hasChangedSinceSavePoint(), ! c.saved);
        ASSERT_EQ (windowDialogs->questions.size(), c.chooserAsked ? 1u : 0u);
        if (c.chooserAsked)
        {
            EXPECT_EQ (windowDialogs->questions[0].title, "Connect to live sound...");
            windowDialogs->answer ({});
        }
        EXPECT_FALSE (editor->getLiveConnect().hasSession());
    }
}

TEST_F (LiveConnectWindow, ADisconnectStartsOnlyOnceUnsavedEditsAreSavedOrLetGo)
{
    ASSERT_NO_FATAL_FAILURE (connectFromSourceBox());
    auto& live = editor->getLiveConnect();
    ASSERT_TRUE (tickUntil ([&] { return live.getSession() == nullptr || ! live.getSession()->isBusy(); }));
    ASSERT_NE (live.getSession(), nullptr) << status();
    editor->timerCallback();
    ASSERT_TRUE (live.isAttached()) << status();
    auto* session = live.getSession();

    auto& source = firstSource();
    auto& document = source.getDocument();
    const auto file = source.getFile();
    const auto onDisk = file.loadFileAsString();
    document.insertText (0, "// edited while live\n");

    // Each of these disconnects nothing: the session stays connected with no operation run.
    const struct
    {
        const char* name;
        int disconnectAnswer, unsavedAnswer;
        bool changedElsewhere; // the file changed on disk, so no save succeeds
        juce::String asked;
    } refused[] = {
        { "Cancel", 2, save, false, disconnectQuestion },
        { "Restore original, then Cancel", 1, cancel, false, disconnectQuestion + "\n" + unsavedQuestion },
        { "Restore original, then a Save that fails", 1, save, true, disconnectQuestion + "\n" + unsavedQuestion },
        { "Deploy edits whose save fails", 0, save, true, disconnectQuestion },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        if (c.changedElsewhere)
        {
            ASSERT_TRUE (file.replaceWithText ("// changed elsewhere\n", false, false, "\n"));
        }
        panelDialogs->asked.clear();
        panelDialogs->answers["Disconnect live sound"] = c.disconnectAnswer;
        panelDialogs->answers["Unsaved changes"] = c.unsavedAnswer;

        editor->disconnectLive();
        EXPECT_EQ (panelDialogs->asked.joinIntoString ("\n"), c.asked);
        editor->timerCallback();
        EXPECT_EQ (live.getSession(), session);
        EXPECT_FALSE (session->isBusy()) << status();
        EXPECT_TRUE (session->isConnected());
        EXPECT_TRUE (document.hasChangedSinceSavePoint());
        EXPECT_EQ (file.loadFileAsString(), c.changedElsewhere ? "// changed elsewhere\n" : onDisk);
        ASSERT_TRUE (file.replaceWithText (onDisk, false, false, "\n"));
    }

    // Restore original, saving first: saved, then restored.
    panelDialogs->asked.clear();
    panelDialogs->answers["Disconnect live sound"] = 1;
    panelDialogs->answers["Unsaved changes"] = save;
    editor->disconnectLive();
    EXPECT_EQ (panelDialogs->asked.joinIntoString ("\n"), disconnectQuestion + "\n" + unsavedQuestion);
    EXPECT_EQ (file.loadFileAsString(), document.getAllContent());
    EXPECT_FALSE (document.hasChangedSinceSavePoint());
    ASSERT_TRUE (tickUntil ([&] { return ! live.hasSession(); })) << status();
    EXPECT_EQ (status(), "Disconnected; live project retained.");
    ASSERT_TRUE (LiveTeardown::waitUntilIdle (600000));
    EXPECT_EQ (LiveTargets::contents (target), original);
}
