// The code panel as the plug-in window drives it: real buttons pressed through the window
// system, the window's 50 ms tick, the real builder and toolchain, and a fake window over a
// real processor.
#include "BuildFixture.h"
#include "WindowLikeLook.h"

#include "support/Screenshot.h"
#include "workspace/panel/Component.h"
#include "engine/debug/DebugState.h"
#include "workspace/console/ConsoleOutput.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/look/WindowLook.h"

#include <gmock/gmock.h>

#include <thread>

namespace WorkspaceTest
{
namespace
{
std::string str (const juce::String& s) { return s.toStdString(); }

/** A step debugger that runs until it is detached, then ends after one more tick. */
class ScriptedDebugger : public Code::DebugSession
{
public:
    bool advance() override
    {
        ++ticks;
        return detached;
    }
    juce::String getStatusText() const override { return detached ? "Stopping..." : "Debugging..."; }
    double getProgress() const override { return detached ? 1.0 : 0.5; }
    void detach() override { detached = true; }
    bool detachIfDebugging() override
    {
        ++detachRequests;
        detached = true;
        return true;
    }
    void resume() override { ++resumes; }
    void sendCommand (const juce::String& command) override { commands.add (command); }
    juce::String getStopFile() const override { return stopFile; }
    int getStopLine() const override { return stopLine; }
    int getStopColumn() const override { return stopColumn; }
    juce::String takeOutput() override { return {}; }
    Debug::State* getSharedBlock() override { return block.get(); }
    void setBreakpointEnabled (const juce::File&, int, bool) override {}

    std::unique_ptr<Debug::State> block = std::make_unique<Debug::State>();
    juce::String stopFile;
    int stopLine = 0, stopColumn = 0;
    bool detached = false;
    int ticks = 0, detachRequests = 0, resumes = 0;
    juce::StringArray commands;
};

/** A live session that records what the panel asks of it. */
class RecordingLiveSession : public Code::LiveSession
{
public:
    bool isBusy() const override { return busy; }
    void queueRebuild (const juce::String& option) override { rebuilds.add (option); }
    void loadOrUnload() override { ++loadToggles; }
    bool wantsSourcesSavedOnClose() const override { return false; }
    void release() override { ++releases; }

    bool busy = false;
    juce::StringArray rebuilds;
    int loadToggles = 0, releases = 0;
};

class PanelFixture : public BuildFixture
{
protected:
    void SetUp() override
    {
        BuildFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.cpp").existsAsFile())
            << "the installer gives the template effect";
        // The panel opens a project in the DSP language first; these tests drive the C++
        // template, so the installed DSP-language one (built through the adapters) goes.
        ASSERT_TRUE (Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.v").deleteFile());
    }

    void TearDown() override
    {
        if (panel != nullptr)
            panel->removeFromDesktop();
        panel.reset();
        project.reset();
    }

    void openPanel (int width = 900, int height = 500)
    {
        project = std::make_unique<Code::ProjectRecord> (0);
        panel = std::make_unique<Code::Component> (Engine::PluginAudioProcessor::modeEffect, project.get(), &host);
        panel->setBounds (40, 40, width, height);
        panel->addToDesktop (0);
        panel->setVisible (true);
        ASSERT_NE (panel->getPeer(), nullptr);
    }

    void mouse (juce::Point<int> where, bool down)
    {
        clock += 30;
        panel->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where.toFloat(),
                                            down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                 : juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure, 0.0f, clock);
    }

    void press (juce::Component& target)
    {
        const auto centre = panel->getLocalPoint (&target, target.getLocalBounds().getCentre());
        mouse (centre, false);
        mouse (centre, true);
    }

    void release (juce::Component& target)
    {
        mouse (panel->getLocalPoint (&target, target.getLocalBounds().getCentre()), false);
    }

    void click (juce::Component& target)
    {
        press (target);
        release (target);
    }

    void key (int code)
    {
        panel->getPeer()->handleKeyPress (juce::KeyPress (code, juce::ModifierKeys::ctrlModifier, 0));
    }

    juce::TextButton& button (int index) { return panel->getButton (index); }

