#include "workspace/panel/Component.h"

#include "engine/DebugState.h"
#include "engine/PluginAudioProcessor.h"
#include "workspace/look/ButtonFocus.h"
#include "workspace/console/ConsoleInput.h"
#include "workspace/console/ConsoleOutput.h"
#include "workspace/codeeditor/CppKeywords.h"
#include "workspace/sourceeditor/EditorVariablesComponent.h"
#include "workspace/Host.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/codeeditor/SourceColumn.h"
#include "workspace/look/WindowLook.h"

#include <utility>

namespace Code
{
namespace
{
// One flag for every panel of the process: an update entered again from inside a modal
// loop returns at once, also for another panel.
bool updateRunning = false;

struct ButtonLook
{
    const char* text;
    juce::Colour colour, onColour;
    bool clickToggles;
    int connectedEdges;
};

constexpr int bothEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;

const juce::Colour outputTabColour { 0xffc0c0c0 };
const juce::Colour errorsTabColour { 0xfff2b8b8 };
const juce::Colour buildingColour { 0x804898c0 };
const juce::Colour offOnColour { 0xff808080 };

bool isConsoleTabName (const juce::String& name) { return name == "Debug" || name == "Errors" || name == "Output"; }
} // namespace

/** The panel as the project commands see it. */
class Component::CommandsPanel : public ProjectCommands::Panel
{
public:
    explicit CommandsPanel (Component& owner) : panel (owner) {}

    int getFlags() const override { return panel.flags; }
    void setFlags (int newFlags) override { panel.flags = newFlags; }
    bool loadProject (bool languageMode) override { return panel.loadProject (languageMode); }
    void showStatus (const juce::String& text, int seconds) override { panel.setStatus (text, seconds); }
    bool isLiveSessionAttached() const override { return panel.liveSession != nullptr; }
    void setLoadButtonText (const juce::String& text) override { panel.getButton (loadButton).setButtonText (text); }
    ProjectDialogs& getDialogs() override { return *panel.dialogs; }

    juce::Array<Source*> getIncludedSources() override
    {
        juce::Array<Source*> sources;
        for (int i = 0; i < panel.includes->size(); ++i)
            sources.add (&panel.includes->getSource (i));
        return sources;
    }

private:
    Component& panel;
};

Component::Component (int processorMode, ProjectRecord* projectRecord, Host* codeHost)
    : mode (processorMode), bar (this, 1, true), host (codeHost), project (projectRecord),
      codeFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain)),
      dialogs (ProjectDialogs::createAlertWindows())
{
    jassert (project != nullptr);

    commandsPanel = std::make_unique<CommandsPanel> (*this);
    commands = std::make_unique<ProjectCommands> (*project, *commandsPanel, host);

    tabs = std::make_unique<TopTabbedComponent>();
    graph = std::make_unique<GraphOverlay>();
    includes = std::make_unique<Includes> (tabs.get(), project);

    auto* processor = host != nullptr ? host->getProcessor() : nullptr;
    console = processor != nullptr ? std::make_unique<Console> (processor->getConsoleQueue())
                                   : std::make_unique<Console>();

    const ButtonLook looks[numButtons] = {
        { "Resume", Colours::debug, Colours::debug, false, bothEdges },
        { "Debug", Colours::normal, Colours::debug, true, bothEdges },
        { "Help", Colours::normal, offOnColour, true, bothEdges },
        { "Save", Colours::normal, offOnColour, false, bothEdges },
        { "Unload", Colours::normal, offOnColour, false, bothEdges },
        // Build's toggle marks a release build under way; the panel sets it itself, so a
        // build started by Ctrl+B is marked as one started by the button.
        { "Build", Colours::normal, Colours::accent, false, juce::Button::ConnectedOnLeft },
    };
    for (const auto& look : looks)
    {
        auto button = std::make_unique<juce::TextButton> (look.text);
        button->setColour (juce::TextButton::buttonColourId, look.colour);
        button->setColour (juce::TextButton::buttonOnColourId, look.onColour);
        button->setClickingTogglesState (look.clickToggles);
        button->setConnectedEdges (look.connectedEdges);
        button->setToggleState (false, juce::dontSendNotification);
        button->addListener (this);
        button->getProperties().set ("ui2BelmorButton", true);
        ButtonFocus::leaveKeyboardFocus (*button);
        buttons.push_back (std::move (button));
    }

    help = std::make_unique<juce::Component>();
    statusBar = std::make_unique<StatusBar> (progress);
    tokeniser = std::make_unique<VemraCodeTokeniser>();
    keywordTest = &VemraCodeTokeniser::isKeyword;

    console->onCtrlWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) {
        mouseWheelMove (e, wheel);
    };
    console->getDiagnostics().onCtrlWheel = console->onCtrlWheel;
    console->getDiagnostics().isDocumentOpen = [this] (const juce::String& file) { return findTabForFile (file) >= 0; };
    console->getDiagnostics().jumpToSource = [this] (const juce::String& file, int line, int column) {
        jumpToSource (file, line, column);
    };

    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (tabDepth);
    tabs->setIndent (4);
    addChildComponent (bar);
    lookAndFeelChanged();
    // A project in the other language opens in that language, as opening a project does.
    if (! loadProject ((flags & dspLanguage) != 0) && loadProject ((flags & dspLanguage) == 0))
        flags ^= dspLanguage;

    setItemLayout (0, -0.1, -1.0, -0.5);
    setItemLayout (1, 4, 4, 4);
    setItemLayout (2, -0.1, -0.9, -0.5);

    for (int i = 0; i < numButtons; ++i)
        if (i != resumeButton)
            addAndMakeVisible (*buttons[(size_t) i]);

    addAndMakeVisible (*statusBar);
    statusBar->setLinkedButton (buttons[debugButton].get());
    statusBar->setColour (juce::ProgressBar::backgroundColourId, Colours::normal);
    statusBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff555555));
    statusBar->setColour (StatusBar::stateColourId, juce::Colour (0xffd3d3d3));

    addChildComponent (*graph);
    addChildComponent (*help);
}

