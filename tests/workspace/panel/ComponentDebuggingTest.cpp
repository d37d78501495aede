// The code panel's step debugger and a live session attached to it: what Build and Debug do
// while either is there.
#include "PanelFixture.h"

namespace WorkspaceTest
{
TEST_F (PanelFixture, DebugBuildsThenAttachesAndItsKeyObeysTheButtonsGuards)
{
    openPanel();
    // The first tick lets the panel finish opening before any key is sent.
    tick();

    // Without a step debugger: the debug build stays loaded, ready to attach, and nothing
    // else is held up.
    key ('D');
    // Ctrl+D with no debugger factory starts a debug build straight away.
    ASSERT_NE (panel->getBuilder(), nullptr);
    EXPECT_TRUE (panel->getBuilder()->isDebugBuild());
    EXPECT_FALSE (button (Code::Component::buildButton).isEnabled());
    // The Debug button turns disabled only on the next tick.
    tick();
    EXPECT_FALSE (button (Code::Component::debugButton).isEnabled()) << "no second run while the debug build runs";
    auto* running = panel->getBuilder();
    key ('D');
    EXPECT_EQ (panel->getBuilder(), running) << "Ctrl+D obeys the disabled button";
    // After the build ends, one more tick is needed to update the status text and rename Debug to
    // Attach.
    tickThroughBuild();
    tick();
    EXPECT_EQ (panel->getStatusBar().getText(), "Debugger ready. Click Attach to start.");
    EXPECT_EQ (button (Code::Component::debugButton).getButtonText(), "Attach");
    EXPECT_TRUE (button (Code::Component::buildButton).isEnabled());
    EXPECT_TRUE ((panel->getFlags() & Code::Component::debugMode) != 0);
    // With no factory, Attach creates no session and starts no build.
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
    // An unsaved edit makes Debug rebuild before it attaches, which is what the assertion below
    // checks.
    project->getSource (0).getDocument().insertText (0, "// changed\n");
    click (button (Code::Component::debugButton));
    ASSERT_NE (panel->getBuilder(), nullptr) << "unsaved changes: built again first";
    // The builder becomes null when the build finishes, and the session is attached on that same
    // tick.
    while (panel->getBuilder() != nullptr)
        tick();
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (panel->getDebugSession(), made) << "attached on the tick the build finished";
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "Debug");
    // The button text and status bar change only on the tick after attaching.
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
    // Setting the stopped and paused flags mimics a breakpoint hit at the stop file, line and
    // column set above, and the next tick picks it up.
    made->block->setFlags (Debug::stoppedFlag | Debug::pausedFlag);
    tick();
    EXPECT_EQ (panel->getTabs().getCurrentTabName(), "MyEffect.cpp");
    EXPECT_EQ (panel->getEditor (0).getDebugLine(), 5);
    ASSERT_TRUE (button (Code::Component::resumeButton).isVisible());
    // The status bar ends one pixel to the right of the Resume button's left edge.
    EXPECT_EQ (panel->getStatusBar().getRight(), button (Code::Component::resumeButton).getX() + 1);
    press (button (Code::Component::resumeButton));
    EXPECT_EQ (made->resumes, 0) << "Resume waits for the click";
    release (button (Code::Component::resumeButton));
    EXPECT_EQ (made->resumes, 1);
    EXPECT_EQ (panel->getEditor (0).getDebugLine(), 0) << "the location is cleared on resuming";
    // The flags are cleared as the session would clear them after resuming, and the next tick then
    // hides Resume.
    made->block->clearFlags (Debug::stoppedFlag | Debug::pausedFlag);
    tick();
    EXPECT_FALSE (button (Code::Component::resumeButton).isVisible());

    // A full click on Stop sends one detach request, but the session goes away only on the
    // following tick.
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
    // Optimisation level 4 is expected to reach the session as "-Os".
    project->optimisation = 4;

    session->busy = true;
    tick();
    EXPECT_TRUE (button (Code::Component::buildButton).getToggleState()) << "Build follows the session's busy flag";
    // The click and Ctrl+B each queue a rebuild in the session, giving "-Os -Os", and neither
    // starts a local builder.
    click (button (Code::Component::buildButton));
    key ('B');
    EXPECT_EQ (str (session->rebuilds.joinIntoString (" ")), "-Os -Os");
    EXPECT_EQ (panel->getBuilder(), nullptr);

    // With a live session, the Load button toggles the session's load.
    click (button (Code::Component::loadButton));
    EXPECT_EQ (session->loadToggles, 1);

    key ('D');
    EXPECT_EQ (panel->getStatusBar().getText(), "Stop/disconnect the live session before attaching the debugger.");
    EXPECT_EQ (panel->getBuilder(), nullptr);

    // Destroying the panel releases the session exactly once.
    panel->removeFromDesktop();
    panel.reset();
    EXPECT_EQ (session->releases, 1);
}

TEST_F (PanelFixture, ABuildOrADebuggerUnderWayEndsWhenALiveSessionIsAttached)
{
    openPanel();

    key ('B');
    ASSERT_NE (panel->getBuilder(), nullptr);
    // Attaching a live session ends the local build that is running.
    panel->setLiveSession (std::make_shared<RecordingLiveSession>());
    EXPECT_EQ (panel->getBuilder(), nullptr) << "the build (and its compiler) ended";
    tick();
    EXPECT_FALSE (button (Code::Component::buildButton).getToggleState());
    // The live session is detached so that Debug can build and attach below.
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
    // Attaching a live session also ends the debug session and clears debugMode from the panel's
    // flags.
    panel->setLiveSession (std::make_shared<RecordingLiveSession>());
    EXPECT_EQ (panel->getDebugSession(), nullptr);
    EXPECT_TRUE ((panel->getFlags() & Code::Component::debugMode) == 0);
}
} // namespace WorkspaceTest