    /** One tick of the window's timer. */
    void tick()
    {
        panel->update();
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    /** Ticks until the build has ended; the status texts in the order they were shown, and a
        snapshot of the panel taken at "Build successful.". */
    juce::StringArray tickThroughBuild (juce::Image* atSuccess = nullptr)
    {
        juce::StringArray statuses;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (panel->getBuilder() != nullptr && std::chrono::steady_clock::now() < deadline)
        {
            tick();
            const auto text = panel->getStatusBar().getText();
            if (statuses.isEmpty() || statuses[statuses.size() - 1] != text)
            {
                statuses.add (text);
                if (text == "Build successful." && atSuccess != nullptr)
                    *atSuccess = panel->createComponentSnapshot (panel->getLocalBounds());
            }
        }
        EXPECT_EQ (panel->getBuilder(), nullptr) << "the build did not end";
        return statuses;
    }

    juce::StringArray tabNames() { return panel->getTabs().getTabNames(); }

    std::unique_ptr<Code::ProjectRecord> project;
    std::unique_ptr<Code::Component> panel;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

bool mostly (juce::Colour c, char channel)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    switch (channel)
    {
        case 'r': return r > g + 30 && r > b + 30;
        case 'g': return g > r + 30 && g > b + 30;
        default: return false;
    }
}
} // namespace

TEST_F (PanelFixture, CtrlBDuringThePauseAfterSuccessIsQueuedAndBuildsWhenThePauseEnds)
{
    openPanel();
    tick();
    key ('B');
    auto* first = panel->getBuilder();
    ASSERT_NE (first, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (panel->getBuilder() == first && panel->getStatusBar().getText() != "Build successful."
           && std::chrono::steady_clock::now() < deadline)
        tick();
    ASSERT_EQ (panel->getBuilder(), first);
    ASSERT_EQ (panel->getStatusBar().getText(), "Build successful.") << "in the pause";

    key ('B');
    EXPECT_EQ (panel->getBuilder(), first) << "the pause is not cut short";
    tick();
    if (panel->getBuilder() == first)
    {
        EXPECT_EQ (panel->getStatusBar().getText(), "Build successful. The next build starts when this pause ends.");
    }

    while (panel->getBuilder() == first && std::chrono::steady_clock::now() < deadline)
        tick();
    ASSERT_NE (panel->getBuilder(), nullptr) << "the queued build started when the pause ended";
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState());

    const auto statuses = tickThroughBuild();
    EXPECT_EQ (statuses[statuses.size() - 2], "Build successful.") << str (statuses.joinIntoString (" | "));
    EXPECT_TRUE (host.isPluginLoaded());
}

TEST_F (PanelFixture, BuildOfTheTemplateEffectShowsEveryStepThenPlaysAndTheLoadButtonToggles)
{
    openPanel();
    EXPECT_EQ (str (tabNames().joinIntoString (" ")), "MyEffect.cpp .h") << "the header joins its source's tab";
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Load");

    press (button (Code::Component::buildButton));
    auto* running = panel->getBuilder();
    ASSERT_NE (running, nullptr) << "Build acts when pressed";
    release (button (Code::Component::buildButton));
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState());

    // A release build under way is not replaced, neither by the button nor by its key.
    click (button (Code::Component::buildButton));
    key ('B');
    EXPECT_EQ (panel->getBuilder(), running);

    // The steps' texts keep the time limit of the message before them (none here), so a
    // build slower than that limit on a loaded machine still shows every step that waits:
    // a tick runs on through the save, the clean-up and the reload, which start no tool.
    panel->getStatusBar().showText ({}, -1);
    juce::Image atSuccess;
    const auto statuses = tickThroughBuild (&atSuccess);
    EXPECT_EQ (str (statuses.joinIntoString (" | ")),
               "Compiling plugin... | Compiling includes... | Embedding source... | Linking plugin... | "
               "Build successful. | ");
    EXPECT_FALSE (button (Code::Component::buildButton).getToggleState());
    EXPECT_EQ (panel->getProgress(), 1.0);