Component::~Component()
{
    dialogs->closeAll();
    tabs->setLookAndFeel (nullptr);

    if (liveSession != nullptr)
    {
        if (liveSession->wantsSourcesSavedOnClose())
            saveAll();
        liveSession->release();
        liveSession.reset();
    }

    if (debugger != nullptr)
        debugger->detachIfDebugging();
    forEachEditor ([] (Editor& editor) { editor.setDebugger (nullptr); });
    debugger.reset();
    builder.reset();

    // The tabs show editors they do not own; the editors use the tokeniser.
    tabs->clearTabs();
    includes->clear();
    editors.clear();
    tokeniser.reset();
}

//==============================================================================
bool Component::isWindowLook() const { return WindowLook::isWindowLook (getLookAndFeel()); }

juce::Colour Component::defaultButtonColour() const
{
    return isWindowLook() ? getLookAndFeel().findColour (juce::TextButton::buttonColourId) : Colours::normal;
}

void Component::setStatus (const juce::String& text, int seconds) { statusBar->showText (text, seconds); }

void Component::setStateColour (juce::Colour colour)
{
    statusBar->setColour (StatusBar::stateColourId, colour);
    statusBar->repaint();
}

void Component::forEachEditor (const std::function<void (Editor&)>& visit)
{
    for (auto& editor : editors)
        visit (*editor);
    for (int i = 0; i < includes->size(); ++i)
        visit (includes->getEditor (i));
}

