// The code panel's runs: the periodic update in its steps, and the build, debug and load
// flow the buttons and keys start.
#include "workspace/panel/Component.h"

#include "panel/ConsoleTabs.h"
#include "panel/DocumentTabs.h"
#include "panel/Toolbar.h"

#include "engine/debug/DebugState.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/Host.h"
#include "workspace/build/HeaderPrecompiler.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/sourceeditor/EditorVariablesComponent.h"

#include <utility>

namespace Code
{
namespace
{
// One flag for every panel of the process: an update entered again from inside a modal
// loop returns at once, also for another panel.
bool updateRunning = false;

// The state colour while a build that is neither complete nor in debug mode runs.
const juce::Colour buildingColour { 0x804898c0 };

// How often a running build tool is asked whether it has ended.
constexpr int toolPollMs = 5;

/** The flags of the block the debugger shares with the audio path, read once: they may
    change at any time. */
std::uint32_t flagsOf (Debug::State* block) { return block != nullptr ? block->loadFlags() : 0u; }
} // namespace

//==============================================================================
void Component::update()
{
    // With a session attached nothing else below runs, not even the re-entry guard.
    if (liveSession != nullptr)
    {
        updateLiveSession();
        return;
    }

    // Re-enabled on each update; updateDebugMode() disables it again while a debug build runs.
    getButton (debugButton).setEnabled (true);
    getButton (debugButton).setTooltip ({});
    // Starts a build that waited for the toolchain, before the re-entry guard.
    startBuildAfterInstall();

    if (updateRunning)
        return;
    updateRunning = true;

    // Whether the flush moved output; it decides below whether the output or debug view is brought
    // forward.
    const bool flushed = console->flush();
    auto* processor = getProcessor();
    const bool inDebugMode = updateDebugMode();
    updateButtons (inDebugMode);

    updateGraph();

    // At most one of these runs per update: a build first, then a debugger, then watching the
    // loaded plugin.
    if (builder != nullptr)
        advanceBuild (processor, inDebugMode);
    else if (debugger != nullptr)
        advanceDebugger (flushed);
    else if (processor != nullptr)
        watchPlugin (*processor, flushed);

    syncIncludes (false);
    updateRunning = false;
}

void Component::ToolPoll::start()
{
    // A step number seen running belongs to the builder it was seen in.
    runningStep = -1;
    // Polls every 5 ms, so an ended tool moves the build on without waiting for the next update.
    startTimer (toolPollMs);
}

void Component::ToolPoll::timerCallback()
{
    // No tool runs in the pause after success, which every other step precedes.
    if (owner.builder == nullptr || owner.builder->isPausingAfterSuccess())
    {
        runningStep = -1;
        stopTimer();
        return;
    }

    // Never waits: isRunningTool() only asks whether the process has ended. Only a step
    // whose tool this poll saw running, and which no tick has ended since, is ended here.
    const int step = owner.builder->getCurrentStep();
    // Example: step 3 seen running, then not running while still step 3, calls update(). Had an
    // update already moved the builder to step 4, the exchange yields 3, not 4, and no extra
    // update runs.
    if (owner.builder->isRunningTool())
    {
        runningStep = step;
        return;
    }

    if (std::exchange (runningStep, -1) == step)
        owner.update();
}

void Component::updateGraph()
{
    // The view disables itself when it has nothing to show or its close mark was clicked,
    // and enables itself when it draws a changed graph: it shows again then.
    if (! graph.isEnabled())
        graph.setVisible (false);
    else if (graph.hasData())
        graph.setVisible (tabs->getCurrentTabName() != "Background" && ! help->isVisible());
}

void Component::updateLiveSession()
{
    // The build button's toggle mirrors whether the session is busy.
    getButton (buildButton).setToggleState (liveSession->isBusy(), juce::dontSendNotification);
    console->flush();
    // Includes are rescanned on each update while a session is attached.
    syncIncludes (true);
}

void Component::startBuildAfterInstall()
{
    // Nothing waits, or the toolchain is still installing.
    if (waitingForInstall == noWait || installing)
        return;

    // The wait is cleared before starting, so the same build is not started again on the next
    // update.
    const auto kind = std::exchange (waitingForInstall, noWait);
    if (kind == releaseWaits)
        build();
    else
        debug();
}

bool Component::updateDebugMode()
{
    // Recomputed on each update: set while the running builder makes a debug build, or when no
    // builder runs and the loaded plugin is a debug build.
    flags &= ~debugMode;
    if ((builder != nullptr && builder->isDebugBuild()) || (builder == nullptr && isDebugBuildLoaded()))
    {
        setStatus ("Debugger ready. Click Attach to start.", -1);
        flags |= debugMode;
        // The debug button stays disabled while the debug build runs.
        getButton (debugButton).setEnabled (builder == nullptr);
    }
    return (flags & debugMode) != 0;
}

void Component::updateButtons (bool inDebugMode)
{
    getButton (loadButton).setButtonText (host != nullptr && host->isPluginLoaded() ? "Unload" : "Load");
    statusBar->setColour (juce::ProgressBar::backgroundColourId, inDebugMode ? Colours::debug : Colours::normal);
    auto& debugButtonRef = getButton (debugButton);
    debugButtonRef.setColour (juce::TextButton::buttonColourId, inDebugMode ? Colours::debug : defaultButtonColour());
    // These texts are what the click and key handlers compare: Debug starts a debug build, Attach
    // starts a session and Stop ends one.
    debugButtonRef.setButtonText (inDebugMode ? (debugger != nullptr ? "Stop" : "Attach") : "Debug");
    debugButtonRef.setToggleState (inDebugMode, juce::dontSendNotification);
    getButton (helpButton).setToggleState (help->isVisible(), juce::dontSendNotification);

    // The resume button follows the shared paused flag and is only touched when its visibility
    // must change.
    const bool paused = debugger != nullptr && (flagsOf (debugger->getSharedBlock()) & Debug::pausedFlag) != 0;
    if (getButton (resumeButton).isVisible() != paused)
        showResumeButton (paused);
}

void Component::advanceBuild (Engine::PluginAudioProcessor* processor, bool inDebugMode)
{
    // True once the build has ended, whether it failed or not.
    const bool ended = builder->advance();
    progress = builder->getProgress();
    setStatus (builder->getStatusText() + (buildQueued ? " The next build starts when this pause ends." : ""), 0);
    // Full progress shows as complete; otherwise the debug colour in debug mode, else the building
    // colour.
    setStateColour (progress == 1.0 ? Colours::complete : (inDebugMode ? Colours::debug : buildingColour));

    if (ended)
    {
        // builder is null while the build finishes, so finishBuild() may start a debugger and a
        // queued build only starts if nothing else started a builder. Example: a release build
        // ends fine with a build queued, so build() runs again.
        std::unique_ptr<Builder> finished = std::move (builder);
        getButton (buildButton).setToggleState (false, juce::dontSendNotification);
        finishBuild (*finished, processor, inDebugMode);
        if (std::exchange (buildQueued, false) && ! finished->hasFailed() && builder == nullptr)
            build();
    }
    statusBar->repaint();
    repaint();
}

void Component::finishBuild (Builder& finished, Engine::PluginAudioProcessor* processor, bool inDebugMode)
{
    if (finished.hasFailed())
    {
        // A failed build shows full progress in the failed colour and its log in the errors view.
        progress = 1.0;
        setStateColour (Colours::failed);
        showBuildErrors (&finished);
        return;
    }

    leaveErrorsView();
    setStatus ({}, 0);
    if (processor != nullptr)
        processor->pluginHalted = false;

    if (inDebugMode)
    {
        // A debug build that succeeded attaches the debugger at once, with the progress reset.
        progress = 0.0;
        debug();
        setConsoleMode (Console::debugMode, false);
    }
}

void Component::advanceDebugger (bool flushed)
{
    const bool ended = debugger->advance();
    progress = debugger->getProgress();
    setStatus (debugger->getStatusText(), 0);
    auto* block = debugger->getSharedBlock();
    // An exception flagged in the shared block colours the state as failed whatever the progress.
    if ((flagsOf (block) & Debug::exceptionFlag) != 0)
        setStateColour (Colours::failed);
    else
        setStateColour (progress == 1.0 ? Colours::complete : Colours::debug);
    showDebuggerState (debugger.get());

    if (ended)
        finishDebugging ((flagsOf (block) & Debug::exceptionFlag) != 0);
    if (flushed)
        setConsoleMode (Console::debugMode, true);
}

void Component::finishDebugging (bool withErrors)
{
    // Editors drop their pointer before the session is destroyed.
    documents->forEach ([] (Editor& editor) { editor.setDebugger (nullptr); });
    setDebugging (false);
    if (withErrors)
    {
        setStatus ("Debugging stopped with errors. Unloading plugin.", 0);
        if (host != nullptr)
            host->unloadPlugin();
    }
    else
    {
        setStatus ("Debugging stopped.", 0);
    }
    debugger.reset();
    resized();
}

void Component::watchPlugin (Engine::PluginAudioProcessor& processor, bool flushed)
{
    // New output brings the output view forward unless the errors view is shown.
    if (flushed && console->getMode() != Console::errorsMode)
        setConsoleMode (Console::outputMode, true);

    const int status = processor.getPluginStatusCode();
    if (status == Engine::statusOk)
        return;

    // The status is cleared once read, so each problem is reported once.
    processor.clearPluginStatus();
    if (status == Engine::statusCrashed || status == Engine::statusTimedOut)
    {
        // A crash or time-out halts the plugin; the next successful build clears the halt.
        progress = 1.0;
        showHostError (status);
        processor.pluginHalted = true;
    }
    else if (! tabs->getTabNames().contains ("Errors") && ! statusBar->isTimedTextPending())
    {
        // Other statuses clear the status text only when no errors tab is open and no timed text
        // is still showing.
        setStatus ({}, 0);
    }
}

bool Component::isDebugBuildLoaded() const
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return false;