    ASSERT_TRUE (atSuccess.isValid());
    TestSupport::keepScreenshot (atSuccess, "workspace", "code-panel-build-successful");
    const auto bar = panel->getStatusBar().getBounds();
    EXPECT_TRUE (mostly (atSuccess.getPixelAt (bar.getX() + 6, bar.getCentreY()), 'g'))
        << "the progress fill of a finished build";
    EXPECT_TRUE (mostly (atSuccess.getPixelAt (bar.getRight() - 6, bar.getCentreY()), 'g')) << "filled to the end";

    // The new mini-plugin plays: the template's gain starts at 0.5.
    tick();
    ASSERT_TRUE (host.isPluginLoaded());
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    auto out = play();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 0.5f) << i;

    // Unload, then load the project's mini-plugin again.
    press (button (Code::Component::loadButton));
    EXPECT_FALSE (host.isPluginLoaded()) << "unloaded on the press";
    release (button (Code::Component::loadButton));
    EXPECT_FALSE (host.isPluginLoaded());
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Load");
    click (button (Code::Component::loadButton));
    EXPECT_TRUE (host.isPluginLoaded());
    tick();
    EXPECT_EQ (button (Code::Component::loadButton).getButtonText(), "Unload");
    out = play();
    EXPECT_FLOAT_EQ (out[10], rampAt (10) * 0.5f);
}

TEST_F (PanelFixture, ACompileErrorShowsTheErrorsTabWhoseDiagnosticJumpsToTheLine)
{
    openPanel();
    auto& document = project->getSource (0).getDocument();
    const auto text = document.getAllContent().replace ("const float gain = parameters[0].value;",
                                                        "const float gain = parameters[0].value * missingGain;");
    ASSERT_NE (text, document.getAllContent());
    document.replaceAllContent (text);
    const int errorLine = juce::StringArray::fromLines (text).indexOf (
                              "    const float gain = parameters[0].value * missingGain;")
        + 1;
    ASSERT_GT (errorLine, 0);

    key ('B');
    ASSERT_NE (panel->getBuilder(), nullptr);
    const auto statuses = tickThroughBuild();
    EXPECT_EQ (statuses[statuses.size() - 1], "Compiling plugin... failed.");
    EXPECT_EQ (panel->getProgress(), 1.0);
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "Errors");
    EXPECT_EQ (panel->getConsole().getMode(), Code::Console::errorsMode);

    auto& diagnostics = panel->getConsole().getDiagnostics();
    const Code::Diagnostics::Entry* error = nullptr;
    for (int i = 0; i < diagnostics.getNumEntries(); ++i)
        if (diagnostics.getEntry (i).severity == 2 && error == nullptr)
            error = &diagnostics.getEntry (i);
    ASSERT_NE (error, nullptr) << str (diagnostics.getText());
    EXPECT_EQ (error->line, errorLine);
    EXPECT_THAT (str (error->message), ::testing::HasSubstr ("missingGain"));

    panel->repaint();
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    TestSupport::keepScreenshot (image, "workspace", "code-panel-build-failed");
    const auto bar = panel->getStatusBar().getBounds();
    EXPECT_TRUE (mostly (image.getPixelAt (bar.getX() + 6, bar.getCentreY()), 'r')) << "the failed fill";
    const auto pill = panel->getLocalArea (&diagnostics, error->locationBounds);
    EXPECT_EQ (image.getPixelAt (pill.getCentreX(), pill.getY() + 1), juce::Colour (Code::Diagnostics::errorPillColour))
        << "the error's pill";

    // A click on the pill selects the source's tab and puts the caret on the line.
    mouse (pill.getCentre(), false);
    mouse (pill.getCentre(), true);
    mouse (pill.getCentre(), false);
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "MyEffect.cpp");
    EXPECT_EQ (panel->getEditor (0).getCaretPos().getLineNumber(), errorLine - 1);
    EXPECT_EQ (panel->getEditor (0).getCaretPos().getIndexInLine(), error->column - 1);

    // Mended and built again: the Errors tab goes away.
    document.replaceAllContent (text.replace (" * missingGain", ""));
    key ('B');
    tickThroughBuild();
    EXPECT_FALSE (tabNames().contains ("Errors"));
    EXPECT_TRUE (host.isPluginLoaded());
}

