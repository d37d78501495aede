#include "editor/livelink/LiveConnect.h"

#include "LivePanelSession.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "live/LiveTeardown.h"
#include "toolchain/Folders.h"
#include "toolchain/TextResources.h"
#include "toolchain/ToolExtraction.h"
#include "workspace/panel/Component.h"
#include "workspace/panel/StatusBar.h"

#include <utility>

namespace Ui
{
namespace
{
const char* const connectTitle = "Connect to live sound";
}

const juce::StringArray& LiveConnect::adapterNames()
{
    static const juce::StringArray names { "plugin.h", "miniplugin.h", "VSound.h", "VSound.cpp", "tarpo.h" };
    return names;
}

bool LiveConnect::waitForTeardowns (int milliseconds) { return LiveTeardown::waitUntilIdle (milliseconds); }

LiveConnect::LiveConnect (Engine::PluginAudioProcessor& processorToUse, Code::Component& panelToUse)
    : processor (processorToUse), panel (panelToUse)
{
    session = std::dynamic_pointer_cast<BelmorTarpo> (processor.getLiveSession());
    if (session != nullptr)
    {
        attached = true;
        panel.setLiveSession (std::make_shared<LivePanelSession> (session));
    }
}

LiveConnect::~LiveConnect()
{
    // An attached session stays with the processor; one still connecting goes with the
    // window, its teardown on a thread of its own.
    session.reset();
}

juce::String LiveConnect::whyNotConnect() const
{
    if (session != nullptr || processor.isLiveAttached())
        return "A live sound is already connected in this Belmor; disconnect it first.";
    if (panel.getBuilder() != nullptr)
        return "Connect to live sound is not available while a build runs.";
    if (panel.getDebugSession() != nullptr)
        return "Connect to live sound is not available while the step debugger runs.";
    return {};
}

bool LiveConnect::connect (const juce::File& target, const juce::String& optimisation)
{
    if (const auto reason = whyNotConnect(); reason.isNotEmpty())
    {
        show (reason, 8);
        return false;
    }
    if (! target.existsAsFile())
        return false;

    const auto toolPath = Toolchain::getToolPath();
    if (! toolPath.existsAsFile())
    {
        panel.getDialogs().tell (connectTitle, "The native Tarpo helper is not installed.", true);
        return false;
    }

    // The lock comes first: while another session serves the target, its journal lies beside
    // the target too, and that session's lock text is the answer, not a crash's.
    const auto liveFolder = Toolchain::getProjectsFolder().getChildFile ("live");
    const auto name = juce::Uuid().toString();
    const auto adapterFolder = liveFolder.getChildFile (".adapters-" + name);
    const auto workspace = liveFolder.getChildFile (name);
    // The teardown deletes what this connect makes, so neither folder may be there already.
    if (adapterFolder.exists() || workspace.exists())
    {
        show ("Could not create " + (adapterFolder.exists() ? adapterFolder : workspace).getFullPathName() + ".", 8);
        return false;
    }
    // From here on the session's teardown deletes the adapter folder, and the workspace when
    // nothing was installed from it, whenever it runs.
    auto made = LiveTeardown::makeSession (toolPath, adapterFolder, workspace);
    made->setTarget (target);
    made->setWorkspace (workspace);
    if (! made->lockLiveSession())
    {
        panel.getDialogs().tell (connectTitle, made->getStatusText(), true);
        return false;
    }

    // A journal beside a target no session holds is a session that was never disconnected:
    // its backup is the only copy of the original, so nothing new may start over it.
    const auto journal = target.getSiblingFile (target.getFileName() + ".tarpo-session.json");
    if (journal.exists())
    {
        panel.getDialogs().tell ("Recover live session",
                                 "A live session of this sound was not cleanly disconnected (its journal is "
                                     + journal.getFullPathName()
                                     + "). Recovering it is not available here yet; the sound, its backup and "
                                       "the journal are left as they are.",
                                 true);
        return false;
    }

    if (! adapterFolder.createDirectory())
    {
        show ("Could not create " + adapterFolder.getFullPathName() + ".", 8);
        return false;
    }
    if (! writeAdapters (adapterFolder))
        return false;

    if (! made->startConnect ("Preparing live sound", Toolchain::getToolchainFolder().getChildFile ("vemra"),
                              adapterFolder, adapterFolder.getChildFile ("tarpo.h"), optimisation))
        return false;

    session = std::move (made);
    adapters = adapterFolder;
    attached = false;
    disconnectWaits = false;
    show ("Preparing live sound...", -1);
    return true;
}

bool LiveConnect::writeAdapters (const juce::File& folder)
{
    for (const auto& name : adapterNames())
    {
        if (Toolchain::writeTextResources (folder, { name }))
            continue;

        // An installed SDK's copy stands in for a resource this plug-in lacks.
        const auto include = Toolchain::getSdkIncludeFolder();
        const auto installed = name == "tarpo.h" ? include.getChildFile ("vemra/tarpo.h") : include.getChildFile (name);
        if (! installed.copyFileTo (folder.getChildFile (name)))
        {
            panel.getDialogs().tell (connectTitle, "Missing Tarpo adapter: " + name, true);
            return false;
        }
    }
    return true;
}

void LiveConnect::disconnect (bool deploy, const juce::String& optimisation)
{
    if (session == nullptr)
        return;
    if (attached)
    {
        session->requestDisconnect (deploy, optimisation);
        return;
    }
    // Still connecting: the session itself takes a disconnect only once it is connected.
    disconnectWaits = true;
    disconnectDeploys = deploy;
    disconnectOption = optimisation;
}

void LiveConnect::update()
{
    if (session == nullptr)
        return;

    if (attached)
        session->requestRebuild();

    if (session->isBusy())
    {
        const auto progressText = session->getProgressText();
        show (progressText.isNotEmpty() ? progressText : juce::String ("Preparing live sound..."), -1);
        return;
    }

    if (! session->isConnected())
    {
        end();
        return;
    }

    if (! attached)
        attach();
    show (session->getStatusText(), -1);
}

void LiveConnect::attach()
{
    // The proxies copied the adapters into the workspace; their folder is done with.
    adapters.deleteRecursively();
    adapters = juce::File();

    processor.transportPlaying = false;
    processor.stopTestSource();
    processor.setLiveSession (session);
    panel.setLiveSession (std::make_shared<LivePanelSession> (session));
    attached = true;

    if (std::exchange (disconnectWaits, false))
        session->requestDisconnect (disconnectDeploys, disconnectOption);
}

void LiveConnect::end()
{
    const auto text = session->getStatusText();
    const bool failed = session->hasFailed();

    // The worker of a session that ended has ended too; joining it is the teardown's, off
    // this thread.
    if (attached)
    {
        processor.setLiveSession (nullptr);
        panel.setLiveSession (nullptr);
    }
    attached = false;
    disconnectWaits = false;
    adapters = juce::File();
    // The last pointer, as a rule: the teardown runs on a thread of its own.
    session.reset();

    show (failed && text.isNotEmpty() ? "Live operation failed: " + text : text, 8);
}

void LiveConnect::show (const juce::String& text, int seconds)
{
    // Each text once: another message (a save, the installer's) stays until the session's
    // next one, and a timed text's deadline does not move on.
    if (text == shown)
        return;
    shown = text;
    panel.getStatusBar().showText (text, seconds);
}
} // namespace Ui
