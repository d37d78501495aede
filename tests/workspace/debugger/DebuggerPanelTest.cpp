// The code panel with the step debugger the window gives it: Debug builds the template
// effect for debugging and attaches the real debugger, a breakpoint set in the editor's
// gutter stops the harness while the processor plays, the panel shows where, and its
// buttons resume and stop the run, all on the panel's own ticks.
#include "DebuggerFixture.h"

#include "workspace/panel/Component.h"
#include "workspace/panel/StatusBar.h"
#include "workspace/sourceeditor/Editor.h"

namespace WorkspaceTest
{
namespace
{
class PanelDebugging : public DebuggerFixture
{
protected:
    void TearDown() override
    {
        if (panel != nullptr)
            panel->removeFromDesktop();
        panel.reset();
        project.reset();
    }

    /** One tick of the window's timer; the debugger's console output is kept. */
    void tick()
    {
        panel->update();
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    template <typename Condition>
    bool tickUntil (Condition done, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (! done() && std::chrono::steady_clock::now() < deadline)
            tick();
        return done();
    }

    juce::String status() { return panel->getStatusBar().getText(); }

    /** A click on a toolbar button through the panel's peer: the panel acts on the press. */
    void click (int index)
    {
        auto& button = panel->getButton (index);
        const auto centre = panel->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
        for (const bool down : { false, true, false })
        {
            clock += 30;
            panel->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                                down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                     : juce::ModifierKeys(),
                                                juce::MouseInputSource::defaultPressure, 0.0f, clock);
        }
        dispatchPendingMessages();
    }

    juce::int64 clock = juce::Time::currentTimeMillis();

    std::unique_ptr<Code::Component> panel;
};
} // namespace

TEST_F (PanelDebugging, DebugStopsAtTheGutterBreakpointShowsTheLineAndTheButtonsResumeAndStop)
{
    project = std::make_unique<Code::ProjectRecord> (0);
    panel = std::make_unique<Code::Component> (Engine::PluginAudioProcessor::modeEffect, project.get(), &host);
    panel->setBounds (40, 40, 900, 500);
    panel->addToDesktop (0);
    panel->setVisible (true);
    ASSERT_NE (panel->getPeer(), nullptr);
    // As the window does: the panel's debugger is the real one.
    panel->setDebugSessionFactory ([] (Code::ProjectRecord& debugged, int flags, Code::Host* codeHost) {
        return std::unique_ptr<Code::DebugSession> (std::make_unique<Code::Debugger> (debugged, flags, codeHost));
    });
    tick();

    auto& editor = panel->getEditor (0);
    ASSERT_EQ (editor.getSource().getFile().getFileName(), "MyEffect.v");
    const int processLine = 13;
    ASSERT_TRUE (editor.getDocument().getLine (processLine - 1).contains ("in * controls[0] >> out"));
    editor.handleGutterClick (processLine);

    PacedAudio audio (processor);

    // Debug builds for debugging, then attaches on the tick the build ends.
    panel->debug();
    ASSERT_TRUE (tickUntil ([&] { return panel->getBuilder() == nullptr; }, 120)) << status();
    ASSERT_NE (panel->getDebugSession(), nullptr) << status();
    ASSERT_TRUE (tickUntil ([&] { return status() == "Debugging paused."; })) << status();
    EXPECT_EQ (editor.getDebugLine(), processLine);
    EXPECT_TRUE (panel->getButton (Code::Component::resumeButton).isVisible());
    EXPECT_EQ (panel->getButton (Code::Component::debugButton).getButtonText(), "Stop");

    // The gutter takes the breakpoint away again; Resume lets the harness play on.
    editor.handleGutterClick (processLine);
    click (Code::Component::resumeButton);
    ASSERT_TRUE (tickUntil ([&] { return status() == "Debugging..."; })) << status();
    EXPECT_EQ (editor.getDebugLine(), 0);
    EXPECT_FALSE (panel->getButton (Code::Component::resumeButton).isVisible());

    // Stop ends the run; the processor plays its own mini-plugin.
    click (Code::Component::debugButton);
    ASSERT_TRUE (tickUntil ([&] { return panel->getDebugSession() == nullptr; })) << status();
    EXPECT_EQ (status(), "Debugging stopped.");
    EXPECT_TRUE (panel->getButton (Code::Component::buildButton).isEnabled());
    audio.stop();
    EXPECT_TRUE (processor.getPlugin()->isLoaded());
}
} // namespace WorkspaceTest