TEST_F (PanelFixture, ACrashOrATimeOutShowsItsTextAndHaltsThePlugIn)
{
    // Crashes on a block whose control 0 ("Crash") is above one half.
    writeSource ("MyEffect.cpp",
                 effectSource ("MyEffect", "        parameters.add (MiniPlugin::Dial (\"Crash\", 0.0f, 1.0f, 0.0f));\n",
                               "parameters[0].value > 0.5f ? *(volatile float*) nullptr : x * 2.0f"));
    openPanel();
    key ('B');
    tickThroughBuild();
    ASSERT_TRUE (host.isPluginLoaded());
    EXPECT_FLOAT_EQ (play()[3], rampAt (3) * 2.0f);

    struct Case
    {
        int status;
        const char* text;
    };
    for (const auto& c :
         { Case { 11, "Plugin Timed Out (poor performance / infinite loop)." }, Case { 9, "Plugin Crashed." } })
    {
        SCOPED_TRACE (c.status);
        processor.pluginHalted = false;
        if (c.status == 9)
        {
            processor.setControlValue (0, 1.0f, false);
            play();
        }
        else
        {
            processor.getPluginStatus()->code = c.status;
        }
        ASSERT_EQ (processor.getPluginStatusCode(), c.status);

        tick();
        EXPECT_EQ (panel->getStatusBar().getText(), c.text);
        EXPECT_EQ (panel->getProgress(), 1.0);
        EXPECT_EQ (panel->getStatusBar().findColour (Code::StatusBar::stateColourId), Code::Colours::failed);
        EXPECT_TRUE (processor.pluginHalted.load());
        EXPECT_EQ (processor.getPluginStatusCode(), 0) << "the status is taken once";

        // Halted: the mini-plugin is not run any more, so the block stays silent (the test
        // source has none) instead of doubling the input or crashing again.
        const auto out = play();
        EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);
        EXPECT_EQ (processor.getPluginStatusCode(), 0);
    }
}