    // The load's copy: a host may load another mini-plugin on a thread of its own meanwhile,
    // and the blocks play under a lock the window never takes.
    return processor->getLoadFacts()->debugBuild;
}

//==============================================================================
void Component::build()
{
    if (liveSession != nullptr)
    {
        // The project's optimisation level is clamped to the table. Example: level 9 becomes index
        // 5, so the last entry is passed.
        static const char* const levels[] = { "0", "1", "2", "3", "s", "z" };
        if (saveAll())
            liveSession->queueRebuild (juce::String ("-O") + levels[juce::jlimit (0, 5, project->optimisation)]);
        return;
    }

    // Building during a debug session ends the session and unloads the debug plugin first.
    if (debugger != nullptr)
    {
        endDebugSession();
        if (host != nullptr)
            host->unloadPlugin();
    }
    if (waitForInstall (releaseWaits))
        return;

    setDebugging (false);
    flags &= ~debugMode;
    graph.setVisible (false);
    buildQueued = false;

    // The build only starts when every source could be saved.
    if (saveAll())
    {
        startBuilder();
        getButton (buildButton).setToggleState (true, juce::dontSendNotification);
    }
}

void Component::startBuilder()
{
    // The old builder is destroyed before the new one is made.
    builder.reset();
    builder = std::make_unique<Builder> (*project, flags, host);
    builder->usePrecompiler (&HeaderPrecompiler::getShared());
    // Each new builder gets its own tool poll.
    toolPoll.start();
}