//==============================================================================
void Component::update()
{
    if (liveSession != nullptr)
    {
        buttons[buildButton]->setToggleState (liveSession->isBusy(), juce::dontSendNotification);
        console->flush();
        syncIncludes (true);
        return;
    }

    buttons[debugButton]->setEnabled (true);
    buttons[debugButton]->setTooltip ({});

    if (waitingForInstall != noWait && ! installing)
    {
        const auto kind = std::exchange (waitingForInstall, noWait);
        if (kind == releaseWaits)
            build();
        else
            debug();
    }

    if (updateRunning)
        return;
    updateRunning = true;

    const bool flushed = console->flush();
    auto* processor = host != nullptr ? host->getProcessor() : nullptr;

    flags &= ~debugMode;
    if ((builder != nullptr && builder->isDebugBuild()) || (builder == nullptr && isDebugBuildLoaded()))
    {
        setStatus ("Debugger ready. Click Attach to start.", -1);
        flags |= debugMode;
        buttons[debugButton]->setEnabled (builder == nullptr);
    }
    const bool inDebugMode = (flags & debugMode) != 0;

    buttons[loadButton]->setButtonText (host != nullptr && host->isPluginLoaded() ? "Unload" : "Load");
    statusBar->setColour (juce::ProgressBar::backgroundColourId, inDebugMode ? Colours::debug : Colours::normal);
    auto& debugButtonRef = *buttons[debugButton];
    debugButtonRef.setColour (juce::TextButton::buttonColourId, inDebugMode ? Colours::debug : defaultButtonColour());
    debugButtonRef.setButtonText (inDebugMode ? (debugger != nullptr ? "Stop" : "Attach") : "Debug");
    debugButtonRef.setToggleState (inDebugMode, juce::dontSendNotification);
    buttons[helpButton]->setToggleState (help->isVisible(), juce::dontSendNotification);

    const bool paused = debugger != nullptr && debugger->getSharedBlock() != nullptr
        && (debugger->getSharedBlock()->loadFlags() & Debug::pausedFlag) != 0;
    if (buttons[resumeButton]->isVisible() != paused)
    {
        if (paused)
            addAndMakeVisible (*buttons[resumeButton]);
        else
            buttons[resumeButton]->setVisible (false);
        resized();
    }

    if (graph->isVisible() && graph->hasData())
        graph->setVisible (tabs->getCurrentTabName() != "Background" && ! help->isVisible());

    if (builder != nullptr)
    {
        const bool ended = builder->advance();
        progress = builder->getProgress();
        setStatus (builder->getStatusText() + (buildQueued ? " The next build starts when this pause ends." : ""), 0);
        setStateColour (progress == 1.0 ? Colours::complete : (inDebugMode ? Colours::debug : buildingColour));

        if (ended)
        {
            std::unique_ptr<Builder> finished = std::move (builder);
            buttons[buildButton]->setToggleState (false, juce::dontSendNotification);

            if (finished->hasFailed())
            {
                progress = 1.0;
                setStateColour (Colours::failed);
                showBuildErrors (finished.get());
            }
            else
            {
                leaveErrorsView();
                setStatus ({}, 0);
                if (processor != nullptr)
                    processor->pluginHalted = false;

                if (inDebugMode)
                {
                    progress = 0.0;
                    debug();
                    setConsoleMode (Console::debugMode, false);
                }
            }

            if (std::exchange (buildQueued, false) && ! finished->hasFailed() && builder == nullptr)
                build();
        }
        statusBar->repaint();
        repaint();
    }
    else if (debugger != nullptr)
    {
        const bool ended = debugger->advance();
        progress = debugger->getProgress();
        setStatus (debugger->getStatusText(), 0);
        auto* block = debugger->getSharedBlock();
        if (block != nullptr && (block->loadFlags() & Debug::exceptionFlag) != 0)
            setStateColour (Colours::failed);
        else
            setStateColour (progress == 1.0 ? Colours::complete : Colours::debug);
        showDebuggerState (debugger.get());

        if (ended)
        {
            const bool withErrors = block != nullptr && (block->loadFlags() & Debug::exceptionFlag) != 0;
            forEachEditor ([] (Editor& editor) { editor.setDebugger (nullptr); });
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
        if (flushed)
            setConsoleMode (Console::debugMode, true);
    }
    else if (processor != nullptr)
    {
        if (flushed && console->getMode() != Console::errorsMode)
            setConsoleMode (Console::outputMode, true);

        const int status = processor->getPluginStatusCode();
        if (status != statusOk)
        {
            processor->clearPluginStatus();
            if (status == statusCrashed || status == statusTimedOut)
            {
                progress = 1.0;
                showHostError (status);
                processor->pluginHalted = true;
            }
            else if (! tabs->getTabNames().contains ("Errors") && ! statusBar->isTimedTextPending())
            {
                setStatus ({}, 0);
            }
        }
    }

    syncIncludes (false);
    updateRunning = false;
}

bool Component::isDebugBuildLoaded() const
{
    auto* processor = host != nullptr ? host->getProcessor() : nullptr;
    if (processor == nullptr)
        return false;

    // The load's copy: a host may load another mini-plugin on a thread of its own meanwhile,
    // and the blocks play under a lock the window never takes.
    return processor->getLoadFacts()->debugBuild;
}

void Component::syncIncludes (bool rescan)
{
    juce::Array<juce::File> list, added, removed;
    project->listIncludes ((flags & dspLanguage) != 0, list, rescan);

    if (! includes->compare (list, added, removed))
        return;

    for (const auto& file : added)
        addIncludeDocument (file);
    for (const auto& file : removed)
        closeDocumentForFile (file);
    resized();
}

//==============================================================================
void Component::endDebugSession()
{
    auto* processor = host != nullptr ? host->getProcessor() : nullptr;
    debugger->detach();
    if (processor != nullptr)
        processor->reset();
    forEachEditor ([] (Editor& editor) { editor.setDebugger (nullptr); });
    debugger.reset();
}

void Component::build()
{
    if (liveSession != nullptr)
    {
        static const char* const levels[] = { "0", "1", "2", "3", "s", "z" };
        if (saveAll())
            liveSession->queueRebuild (juce::String ("-O") + levels[juce::jlimit (0, 5, project->optimisation)]);
        return;
    }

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
    graph->setVisible (false);
    buildQueued = false;

    if (saveAll())
    {
        builder.reset();
        builder = std::make_unique<Builder> (*project, flags, host);
        buttons[buildButton]->setToggleState (true, juce::dontSendNotification);
    }
}

void Component::buildRequested (bool toggledOn)
{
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

    const bool ready = (flags & debugMode) != 0 && ! commands->hasUnsavedChanges();

    // Without a step debugger a ready debug build has nothing to attach to: it stays loaded
    // and the other buttons stay usable.
    if (ready && debugSessionFactory == nullptr)
    {
        setDebugging (false);
        return;
    }

    if (debugger != nullptr)
        endDebugSession();
    setDebugging (true);
    console->clear();

    if (ready)
    {
        graph->setVisible (false);
        debugger = debugSessionFactory (*project, flags, host);
        forEachEditor ([this] (Editor& editor) { editor.setDebugger (debugger.get()); });
        if (debugger == nullptr)
            setDebugging (false);
        return;
    }

    if (waitForInstall (debugWaits))
    {
        setDebugging (false);
        return;
    }

    flags |= debugMode;
    if (! saveAll())
    {
        setDebugging (false);
        return;
    }
    builder.reset();
    builder = std::make_unique<Builder> (*project, flags, host);
}

bool Component::saveAll() { return commands->saveAll(); }

void Component::setInstalling (bool isInstalling)
{
    installing = isInstalling;
    if (! installing && waitingForInstall != noWait)
        setStatus ({}, 0);
}

bool Component::waitForInstall (WaitingBuild kind)
{
    if (! installing)
        return false;

    waitingForInstall = kind;
    setStatus ("Installing the toolchain; the build starts when it is ready.", 0);
    return true;
}

void Component::loadCommand()
{
    if (liveSession != nullptr)
    {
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
        console->clear();
    }
}

//==============================================================================
void Component::addEditorTab (Editor& editor, const juce::String& name, juce::Colour colour)
{
    editor.setFont (codeFont);
    tabs->addTab (name, colour, &editor, false);
}

void Component::showBackgroundTab()
{
    if (tabs->getTabNames().contains ("Background"))
        return;

    editors.push_back (std::make_unique<Editor> (project->getBackground(), project, tokeniser.get()));
    auto& editor = *editors.back();
    editor.setFont (codeFont);
    tabs->addTab ("Background", juce::Colour (0xfff5f5f5), &editor, false, 3);
    tabs->setVisible (true);
}

bool Component::loadProject (bool languageMode)
{
    graph->clearAll();
    graph->setVisible (false);
    tabs->clearTabs();
    editors.clear();

    const int numSources = project->getNumSources();
    juce::Array<int> shown;
    if (languageMode)
        shown.add (numSources - 1);
    else
        for (int i = 0; i < numSources - 1; ++i)
            shown.add (i);
    shown.add (numSources); // the background

    bool result = true;
    juce::File previous;
    juce::String refusal;
    for (const int position : shown)
    {
        auto& source = position < numSources ? project->getSource (position) : project->getBackground();
        // A refused file keeps its tab, empty and read-only, so the reason stays in view
        // and nothing typed there can be saved anywhere.
        const bool detached = source.getFile() == juce::File() && source.getRefusedFile() != juce::File();
        const auto file = detached ? source.getRefusedFile() : source.getFile();
        if (detached && refusal.isEmpty())
            refusal = source.getErrorText();
        if (! file.existsAsFile())
        {
            if (position < numSources)
            {
                result = false;
                tabs->clearTabs();
            }
            break;
        }

        editors.push_back (std::make_unique<Editor> (source, project, tokeniser.get()));
        auto& editor = *editors.back();
        editor.setReadOnly (detached);
        const bool joined = tabs->getNumTabs() > 0 && file.getFileName().endsWith (".h")
            && file.getFileNameWithoutExtension() == previous.getFileNameWithoutExtension();
        addEditorTab (editor, joined ? juce::String (".h") : file.getFileName(), Colours::normal);
        if (joined)
        {
            auto& tabBar = tabs->getTabbedButtonBar();
            const int last = tabs->getNumTabs() - 1;
            tabBar.getTabButton (last - 1)->setConnectedEdges (juce::Button::ConnectedOnRight);
            tabBar.getTabButton (last)->setConnectedEdges (juce::Button::ConnectedOnLeft);
        }
        previous = file;
    }

    includes->clear();
    juce::Array<juce::File> list;
    project->listIncludes (languageMode, list, true);
    for (const auto& file : list)
        addIncludeDocument (file);

    resized();
    tabs->setVisible (result);
    setConsoleMode (console->getMode(), true);
    if (refusal.isNotEmpty())
        setStatus (refusal, 15);
    return result;
}

//==============================================================================
void Component::setConsoleMode (int newMode, bool keepOutput)
{
    const int current = console->getMode();
    if (newMode == current)
    {
        if (newMode == Console::none)
            return;
        const auto names = tabs->getTabNames();
        for (const auto& name : names)
        {
            if (isConsoleTabName (name))
            {
                if (newMode == Console::errorsMode)
                    for (int i = 0; i < tabs->getNumTabs(); ++i)
                        if (tabs->getTabContentComponent (i) == console.get())
                            tabs->setCurrentTabIndex (i);
                return;
            }
        }
    }

    for (int i = tabs->getNumTabs(); --i >= 0;)
    {
        if (tabs->getTabContentComponent (i) == console.get())
        {
            if (tabs->getCurrentTabIndex() == i)
                tabs->setCurrentTabIndex (0);
            tabs->removeTab (i);
        }
    }

    if (newMode != current && ! keepOutput)
    {
        console->getOutput().clear();
        console->enableOutput();
    }
    console->setMode (newMode);

    switch (newMode)
    {
        case Console::outputMode: tabs->addTab ("Output", outputTabColour, console.get(), false); break;
        case Console::errorsMode: tabs->addTab ("Errors", errorsTabColour, console.get(), false); break;
        case Console::debugMode:
            console->clear();
            tabs->addTab ("Debug", Colours::debug, console.get(), false);
            break;
        default: resized(); return;
    }

    tabs->setCurrentTabIndex (tabs->getNumTabs() - 1);
    resized();
}

void Component::setDebugging (bool active)
{
    for (const int index : { saveButton, loadButton, buildButton })
        buttons[(size_t) index]->setEnabled (! active);
    if (! active)
        buttons[resumeButton]->setVisible (false);

    auto& button = *buttons[debugButton];
    button.setToggleState (! active, juce::dontSendNotification);
    const bool marked = active || (flags & debugMode) != 0;
    button.setColour (juce::TextButton::buttonColourId, marked ? Colours::debug : defaultButtonColour());
    button.setColour (juce::TextButton::buttonOnColourId, marked ? Colours::debug : Colours::normal);
    resized();
}

void Component::showBuildErrors (Builder* failedBuilder)
{
    if (failedBuilder == nullptr)
    {
        if (console->getMode() != Console::none)
        {
            console->getOutput().clear();
            console->enableOutput();
            leaveErrorsView();
        }
        return;
    }

    setConsoleMode (Console::errorsMode, false);
    console->getOutput().print (failedBuilder->getLog());
    console->refreshDiagnostics();
}

void Component::leaveErrorsView()
{
    if (console->getMode() != Console::errorsMode)
        return;

    console->clear();
    for (int i = tabs->getNumTabs(); --i >= 0;)
        if (tabs->getTabContentComponent (i) == console.get())
            tabs->removeTab (i);
    console->setMode (Console::none);
    resized();
}

void Component::showDebuggerState (DebugSession* session)
{
    if (session == nullptr)
    {
        for (int i = tabs->getNumTabs(); --i >= 0;)
            if (tabs->getTabContentComponent (i) == console.get())
                tabs->removeTab (i);
        console->getOutput().clear();
        console->enableOutput();
        console->setMode (Console::none);
        resized();
        return;
    }

    setConsoleMode (Console::debugMode, false);
    console->printDebuggerOutput (session->takeOutput());

    auto* block = session->getSharedBlock();
    const auto blockFlags = block != nullptr ? block->loadFlags() : 0u;
    if ((blockFlags & Debug::stoppedFlag) != 0)
    {
        const auto file = session->getStopFile();
        const int line = session->getStopLine(), column = session->getStopColumn();
        if ((blockFlags & Debug::variablesReadyFlag) != 0 || file != debugFile || line != debugLine
            || column != debugColumn)
        {
            debugFile = file;
            debugLine = line;
            debugColumn = column;
            showDebugLocation (*session);
        }
        if ((blockFlags & Debug::pausedFlag) != 0 && ! buttons[resumeButton]->isVisible())
        {
            addAndMakeVisible (*buttons[resumeButton]);
            resized();
        }
    }
    else
    {
        clearDebugLocation();
        if (buttons[resumeButton]->isVisible())
        {
            buttons[resumeButton]->setVisible (false);
            resized();
        }
    }
}

Editor* Component::findEditorTab (const juce::String& fileName) const
{
    for (const auto& editor : editors)
        if (editor->getSource().getFile().getFileName() == fileName)
            return editor.get();
    return nullptr;
}

void Component::showDebugLocation (DebugSession& session)
{
    auto* editor = findEditorTab (juce::File::createFileWithoutCheckingPath (session.getStopFile()).getFileName());
    if (editor == nullptr)
    {
        clearDebugLocation();
        return;
    }

    editor->setDebugger (&session);
    editor->setDebugLocation (session.getStopFile(), session.getStopLine(), session.getStopColumn());
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (tabs->getTabContentComponent (i) == editor)
            tabs->setCurrentTabIndex (i);
}

void Component::clearDebugLocation()
{
    debugFile = {};
    debugLine = debugColumn = 0;
    forEachEditor ([] (Editor& editor) {
        editor.clearDebugLocation();
        editor.getVariables().setVisible (false);
    });
}

void Component::showHostError (int status)
{
    if (status == statusOk)
    {
        setStateColour (Colours::normal);
        return;
    }

    setStateColour (Colours::failed);
    const auto text = PluginStatus::textFor (status);
    if (text.isNotEmpty())
        setStatus (text, 0);
}

//==============================================================================
int Component::findTabForFile (const juce::String& text) const
{
    const auto path = text.replaceCharacter ('\\', '/');
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : project->getFolder().getChildFile (path);

    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (auto* editor = dynamic_cast<Editor*> (tabs->getTabContentComponent (i)))
            if (editor->getSource().getFile() == file)
                return i;

    if (path.contains ("/"))
        return -1;

    int found = -1;
    for (int i = 0; i < tabs->getNumTabs(); ++i)
    {
        if (auto* editor = dynamic_cast<Editor*> (tabs->getTabContentComponent (i)))
        {
            if (editor->getSource().getFile().getFileName() == path)
            {
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
    }
    return found;
}

void Component::jumpToSource (const juce::String& file, int line, int column)
{
    const int index = findTabForFile (file);
    auto* editor = index >= 0 ? dynamic_cast<Editor*> (tabs->getTabContentComponent (index)) : nullptr;
    if (editor == nullptr)
        return;

    tabs->setCurrentTabIndex (index);
    editor->moveCaretTo (positionForByteColumn (editor->getDocument(), line, column), false);
    editor->scrollToLine (juce::jmax (0, line - 3));
    editor->grabKeyboardFocus();
}

void Component::closeDocumentForFile (const juce::File& file)
{
    // Two folders may hold headers of one name: the tab goes by its editor's full path.
    for (int i = 0; i < includes->size(); ++i)
    {
        if (includes->getSource (i).getFile() != file)
            continue;

        for (int tab = tabs->getNumTabs(); --tab >= 0;)
            if (tabs->getTabContentComponent (tab) == &includes->getEditor (i))
                tabs->removeTab (tab);
    }
    includes->remove (file);
}

void Component::addIncludeDocument (const juce::File& file)
{
    auto& editor = includes->add (file, tokeniser.get());
    addEditorTab (editor, file.getFileName(), Colours::grey);
}

//==============================================================================
void Component::setLiveSession (std::shared_ptr<LiveSession> session) { liveSession = std::move (session); }

void Component::ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttonTexts,
                     std::function<void (int)> onAnswer)
{
    dialogs->ask (
        title, message, buttonTexts,
        [alive = juce::Component::SafePointer<Component> (this), onAnswer = std::move (onAnswer)] (int index) {
        if (alive != nullptr && onAnswer != nullptr)
            onAnswer (index);
        });
}

void Component::setHelpView (std::unique_ptr<juce::Component> view)
{
    jassert (view != nullptr);
    const bool visible = help->isVisible();
    removeChildComponent (help.get());
    help = std::move (view);
    addChildComponent (*help);
    help->setVisible (visible);
    resized();
}

void Component::setGraphOverlay (std::unique_ptr<GraphOverlay> overlay)
{
    jassert (overlay != nullptr);
    removeChildComponent (graph.get());
    graph = std::move (overlay);
    addChildComponent (*graph);
    resized();
}

//==============================================================================
bool Component::keyPressed (const juce::KeyPress& key)
{
    if (! key.getModifiers().isCtrlDown())
        return false;

    // The keys obey the guards of their buttons: a disabled button's key does nothing,
    // and Ctrl+B does not replace a release build under way.
    const int code = key.getKeyCode();
    int index = -1;
    if (code == 'B' || code == 'b')
        index = buildButton;
    else if (code == 'D' || code == 'd')
        index = debugButton;
    else if (code == 'S' || code == 's')
        index = saveButton;
    else
        return false;

    auto& button = *buttons[(size_t) index];
    if (! button.isEnabled())
        return true;

    if (index == buildButton)
    {
        buildRequested (button.getToggleState());
    }
    else if (index == debugButton)
    {
        if (button.getButtonText() == "Stop")
        {
            if (debugger != nullptr)
                debugger->detachIfDebugging();
            if (host != nullptr && host->getProcessor() != nullptr)
                host->getProcessor()->reset();
        }
        else
        {
            debug();
        }
    }
    else
    {
        saveAll();
    }
    return true;
}

void Component::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCtrlDown())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto font = codeFont;
    if (wheel.deltaY > 0)
        font.setHeight (font.getHeight() + 1.0f);
    else if (font.getHeight() > 1.0f)
        font.setHeight (font.getHeight() - 1.0f);
    setCodeFont (font);
}