TEST_F (PanelFixture, TheToolbarAndStatusBarFollowTheTabsAndTheLook)
{
    struct Case
    {
        bool windowLook;
        int statusX, statusWidthExtra, buttonHeight;
    };
    WindowLikeLook windowLook;
    for (const auto& c : { Case { false, 4, 2, 20 }, Case { true, 3, 3, 21 } })
    {
        SCOPED_TRACE (c.windowLook ? "window look" : "own look");
        // A project without files has no tabs.
        project = std::make_unique<Code::ProjectRecord> (0, "Nothing");
        panel = std::make_unique<Code::Component> (0, project.get(), &host);
        if (c.windowLook)
            panel->setLookAndFeel (&windowLook);
        panel->setBounds (0, 0, 900, 300);
        ASSERT_EQ (panel->getTabs().getNumTabs(), 0);

        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ (button (n).getBounds(), juce::Rectangle<int> (900 - 277 + 46 * n, 0, 47, c.buttonHeight)) << n;
        EXPECT_EQ (button (0).getBounds(), juce::Rectangle<int> (900 - 277 - 10, 0, 57, c.buttonHeight));
        const int debugX = 900 - 277 + 46;
        EXPECT_EQ (panel->getStatusBar().getBounds(),
                   juce::Rectangle<int> (c.statusX, 0, debugX - 5 + c.statusWidthExtra, c.buttonHeight));

        // Tabs reaching past width - 277 push the toolbar along.
        project = std::make_unique<Code::ProjectRecord> (0);
        panel = std::make_unique<Code::Component> (0, project.get(), &host);
        if (c.windowLook)
            panel->setLookAndFeel (&windowLook);
        panel->setBounds (0, 0, 320, 300);
        auto& tabBar = panel->getTabs().getTabbedButtonBar();
        auto* last = tabBar.getTabButton (panel->getTabs().getNumTabs() - 1);
        const int cEdge = panel->getTabs().getX() + last->getX() + last->getWidth() + 5;
        ASSERT_GT (cEdge, 320 - 277);
        EXPECT_EQ (button (1).getX(), cEdge + 46);
        EXPECT_EQ (button (5).getX(), cEdge + 230);

        // A panel 40 pixels high or less lays out only its toolbar.
        const auto tabsBefore = panel->getTabs().getBounds();
        panel->setSize (600, 40);
        EXPECT_EQ (panel->getTabs().getBounds(), tabsBefore);
        EXPECT_EQ (button (5).getX(), juce::jmax (600 - 277, cEdge) + 230);
        panel->setLookAndFeel (nullptr);
        panel.reset();
    }
}
TEST_F (PanelFixture, DebugBuildsThenAttachesAndItsKeyObeysTheButtonsGuards)
{
    openPanel();
    tick();

    // Without a step debugger: the debug build stays loaded, ready to attach, and nothing
    // else is held up.
    key ('D');
    ASSERT_NE (panel->getBuilder(), nullptr);
    EXPECT_TRUE (panel->getBuilder()->isDebugBuild());
    EXPECT_FALSE (button (Code::Component::buildButton).isEnabled());
    tick();
    EXPECT_FALSE (button (Code::Component::debugButton).isEnabled()) << "no second run while the debug build runs";
    auto* running = panel->getBuilder();
    key ('D');
    EXPECT_EQ (panel->getBuilder(), running) << "Ctrl+D obeys the disabled button";
    tickThroughBuild();
    tick();
    EXPECT_EQ (panel->getStatusBar().getText(), "Debugger ready. Click Attach to start.");
    EXPECT_EQ (button (Code::Component::debugButton).getButtonText(), "Attach");
    EXPECT_TRUE (button (Code::Component::buildButton).isEnabled());
    EXPECT_TRUE ((panel->getFlags() & Code::Component::debugMode) != 0);
    key ('D');
    EXPECT_EQ (panel->getDebugSession(), nullptr);
    EXPECT_EQ (panel->getBuilder(), nullptr);

    // With one: a debug build that finishes attaches on the same tick.
    ScriptedDebugger* made = nullptr;
    panel->setDebugSessionFactory ([&made] (Code::ProjectRecord&, int flags, Code::Host*) {
        EXPECT_TRUE ((flags & Code::Component::debugMode) != 0);
        auto session = std::make_unique<ScriptedDebugger>();
        made = session.get();
        return std::unique_ptr<Code::DebugSession> (std::move (session));
    });
    project->getSource (0).getDocument().insertText (0, "// changed\n");
    click (button (Code::Component::debugButton));
    ASSERT_NE (panel->getBuilder(), nullptr) << "unsaved changes: built again first";
    while (panel->getBuilder() != nullptr)
        tick();
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (panel->getDebugSession(), made) << "attached on the tick the build finished";
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "Debug");
    tick();
    EXPECT_EQ (button (Code::Component::debugButton).getButtonText(), "Stop");
    EXPECT_EQ (panel->getStatusBar().getText(), "Debugging...");
    EXPECT_FALSE (button (Code::Component::saveButton).isEnabled());
    key ('B');
    EXPECT_EQ (panel->getBuilder(), nullptr) << "Ctrl+B obeys the disabled Build button";

    // Paused at a breakpoint: the source's tab shows the line, "Resume" shows left of Debug
    // and the status bar ends at it.
    made->stopFile = project->getSource (0).getFile().getFullPathName();
    made->stopLine = 5;
    made->stopColumn = 3;
    made->block->setFlags (Debug::stoppedFlag | Debug::pausedFlag);
    tick();
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "MyEffect.cpp");
    EXPECT_EQ (panel->getEditor (0).getDebugLine(), 5);
    ASSERT_TRUE (button (Code::Component::resumeButton).isVisible());
    EXPECT_EQ (panel->getStatusBar().getRight(), button (Code::Component::resumeButton).getX() + 1);
    press (button (Code::Component::resumeButton));
    EXPECT_EQ (made->resumes, 0) << "Resume waits for the click";
    release (button (Code::Component::resumeButton));
    EXPECT_EQ (made->resumes, 1);
    EXPECT_EQ (panel->getEditor (0).getDebugLine(), 0) << "the location is cleared on resuming";
    made->block->clearFlags (Debug::stoppedFlag | Debug::pausedFlag);
    tick();
    EXPECT_FALSE (button (Code::Component::resumeButton).isVisible());

    press (button (Code::Component::debugButton));
    release (button (Code::Component::debugButton));
    EXPECT_EQ (made->detachRequests, 1);
    tick();
    EXPECT_EQ (panel->getDebugSession(), nullptr);
    EXPECT_EQ (panel->getStatusBar().getText(), "Debugging stopped.");
    EXPECT_TRUE (button (Code::Component::buildButton).isEnabled());
}