void Component::buildRequested (bool toggledOn)
{
    // Pressing while a build runs never replaces it; it only queues a release build that is
    // pausing after success.
    if (liveSession != nullptr || ! toggledOn)
        build();
    else if (builder != nullptr && ! builder->isDebugBuild() && builder->isPausingAfterSuccess())
        buildQueued = true;
}

void Component::debug()
{
    if (liveSession != nullptr)
    {
        setStatus ("Stop/disconnect the live session before attaching the debugger.", 5);
        return;
    }

    // A debug build counts as ready only with nothing unsaved.
    const bool ready = (flags & debugMode) != 0 && ! commands->hasUnsavedChanges();

    // Without a step debugger a ready debug build has nothing to attach to: it stays loaded
    // and the other buttons stay usable.
    if (ready && debugSessionFactory == nullptr)
    {
        setDebugging (false);
        return;
    }

    // A running session ends before a new one starts.
    if (debugger != nullptr)
        endDebugSession();
    setDebugging (true);
    console->clear();

    if (ready)
    {
        graph.setVisible (false);
        // The factory may return no session; then debugging is turned off, and the editors above
        // are handed a null pointer.
        debugger = debugSessionFactory (*project, flags, host);
        documents->forEach ([this] (Editor& editor) { editor.setDebugger (debugger.get()); });
        if (debugger == nullptr)
            setDebugging (false);
        return;
    }

    if (waitForInstall (debugWaits))
    {
        setDebugging (false);
        return;
    }

    // The debug bit is set before saving and starting the builder, so the builder receives flags
    // asking for a debug build.
    flags |= debugMode;
    if (! saveAll())
    {
        setDebugging (false);
        return;
    }
    startBuilder();
}

void Component::stopDebugging()
{
    // The session object stays until advanceDebugger() sees it end.
    if (debugger != nullptr)
        debugger->detachIfDebugging();
    if (auto* processor = getProcessor())
        processor->reset();
}

void Component::endDebugSession()
{
    auto* processor = getProcessor();
    // Callers check first: a debugger must exist here. It is detached before the processor is
    // reset.
    debugger->detach();
    if (processor != nullptr)
        processor->reset();
    documents->forEach ([] (Editor& editor) { editor.setDebugger (nullptr); });
    debugger.reset();
}

bool Component::saveAll() { return commands->saveAll(); }