void Component::setCodeFont (const juce::Font& font)
{
    codeFont = font;
    console->getOutput().applyFontToAllText (font);
    console->getInput().setFont (font);
    console->getDiagnostics().setFont (font);
    console->getDiagnostics().rebuild();
    console->resized();
    forEachEditor ([&font] (Editor& editor) { editor.setFont (font); });
}

void Component::lookAndFeelChanged()
{
    if (! isWindowLook())
    {
        tabs->setLookAndFeel (&toolbarLook);
        return;
    }

    tabs->setLookAndFeel (nullptr);
    if (! buttonColoursCleared)
    {
        buttonColoursCleared = true;
        for (auto& button : buttons)
        {
            button->removeColour (juce::TextButton::buttonColourId);
            button->removeColour (juce::TextButton::buttonOnColourId);
        }
    }
    if ((flags & debugMode) == 0)
        buttons[debugButton]->removeColour (juce::TextButton::buttonColourId);
}

void Component::resized()
{
    if (tabs == nullptr || statusBar == nullptr)
        return;

    if (getHeight() > 40)
    {
        const auto bounds = getLocalBounds();
        if (help->isVisible())
        {
            help->setBounds (help->getX(), bounds.getY() + tabDepth - 1, help->getWidth(),
                             bounds.getHeight() - tabDepth);
            bar.setBounds (bar.getX(), bounds.getY() + tabDepth - 1, bar.getWidth(), bounds.getHeight() - tabDepth);
            tabs->setBounds (tabs->getX(), bounds.getY(), tabs->getWidth(), bounds.getHeight());
            bar.setVisible (true);
            juce::Component* items[] = { tabs.get(), &bar, help.get() };
            layOutComponents (items, 3, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), false,
                              false);
        }
        else
        {
            bar.setVisible (false);
            tabs->setBounds (bounds);
        }
    }

    int c = 5;
    if (tabs->getNumTabs() > 0)
        if (auto* last = tabs->getTabbedButtonBar().getTabButton (tabs->getNumTabs() - 1))
            c = tabs->getX() + last->getX() + last->getWidth() + 5;

    const bool windowLook = isWindowLook();
    const int height = windowLook ? 21 : 20;
    const int d = juce::jmax (getWidth() - 277, c);

    for (int n = buildButton; n >= debugButton; --n)
        buttons[(size_t) n]->setBounds (d + 46 * n, 0, 47, height);
    buttons[resumeButton]->setBounds (d - 10, 0, 57, height);

    const int right = buttons[resumeButton]->isVisible() ? buttons[resumeButton]->getX() : buttons[debugButton]->getX();
    statusBar->setBounds (windowLook ? c - 2 : c - 1, 0, right - c + (windowLook ? 3 : 2), height);

    if (! editors.empty())
    {
        auto& first = *editors.front();
        const auto area = getLocalArea (&first, first.getLocalBounds());
        const int top = juce::jmin (4, area.getHeight());
        const int bottom = juce::jmin (4, area.getHeight() - top);
        const int x = getWidth() / 2;
        const int width = area.getRight() - x - first.getScrollbarThickness();
        if (width > 0)
            graph->setBounds (x, area.getY() + top, width, area.getHeight() - top - bottom);
    }
}