TEST_F (PanelFixture, WithALiveSessionBuildAlwaysQueuesALiveRebuildAndDebugIsRefused)
{
    openPanel();
    auto session = std::make_shared<RecordingLiveSession>();
    panel->setLiveSession (session);
    project->optimisation = 4;

    session->busy = true;
    tick();
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState()) << "Build follows the session's busy flag";
    click (button (Code::Component::buildButton));
    key ('B');
    EXPECT_EQ (str (session->rebuilds.joinIntoString (" ")), "-Os -Os");
    EXPECT_EQ (panel->getBuilder(), nullptr);

    click (button (Code::Component::loadButton));
    EXPECT_EQ (session->loadToggles, 1);

    key ('D');
    EXPECT_EQ (panel->getStatusBar().getText(), "Stop/disconnect the live session before attaching the debugger.");
    EXPECT_EQ (panel->getBuilder(), nullptr);

    panel->removeFromDesktop();
    panel.reset();
    EXPECT_EQ (session->releases, 1);
}

TEST_F (PanelFixture, ABuildOrADebuggerUnderWayEndsWhenALiveSessionIsAttached)
{
    openPanel();

    key ('B');
    ASSERT_NE (panel->getBuilder(), nullptr);
    panel->setLiveSession (std::make_shared<RecordingLiveSession>());
    EXPECT_EQ (panel->getBuilder(), nullptr) << "the build (and its compiler) ended";
    tick();
    EXPECT_FALSE (button (Code::Component::buildButton).getToggleState());
    panel->setLiveSession (nullptr);

    ScriptedDebugger* made = nullptr;
    panel->setDebugSessionFactory ([&made] (Code::ProjectRecord&, int, Code::Host*) {
        auto session = std::make_unique<ScriptedDebugger>();
        made = session.get();
        return std::unique_ptr<Code::DebugSession> (std::move (session));
    });
    key ('D');
    while (panel->getBuilder() != nullptr)
        tick();
    ASSERT_NE (panel->getDebugSession(), nullptr);
    ASSERT_NE (made, nullptr);
    panel->setLiveSession (std::make_shared<RecordingLiveSession>());
    EXPECT_EQ (panel->getDebugSession(), nullptr);
    EXPECT_TRUE ((panel->getFlags() & Code::Component::debugMode) == 0);
}

TEST_F (PanelFixture, AnIncludeAddedToASourceGetsAGreyTabAndLosesItWhenRemoved)
{
    writeSource ("Extra.h", "#pragma once\nconstexpr float extra = 1.0f;\n");
    openPanel();
    auto& document = project->getSource (0).getDocument();
    const int tabsBefore = panel->getTabs().getNumTabs();

    document.insertText (0, "#include \"Extra.h\"\n");
    tick();
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 1);
    EXPECT_EQ (tabNames()[tabsBefore], "Extra.h");
    EXPECT_EQ (panel->getTabs().getTabBackgroundColour (tabsBefore), Code::Colours::grey);
    EXPECT_GE (panel->findTabForFile ("Extra.h"), 0);

    // The header's tab sits left of the toolbar, which follows the last tab.
    auto* last = panel->getTabs().getTabbedButtonBar().getTabButton (tabsBefore);
    EXPECT_GE (button (Code::Component::debugButton).getX(), last->getRight());

    document.deleteSection (0, document.getLine (0).length());
    tick();
    EXPECT_EQ (panel->getTabs().getNumTabs(), tabsBefore);
    EXPECT_EQ (panel->getIncludes().size(), 0);
}
TEST_F (PanelFixture, RemovingAnIncludeClosesOnlyThatFilesTabNotAnotherFoldersOfTheSameName)
{
    writeSource ("left/util.h", "#pragma once\nconstexpr float left = 1.0f;\n");
    writeSource ("right/util.h", "#pragma once\nconstexpr float right = 2.0f;\n");
    openPanel();
    auto& document = project->getSource (0).getDocument();
    const int tabsBefore = panel->getTabs().getNumTabs();

    document.insertText (0, "#include \"left/util.h\"\n#include \"right/util.h\"\n");
    tick();
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 2);

    const int rightLine = document.getLine (0).length();
    document.deleteSection (rightLine, rightLine + document.getLine (1).length());
    tick();
    ASSERT_EQ (panel->getIncludes().size(), 1);
    EXPECT_TRUE (panel->getIncludes().getSource (0).getFile().getFullPathName().endsWith ("left/util.h"));
    ASSERT_EQ (panel->getTabs().getNumTabs(), tabsBefore + 1) << "left/util.h keeps its tab";
    EXPECT_EQ (panel->getTabs().getTabContentComponent (tabsBefore), &panel->getIncludes().getEditor (0));
}

