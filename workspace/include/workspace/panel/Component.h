// The code panel of the plug-in window: a toolbar of six buttons, a tab strip with one
// source editor per project file, the files the project includes and the console, a help
// view beside the tabs, the signal-graph overlay, the impulse plot and a status bar showing
// progress and messages. The window owns one panel and calls update() on every tick of its
// 50 ms timer; the panel owns the running build or debugger and reaches the window and the
// processor only through Code::Host. Message thread only.
#pragma once

#include "workspace/build/Builder.h"
#include "workspace/console/Console.h"
#include "workspace/panel/DebugSession.h"
#include "workspace/sourceeditor/Editor.h"
#include "workspace/graph/Graph.h"
#include "workspace/graph/ImpulsePlot.h"
#include "workspace/sourceeditor/Includes.h"
#include "workspace/panel/LiveSession.h"
#include "workspace/tabs/LookAndFeel_TB.h"
#include "workspace/project/ProjectCommands.h"
#include "workspace/panel/StatusBar.h"
#include "workspace/tabs/TopTabbedComponent.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Engine
{
class PluginAudioProcessor;
}

namespace Code
{
class ConsoleTabs;
class DocumentTabs;
class Host;
class ProjectRecord;
class Toolbar;

class Component : public juce::Component,
                  public juce::Button::Listener,
                  public juce::AsyncUpdater,
                  public juce::StretchableLayoutManager
{
public:
    /** Bits of getFlags(). */
    enum Flags
    {
        dspLanguage = 1, // the project is a ".v" source; otherwise C++ sources
        debugMode = 2    // the next build is a debug build and Debug attaches the debugger
    };

    /** The toolbar's buttons, in the order they are made. */
    enum ButtonIndex
    {
        resumeButton = 0,
        debugButton,
        helpButton,
        saveButton,
        loadButton,
        buildButton,
        numButtons
    };

    static constexpr int tabDepth = 24;

    /** A panel for the processor mode (1: the instrument build), the window's project and
        its host (neither owned; both outlive the panel; the host may be null). Loads the
        project's tabs. */
    Component (int mode, ProjectRecord* project, Host* host);
    ~Component() override;

    //==============================================================================
    /** The periodic step, on every tick of the window's timer. */
    void update();
    /** Build button, Ctrl+B. */
    void build();
    /** Debug or Attach button, Ctrl+D. */
    void debug();
    /** Save button, Ctrl+S: saves every document; true when every save succeeded. */
    bool saveAll();
    /** The load button: unloads a loaded mini-plugin, otherwise loads the project's. */
    void loadCommand();
    /** Makes the project's editors and tabs afresh; false when a source file is missing. */
    bool loadProject (bool languageMode);
    /** Shows the background document in a tab of its own (at index 3) unless one shows it. */
    void showBackgroundTab();

    /** While the toolchain is being installed, Build and Debug wait: the compiler must not
        read an SDK header that is still being written. The build starts on the first
        update after the install has ended. */
    void setInstalling (bool isInstalling);
    bool isWaitingForInstall() const noexcept { return waitingForInstall != noWait; }

    //==============================================================================
    /** Shows the console as a tab (none: no tab). */
    void setConsoleMode (Console::Mode mode, bool keepOutput);
    void setDebugging (bool active);
    /** With a builder: the Errors tab with its log and the diagnostics. */
    void showBuildErrors (Builder* failedBuilder);
    void leaveErrorsView();
    void showDebuggerState (DebugSession* session);
    /** The text of a mini-plugin status in the status bar. */
    void showHostError (int status);

    /** The index of the editor tab showing the file, or -1. */
    int findTabForFile (const juce::String& file) const;
    /** Selects the file's tab and puts the caret at the 1-based line and the 1-based column
        in bytes of UTF-8. */
    void jumpToSource (const juce::String& file, int line, int column);
    void closeDocumentForFile (const juce::File& file);
    void addIncludeDocument (const juce::File& file);

    //==============================================================================
    // Seams for the parts that arrive later.

    /** Makes the debugger after a debug build; without one, Attach does nothing. */
    void setDebugSessionFactory (DebugSessionFactory factory) { debugSessionFactory = std::move (factory); }
    /** Attaches a live session (null detaches it). */
    void setLiveSession (std::shared_ptr<LiveSession> session);
    LiveSession* getLiveSession() const noexcept { return liveSession.get(); }
    /** Replaces the help view (empty until the help browser comes). */
    void setHelpView (std::unique_ptr<juce::Component> view);
    /** The questions put to the user (JUCE's alert windows unless replaced). */
    void setDialogs (std::unique_ptr<ProjectDialogs> newDialogs) { dialogs = std::move (newDialogs); }
    ProjectDialogs& getDialogs() noexcept { return *dialogs; }
    /** Closes the questions, notices and file choosers the panel has open. */
    void closeDialogs() { dialogs->closeAll(); }
    /** The project commands (new, open, create source file, save all) of the window's menu
        and the panel's buttons and keys. */
    ProjectCommands& getCommands() noexcept { return *commands; }
    /** Asks through the dialogs; the answer is dropped when the panel is gone by then. */
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttonTexts,
              std::function<void (int)> onAnswer);

