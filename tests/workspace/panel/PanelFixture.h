// The code panel as the plug-in window drives it: real buttons pressed through the window
// system, the window's 50 ms tick, the real builder and toolchain, and a fake window over a
// real processor. The fixture the panel's tests share.
#pragma once

#include "BuildFixture.h"

#include "engine/debug/DebugState.h"
#include "workspace/panel/Component.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace WorkspaceTest
{
inline std::string str (const juce::String& s) { return s.toStdString(); }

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

inline bool mostly (juce::Colour c, char channel)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    switch (channel)
    {
        case 'r': return r > g + 30 && r > b + 30;
        case 'g': return g > r + 30 && g > b + 30;
        default: return false;
    }
}
} // namespace WorkspaceTest