namespace
{
/** Questions held until the test answers them. */
class HeldDialogs : public Code::ProjectDialogs
{
public:
    void askForText (const juce::String&, const juce::String&, const juce::StringArray&,
                     std::function<void (int, const juce::String&)>) override
    {}
    void chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)>) override
    {}
    void ask (const juce::String&, const juce::String&, const juce::StringArray&,
              std::function<void (int)> onAnswer) override
    {
        answers.push_back (std::move (onAnswer));
    }
    void tell (const juce::String&, const juce::String&, bool, std::function<void()>) override {}

    std::vector<std::function<void (int)>>& answers;
    explicit HeldDialogs (std::vector<std::function<void (int)>>& store) : answers (store) {}
};
} // namespace

TEST_F (PanelFixture, AnAnswerThatArrivesAfterThePanelClosedIsDropped)
{
    std::vector<std::function<void (int)>> answers;
    openPanel();
    panel->setDialogs (std::make_unique<HeldDialogs> (answers));

    int answered = 0;
    panel->ask ("Unsaved changes", "Save changes to the current project?", { "Save", "Discard", "Cancel" },
                [&answered] (int index) { answered = index + 1; });
    panel->ask ("Unsaved changes", "Save changes to the current project?", { "Save", "Discard", "Cancel" },
                [&answered] (int index) { answered = 100 + index; });
    ASSERT_EQ (answers.size(), 2u);

    answers[0](1);
    EXPECT_EQ (answered, 2);

    panel->removeFromDesktop();
    panel.reset();
    answers[1](0);
    EXPECT_EQ (answered, 2) << "the closed panel's question is not answered";
}
TEST_F (PanelFixture, HelpSplitsThePanelAndCtrlWheelResizesTheCodeFontEverywhere)
{
    openPanel (900, 500);
    tick();
    EXPECT_FALSE (panel->getHelpView().isVisible());

    click (button (Code::Component::helpButton));
    EXPECT_TRUE (panel->getHelpView().isVisible());
    tick();
    EXPECT_TRUE (button (Code::Component::helpButton).getToggleState());
    const auto help = panel->getHelpView().getBounds();
    const auto tabs = panel->getTabs().getBounds();
    EXPECT_EQ (tabs.getY(), 0);
    EXPECT_EQ (tabs.getHeight(), 500);
    EXPECT_EQ (help.getY(), Code::Component::tabDepth - 1);
    EXPECT_EQ (help.getHeight(), 500 - Code::Component::tabDepth);
    EXPECT_EQ (help.getX(), tabs.getRight() + 4) << "the bar, 4 pixels, between them";
    EXPECT_NEAR (tabs.getWidth(), (900 - 4) / 2, 1);

    click (button (Code::Component::helpButton));
    EXPECT_FALSE (panel->getHelpView().isVisible());
    EXPECT_EQ (panel->getTabs().getBounds(), panel->getLocalBounds());

    // Ctrl with the wheel over the editor: one point larger in the editors and the console.
    const float before = panel->getCodeFont().getHeight();
    auto& editor = panel->getEditor (0);
    const auto over = panel->getLocalPoint (&editor, editor.getLocalBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    panel->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, over, clock += 30, wheel);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FLOAT_EQ (panel->getCodeFont().getHeight(), before + 1.0f);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), before + 1.0f);
    EXPECT_FLOAT_EQ (panel->getConsole().getDiagnostics().getFont().getHeight(), before + 1.0f);
}
TEST_F (PanelFixture, UnderTheWindowsLookTheButtonsTakeItsColoursAndTheGraphLiesOverTheFirstEditor)
{
    openPanel (800, 400);
    EXPECT_EQ (button (Code::Component::buildButton).findColour (juce::TextButton::buttonOnColourId),
               Code::Colours::accent);
    EXPECT_NE (&panel->getTabs().getLookAndFeel(), &panel->getLookAndFeel()) << "the tabs' own look";

    WindowLikeLook windowLook;
    windowLook.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d4d6));
    panel->setLookAndFeel (&windowLook);
    EXPECT_EQ (&panel->getTabs().getLookAndFeel(), &panel->getLookAndFeel()) << "the tabs take the window's look";
    for (int i = 0; i < Code::Component::numButtons; ++i)
    {
        EXPECT_FALSE (button (i).isColourSpecified (juce::TextButton::buttonColourId)) << i;
        EXPECT_FALSE (button (i).isColourSpecified (juce::TextButton::buttonOnColourId)) << i;
    }
    tick();
    EXPECT_EQ (button (Code::Component::debugButton).findColour (juce::TextButton::buttonColourId),
               juce::Colour (0xffd3d4d6))
        << "outside debug mode the Debug button takes the look's colour";

    // The overlay takes the right half of the first editor, inside its scroll bar.
    panel->resized();
    auto& editor = panel->getEditor (0);
    const auto area = panel->getLocalArea (&editor, editor.getLocalBounds());
    const auto overlay = panel->getGraph().getBounds();
    EXPECT_EQ (overlay.getX(), 400);
    EXPECT_EQ (overlay.getY(), area.getY() + 4);
    EXPECT_EQ (overlay.getBottom(), area.getBottom() - 4);
    EXPECT_EQ (overlay.getRight(), area.getRight() - editor.getScrollbarThickness());
    panel->setLookAndFeel (nullptr);
}