void Component::setInstalling (bool isInstalling)
{
    // A build waiting for the toolchain starts on the next update through
    // startBuildAfterInstall().
    installing = isInstalling;
    if (! installing && waitingForInstall != noWait)
        setStatus ({}, 0);
}

bool Component::waitForInstall (WaitingBuild kind)
{
    if (! installing)
        return false;

    // Only the latest kind waits; a later request replaces an earlier one.
    waitingForInstall = kind;
    setStatus ("Installing the toolchain; the build starts when it is ready.", 0);
    return true;
}

void Component::loadCommand()
{
    if (liveSession != nullptr)
    {
        // With a live session the session loads or unloads.
        liveSession->loadOrUnload();
        return;
    }
    if (host == nullptr)
        return;

    if (host->isPluginLoaded())
    {
        host->unloadPlugin();
    }
    else
    {
        host->loadPlugin (project->getName(), false);
        // A freshly loaded plugin starts with an empty console.
        console->clear();
    }
}

//==============================================================================
void Component::setDebugging (bool active)
{
    // Save, load and build are disabled while debugging; the resume button is only hidden here,
    // never shown.
    for (const int index : { saveButton, loadButton, buildButton })
        getButton (index).setEnabled (! active);
    if (! active)
        getButton (resumeButton).setVisible (false);

    auto& button = getButton (debugButton);
    button.setToggleState (! active, juce::dontSendNotification);
    // The debug colour stays while a debug build is loaded even with debugging off.
    const bool marked = active || (flags & debugMode) != 0;
    button.setColour (juce::TextButton::buttonColourId, marked ? Colours::debug : defaultButtonColour());
    button.setColour (juce::TextButton::buttonOnColourId, marked ? Colours::debug : Colours::normal);
    resized();
}

void Component::showResumeButton (bool shown)
{
    // addAndMakeVisible also makes the button a child of the panel if it is not one yet.
    if (shown)
        addAndMakeVisible (getButton (resumeButton));
    else
        getButton (resumeButton).setVisible (false);
    resized();
}

void Component::showDebuggerState (DebugSession* session)
{
    if (session == nullptr)
    {
        // Without a session the console tabs close.
        consoleTabs->close();
        return;
    }

    setConsoleMode (Console::debugMode, false);
    console->printDebuggerOutput (session->takeOutput());

    const auto blockFlags = flagsOf (session->getSharedBlock());
    if ((blockFlags & Debug::stoppedFlag) == 0)
    {
        clearDebugLocation();
        if (getButton (resumeButton).isVisible())
            showResumeButton (false);
        return;
    }

    const auto file = session->getStopFile();
    const int line = session->getStopLine(), column = session->getStopColumn();
    // The location is stored so the editor is selected again only when the stop moves or new
    // variables arrive, not on every update.
    if ((blockFlags & Debug::variablesReadyFlag) != 0 || file != debugFile || line != debugLine
        || column != debugColumn)
    {
        debugFile = file;
        debugLine = line;
        debugColumn = column;
        showDebugLocation (*session);
    }
    if ((blockFlags & Debug::variablesReadyFlag) != 0)
        showVariables (*session);
    if ((blockFlags & Debug::pausedFlag) != 0 && ! getButton (resumeButton).isVisible())
        showResumeButton (true);
}

void Component::showDebugLocation (DebugSession& session)
{
    // The editor is found by file name alone, not by full path; a stop in a file without an editor
    // clears the shown location.
    auto* editor = documents->findSourceEditor (
        juce::File::createFileWithoutCheckingPath (session.getStopFile()).getFileName());
    if (editor == nullptr)
    {
        clearDebugLocation();
        return;
    }

    editor->setDebugger (&session);
    editor->setDebugLocation (session.getStopFile(), session.getStopLine(), session.getStopColumn());
    documents->select (*editor);
}

void Component::showVariables (DebugSession& session)
{
    auto* block = session.getSharedBlock();
    // The flag is cleared before reading; empty variable text leaves the shown variables
    // unchanged.
    block->clearFlags (Debug::variablesReadyFlag);
    if (Debug::readShared (block->textLength) == 0)
        return;

    if (auto* editor = documents->findSourceEditor (
            juce::File::createFileWithoutCheckingPath (session.getStopFile()).getFileName()))
        editor->getVariables().update (*block);
}

void Component::clearDebugLocation()
{
    // Forgetting the stored location makes the next stop show even if it falls at the same place.
    debugFile = {};
    debugLine = debugColumn = 0;
    documents->forEach ([] (Editor& editor) {
        editor.clearDebugLocation();
        editor.getVariables().setVisible (false);
    });
}
} // namespace Code