//==============================================================================
void Component::buttonClicked (juce::Button* button)
{
    if (button == buttons[resumeButton].get() && debugger != nullptr)
    {
        clearDebugLocation();
        debugger->resume();
    }
}

void Component::buttonStateChanged (juce::Button* button)
{
    // Only a press: a click released before the button was painted down flashes the down
    // state once more after the release, which must not run the command a second time.
    if (button->getState() != juce::Button::buttonDown || ! button->isMouseButtonDown())
        return;

    if (button == buttons[saveButton].get())
    {
        saveAll();
    }
    else if (button == buttons[loadButton].get())
    {
        loadCommand();
    }
    else if (button == buttons[debugButton].get())
    {
        const auto text = button->getButtonText();
        if (text == "Debug" || text == "Attach")
        {
            debug();
        }
        else if (text == "Stop")
        {
            if (debugger != nullptr)
                debugger->detachIfDebugging();
            if (host != nullptr && host->getProcessor() != nullptr)
                host->getProcessor()->reset();
        }
    }
    else if (button == buttons[buildButton].get())
    {
        buildRequested (button->getToggleState());
    }
    else if (button == buttons[helpButton].get())
    {
        help->setVisible (! button->getToggleState());
        resized();
    }
}

void Component::handleAsyncUpdate()
{
    if (console->getMode() != Console::errorsMode)
        setConsoleMode (Console::outputMode, false);
}
} // namespace Code
