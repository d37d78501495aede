// The window's live session: "Connect to live sound..." makes one for the target the user
// chose, takes its lock and runs the connect on the session's operation thread, showing its
// progress in the code panel's status bar; only once the connect succeeded is the session
// attached to the processor (which then goes silent) and to the panel. A disconnect asked
// for while the session is busy waits for it; a session that ended, connected or not, is
// detached and dropped.
//
// The processor keeps an attached session when the window closes, and the next window takes
// it up. A session still connecting when the window closes is dropped instead: its teardown
// (on a thread of its own, LiveTeardown) kills the tool run and gives the original back when
// the proxy may be in place, and nothing stays silent. A connect that fails or is cut short
// leaves none of the folders it made: the adapters' folder goes with every session, the
// workspace with every one whose proxy was never installed.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class BelmorTarpo;

namespace Engine
{
class PluginAudioProcessor;
}

namespace Code
{
class Component;
}

namespace Ui
{
class LiveConnect
{
public:
    /** Takes up the session the processor holds, when it holds one of ours. */
    LiveConnect (Engine::PluginAudioProcessor& processor, Code::Component& panel);
    /** Drops a session still connecting (its teardown runs on another thread). */
    ~LiveConnect();

    LiveConnect (const LiveConnect&) = delete;
    LiveConnect& operator= (const LiveConnect&) = delete;

    /** "Connect to live sound...": the text that says why a connect cannot start now (a
        session runs, a build or the step debugger runs), empty when it can. */
    juce::String whyNotConnect() const;

    /** Connects to the target with the optimisation option ("-O" and a level): writes the
        adapters into a fresh folder beside the live workspaces, takes the session lock and
        starts the connect. A refusal is told through the panel's dialogs and returns false.
        Message thread. */
    bool connect (const juce::File& target, const juce::String& optimisation);

    /** Disconnects, deploying the edits or restoring the original; while the session is busy
        (connecting, rebuilding) the disconnect waits and starts once it ends. */
    void disconnect (bool deploy, const juce::String& optimisation);

    /** The window's tick: progress, attaching a connected session, ending an ended one. */
    void update();

    /** Whether the window has a session, connecting or attached. */
    bool hasSession() const noexcept { return session != nullptr; }
    bool isAttached() const noexcept { return attached; }
    BelmorTarpo* getSession() const noexcept { return session.get(); }

    /** Waits, at most `milliseconds`, until no session's teardown runs: the plug-in's close
        does, so that a session it held has given the original back. */
    static bool waitForTeardowns (int milliseconds);

    /** The five adapter files a connect writes, in order. */
    static const juce::StringArray& adapterNames();

private:
    bool writeAdapters (const juce::File& folder);
    void attach();
    void end();
    void show (const juce::String& text, int seconds);

    Engine::PluginAudioProcessor& processor;
    Code::Component& panel;
    std::shared_ptr<BelmorTarpo> session;
    juce::File adapters;
    bool attached = false;
    bool disconnectWaits = false;
    bool disconnectDeploys = false;
    juce::String disconnectOption;
    juce::String shown; // the last text shown
};
} // namespace Ui