TEST_F (PanelFixture, TheUpdateShowsAnEnabledGraphHoldingDataAndHidesItOnceItIsClosed)
{
    openPanel (800, 400);
    auto& graph = panel->getGraph();
    tick();
    EXPECT_FALSE (graph.isVisible()) << "nothing to show yet";
    EXPECT_EQ (panel->getImpulsePlot().getParentComponent(), nullptr) << "owned, not shown";

    // The window's way: the graph filled, the update triggered; the next tick shows it.
    graph.getGraph()[0] += { { 0.0, 0.0 }, { 1.0, 1.0 } };
    graph.triggerAsyncUpdate();
    dispatchPendingMessages();
    ASSERT_TRUE (graph.isEnabled());
    tick();
    EXPECT_TRUE (graph.isVisible());

    // A click near its top-right corner closes it: hidden on the next tick and after.
    const auto corner = panel->getLocalPoint (&graph, juce::Point<int> (graph.getWidth() - 10, 10));
    mouse (corner, false);
    mouse (corner, true);
    mouse (corner, false);
    EXPECT_FALSE (graph.isEnabled());
    tick();
    EXPECT_FALSE (graph.isVisible());
    graph.handleAsyncUpdate(); // the same graph once more
    tick();
    EXPECT_FALSE (graph.isVisible());

    // A changed graph shows it again, unless the help covers its place.
    graph.getGraph()[0].items[1].y = 2.0;
    graph.handleAsyncUpdate();
    tick();
    EXPECT_TRUE (graph.isVisible());
    click (button (Code::Component::helpButton));
    tick();
    EXPECT_FALSE (graph.isVisible());
    click (button (Code::Component::helpButton));
    tick();
    EXPECT_TRUE (graph.isVisible());

    // A graph emptied disables the view, which the next tick hides.
    graph.getGraph().clear();
    graph.handleAsyncUpdate();
    tick();
    EXPECT_FALSE (graph.isVisible());
}
} // namespace WorkspaceTest