    //==============================================================================
    int getFlags() const noexcept { return flags; }
    int getMode() const noexcept { return mode; }
    double getProgress() const noexcept { return progress; }
    StatusBar& getStatusBar() noexcept { return *statusBar; }
    Console& getConsole() noexcept { return *console; }
    TopTabbedComponent& getTabs() noexcept { return *tabs; }
    juce::TextButton& getButton (int index) noexcept;
    Builder* getBuilder() const noexcept { return builder.get(); }
    DebugSession* getDebugSession() const noexcept { return debugger.get(); }
    juce::Component& getHelpView() noexcept { return *help; }
    /** The signal-graph overlay over the first editor: shown by update() while it is
        enabled and holds data, hidden once it is disabled (its close click). */
    Graph& getGraph() noexcept { return graph; }
    /** The impulse plot; the panel owns it but does not show it. */
    ImpulsePlot& getImpulsePlot() noexcept { return impulsePlot; }
    Includes& getIncludes() noexcept;
    int getNumEditors() const noexcept;
    Editor& getEditor (int index) const noexcept;
    const juce::Font& getCodeFont() const noexcept;

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;
    void handleAsyncUpdate() override;

private:
    int mode;
    std::shared_ptr<LiveSession> liveSession;
    juce::StretchableLayoutResizerBar bar;
    std::unique_ptr<TopTabbedComponent> tabs;
    Graph graph;
    ImpulsePlot impulsePlot;
    std::unique_ptr<DocumentTabs> documents;
    juce::String debugFile;
    int debugLine = 0, debugColumn = 0;
    std::unique_ptr<Console> console;
    std::unique_ptr<ConsoleTabs> consoleTabs;
    std::unique_ptr<Toolbar> toolbar;
    std::unique_ptr<juce::Component> help;
    double progress = 0.0;
    std::unique_ptr<StatusBar> statusBar;
    int flags = dspLanguage;
    Host* host;
    std::unique_ptr<Builder> builder;
    /** Ticks the panel as soon as a build's tool has ended, rather than at the window's next
        tick: every step still runs on a tick of its own, shown and logged as before. It asks
        every 5 ms from the start of a build until its pause after success begins or the
        builder is gone, and does nothing while no tool runs. */
    class ToolPoll : public juce::Timer
    {
    public:
        explicit ToolPoll (Component& panel) : owner (panel) {}
        ~ToolPoll() override { stopTimer(); }
        /** Starts polling the builder that has just replaced any other. */
        void start();
        void timerCallback() override;

    private:
        Component& owner;
        int runningStep = -1;
    };
    ToolPoll toolPoll { *this };
    std::unique_ptr<DebugSession> debugger;
    ProjectRecord* project;
    LookAndFeel_TB toolbarLook;
    DebugSessionFactory debugSessionFactory;
    std::unique_ptr<ProjectDialogs> dialogs;
    class CommandsPanel;
    std::unique_ptr<CommandsPanel> commandsPanel;
    std::unique_ptr<ProjectCommands> commands;
    enum WaitingBuild
    {
        noWait,
        releaseWaits,
        debugWaits
    };
    bool installing = false;
    WaitingBuild waitingForInstall = noWait;
    bool buildQueued = false; // asked for during the pause after success: starts when it ends

    // The steps of update(), in their order (ComponentUpdate.cpp).
    void updateLiveSession();
    /** Shows the graph overlay while it is enabled and holds data, unless the background
        tab or the help covers its place; hides it once it is disabled. */
    void updateGraph();
    void startBuildAfterInstall();
    /** Sets or clears debugMode by the build under way or the one loaded; true when set. */
    bool updateDebugMode();
    void updateButtons (bool inDebugMode);
    void advanceBuild (Engine::PluginAudioProcessor* processor, bool inDebugMode);
    void finishBuild (Builder& finished, Engine::PluginAudioProcessor* processor, bool inDebugMode);
    void advanceDebugger (bool flushed);
    void finishDebugging (bool withErrors);
    void watchPlugin (Engine::PluginAudioProcessor& processor, bool flushed);
    Engine::PluginAudioProcessor* getProcessor() const;
    bool isDebugBuildLoaded() const;

    /** Build or Ctrl+B: starts a build unless one is under way; asked for during the pause
        after a success it is queued instead. */
    void buildRequested (bool toggledOn);
    /** The Debug button or Ctrl+D showing Stop: ends the debugged run. */
    void stopDebugging();
    bool waitForInstall (WaitingBuild kind);
    void startBuilder();
    void endDebugSession();
    void showDebugLocation (DebugSession& session);
    /** Hands the fresh variables dump to the stopped file's editor. */
    void showVariables (DebugSession& session);
    void clearDebugLocation();
    void showResumeButton (bool shown);

    bool isWindowLook() const;
    juce::Colour defaultButtonColour() const;
    void setStatus (const juce::String& text, int seconds);
    void setStateColour (juce::Colour colour);
    void syncIncludes (bool rescan);
    void setCodeFont (const juce::Font& font);
    void placeTabsAndHelp();
    void placeGraph();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Component)
};
} // namespace Code
