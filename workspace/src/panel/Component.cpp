/*
 * The code panel of the workspace. The constructor builds the document tabs, the console and its
 * tabs, the toolbar, the status bar, the help view and the graph, loads the project and lays them
 * out with a stretchable layout of tabs, a 4-pixel bar and help. CommandsPanel hands
 * ProjectCommands a view of the panel: the same flags, project loading, status text and included
 * sources. Console callbacks lead Ctrl+wheel, debugger commands and diagnostics jumps back into
 * the panel, and button presses and Ctrl keys lead to the save, load, build and debug commands.
 */
#include "workspace/panel/Component.h"

#include "panel/ConsoleTabs.h"
#include "panel/DocumentTabs.h"
#include "panel/Toolbar.h"

#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/Host.h"
#include "workspace/codeeditor/CppKeywords.h"
#include "workspace/console/ConsoleInput.h"
#include "workspace/console/ConsoleOutput.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/look/WindowLook.h"
#include "workspace/project/ProjectRecord.h"

#include <utility>

namespace Code
{
/** The panel as the project commands see it. */
class Component::CommandsPanel : public ProjectCommands::Panel
{
public:
    // Holds a reference only; the panel owns this object through commandsPanel, so it goes with
    // the panel.
    explicit CommandsPanel (Component& owner) : panel (owner) {}

    // The commands read and change the very flags the panel reads, so bits such as dspLanguage and
    // debugMode stay the same for both.
    int getFlags() const override { return panel.flags; }
    void setFlags (int newFlags) override { panel.flags = newFlags; }
    bool loadProject (bool languageMode) override { return panel.loadProject (languageMode); }
    void showStatus (const juce::String& text, int seconds) override { panel.setStatus (text, seconds); }
    bool isLiveSessionAttached() const override { return panel.liveSession != nullptr; }
    void setLoadButtonText (const juce::String& text) override { panel.getButton (loadButton).setButtonText (text); }
    ProjectDialogs& getDialogs() override { return *panel.dialogs; }

    // Pointers into the sources that the document tabs' includes hold, in include order; no source
    // is copied here.
    juce::Array<Source*> getIncludedSources() override
    {
        auto& includes = panel.getIncludes();
        juce::Array<Source*> sources;
        for (int i = 0; i < includes.size(); ++i)
            sources.add (&includes.getSource (i));
        return sources;
    }

private:
    Component& panel;
};

// The order of steps matters: commands takes the CommandsPanel by reference, and documents and
// consoleTabs take the tab component, so each is made after what it needs.
Component::Component (int processorMode, ProjectRecord* projectRecord, Host* codeHost)
    : mode (processorMode), bar (this, 1, true), host (codeHost), project (projectRecord),
      dialogs (ProjectDialogs::createAlertWindows())
{
    jassert (project != nullptr); // the panel edits a project record that its owner keeps alive

    commandsPanel = std::make_unique<CommandsPanel> (*this);
    commands = std::make_unique<ProjectCommands> (*project, *commandsPanel, host);

    tabs = std::make_unique<TopTabbedComponent>();
    documents = std::make_unique<DocumentTabs> (*tabs, *project);

    // Without a host or processor the console is made without the processor's console queue.
    auto* processor = getProcessor();
    console = processor != nullptr ? std::make_unique<Console> (processor->getConsoleQueue())
                                   : std::make_unique<Console>();
    // Tab changes in the console call back into resized(), which returns early until the status
    // bar below exists.
    consoleTabs = std::make_unique<ConsoleTabs> (*tabs, *console, [this] { resized(); });
    toolbar = std::make_unique<Toolbar> (*this);

    help = std::make_unique<juce::Component>();
    statusBar = std::make_unique<StatusBar> (progress);
    keywordTest = &VemraCodeTokeniser::isKeyword;

    // Ctrl+wheel over the console or its diagnostics zooms the code font just as it does over the
    // panel; both share one handler.
    console->onCtrlWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) {
        mouseWheelMove (e, wheel);
    };
    console->getDiagnostics().onCtrlWheel = console->onCtrlWheel;
    // Commands typed while no debugger session exists are dropped.
    console->onDebuggerCommand = [this] (const juce::String& command) {
        if (debugger != nullptr)
            debugger->sendCommand (command);
    };
    // A negative tab index means the file has no tab open.
    console->getDiagnostics().isDocumentOpen = [this] (const juce::String& file) { return findTabForFile (file) >= 0; };
    console->getDiagnostics().jumpToSource = [this] (const juce::String& file, int line, int column) {
        jumpToSource (file, line, column);
    };

    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (tabDepth);
    tabs->setIndent (4);
    addChildComponent (bar);
    // Applies the tabs' look and the toolbar colours once for the current look, before the project
    // is loaded.
    lookAndFeelChanged();
    // A project in the other language opens in that language, as opening a project does.
    if (! loadProject ((flags & dspLanguage) != 0) && loadProject ((flags & dspLanguage) == 0))
        flags ^= dspLanguage;

    // Items are tabs, bar and help; negative numbers are proportions of the width. Tabs take 10%
    // to 100%, help 10% to 90%, both preferring half, and the bar is fixed at 4 pixels.
    setItemLayout (0, -0.1, -1.0, -0.5);
    setItemLayout (1, 4, 4, 4);
    setItemLayout (2, -0.1, -0.9, -0.5);

    toolbar->addTo (*this);
    addAndMakeVisible (*statusBar);
    statusBar->setLinkedButton (&getButton (debugButton));
    statusBar->setColour (juce::ProgressBar::backgroundColourId, Colours::normal);
    statusBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff555555));
    statusBar->setColour (StatusBar::stateColourId, juce::Colour (0xffd3d3d3));

    // The graph and help start hidden; updateGraph() and the help button show them.
    addChildComponent (graph);
    addChildComponent (*help);
}

Component::~Component()
{
    // Teardown order: the session saves sources before it is released, and the debugger is
    // detached and taken from every editor before it, the builder and the documents are destroyed,
    // so no editor keeps a pointer to a freed session.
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
    documents->forEach ([] (Editor& editor) { editor.setDebugger (nullptr); });
    debugger.reset();
    builder.reset();
    documents->clear();
}

//==============================================================================
juce::TextButton& Component::getButton (int index) noexcept { return (*toolbar)[index]; }
Includes& Component::getIncludes() noexcept { return documents->getIncludes(); }
int Component::getNumEditors() const noexcept { return documents->size(); }
Editor& Component::getEditor (int index) const noexcept { return documents->get (index); }
const juce::Font& Component::getCodeFont() const noexcept { return documents->getFont(); }

Engine::PluginAudioProcessor* Component::getProcessor() const
{
    // Null when the panel has no host.
    return host != nullptr ? host->getProcessor() : nullptr;
}

bool Component::isWindowLook() const { return WindowLook::isWindowLook (getLookAndFeel()); }

juce::Colour Component::defaultButtonColour() const
{
    // Under the window look the button colour follows the look; otherwise it is the shared normal
    // colour.
    return isWindowLook() ? getLookAndFeel().findColour (juce::TextButton::buttonColourId) : Colours::normal;
}

void Component::setStatus (const juce::String& text, int seconds) { statusBar->showText (text, seconds); }

void Component::setStateColour (juce::Colour colour)
{
    statusBar->setColour (StatusBar::stateColourId, colour);
    // Repaints so the new state colour shows at once.
    statusBar->repaint();
}

//==============================================================================
bool Component::loadProject (bool languageMode)
{
    // Clears the graph first so the previous project's graph is not shown over the new one.
    graph.reset();

    juce::String refusal;
    // The load may fill refusal whether it succeeds or not; a refusal stays in the status bar for
    // 15 seconds.
    const bool result = documents->load (languageMode, refusal);

    resized();
    // A failed load hides the tabs rather than showing stale documents.
    tabs->setVisible (result);
    // Reapplies the current console mode while keeping its output.
    setConsoleMode (console->getMode(), true);
    if (refusal.isNotEmpty())
        setStatus (refusal, 15);
    return result;
}

void Component::showBackgroundTab() { documents->showBackground(); }

void Component::syncIncludes (bool rescan)
{
    // Re-lays out only when the document tabs report a change to the includes.
    if (documents->syncIncludes ((flags & dspLanguage) != 0, rescan))
        resized();
}

int Component::findTabForFile (const juce::String& file) const { return documents->findTabForFile (file); }

void Component::jumpToSource (const juce::String& file, int line, int column)
{
    documents->jumpTo (file, line, column);
}

void Component::closeDocumentForFile (const juce::File& file) { documents->closeInclude (file); }

void Component::addIncludeDocument (const juce::File& file) { documents->addInclude (file); }

//==============================================================================
void Component::setConsoleMode (Console::Mode newMode, bool keepOutput) { consoleTabs->setMode (newMode, keepOutput); }

void Component::showBuildErrors (Builder* failedBuilder)
{
    // Without a failed builder the console output is cleared instead of showing errors.
    if (failedBuilder == nullptr)
        consoleTabs->clearOutput();
    else
        consoleTabs->showErrors (failedBuilder->getLog());
}

void Component::leaveErrorsView() { consoleTabs->leaveErrors(); }

void Component::showHostError (int status)
{
    // A good status only resets the state colour and leaves the status text as it is.
    if (status == Engine::statusOk)
    {
        setStateColour (Colours::normal);
        return;
    }

    setStateColour (Colours::failed);
    const auto text = Engine::PluginStatus::textFor (status);
    // A status with no text keeps the current status text.
    if (text.isNotEmpty())
        setStatus (text, 0);
}

void Component::handleAsyncUpdate()
{
    // New output never pushes the errors view aside.
    if (console->getMode() != Console::errorsMode)
        setConsoleMode (Console::outputMode, false);
}

//==============================================================================
void Component::setLiveSession (std::shared_ptr<LiveSession> session)
{
    // While a session is attached, update() serves the session alone: a build or a debugger
    // the user started while it connected would never move on again (its compiler left
    // waiting on a full pipe, its harness frozen), so they end as it comes.
    if (session != nullptr)
    {
        builder.reset();
        buildQueued = false;
        waitingForInstall = noWait;
        if (debugger != nullptr)
            endDebugSession();
        // The debug button is reset even when no debugger ran, and the build button's toggle goes
        // off so it shows no build under way.
        setDebugging (false);
        flags &= ~debugMode;
        getButton (buildButton).setToggleState (false, juce::dontSendNotification);
    }
    // A null session detaches without touching any build or debug state.
    liveSession = std::move (session);
}

void Component::ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttonTexts,
                     std::function<void (int)> onAnswer)
{
    // The answer may come after the panel is deleted; the SafePointer then drops it instead of
    // calling into a dead panel.
    dialogs->ask (
        title, message, buttonTexts,
        [alive = juce::Component::SafePointer<Component> (this), onAnswer = std::move (onAnswer)] (int index) {
        if (alive != nullptr && onAnswer != nullptr)
            onAnswer (index);
        });
}

void Component::setHelpView (std::unique_ptr<juce::Component> view)
{
    jassert (view != nullptr); // pass the help view to show, not an empty one
    // The new view inherits the old view's visibility, and the old one is removed as a child
    // before the assignment destroys it.
    const bool visible = help->isVisible();
    removeChildComponent (help.get());
    help = std::move (view);
    addChildComponent (*help);
    help->setVisible (visible);
    resized();
}

//==============================================================================
bool Component::keyPressed (const juce::KeyPress& key)
{
    // Keys without Ctrl go back to the caller unhandled.
    if (! key.getModifiers().isCtrlDown())
        return false;

    // The keys obey the guards of their buttons: a disabled button's key does nothing,
    // and Ctrl+B does not replace a release build under way.
    const int code = key.getKeyCode();
    int index = -1;
    // Both letter cases are tested for each key.
    if (code == 'B' || code == 'b')
        index = buildButton;
    else if (code == 'D' || code == 'd')
        index = debugButton;
    else if (code == 'S' || code == 's')
        index = saveButton;
    else
        return false;

    auto& button = getButton (index);
    // A disabled button's key is still consumed, so it goes no further.
    if (! button.isEnabled())
        return true;

    if (index == buildButton)
        buildRequested (button.getToggleState());
    else if (index == debugButton && button.getButtonText() == "Stop")
        stopDebugging();
    else if (index == debugButton)
        debug();
    else
        saveAll();
    return true;
}

void Component::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCtrlDown())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto font = getCodeFont();
    // One point per wheel event. Example: height 13 scrolled up gives 14; shrinking stops once the
    // height is 1 or less.
    if (wheel.deltaY > 0)
        font.setHeight (font.getHeight() + 1.0f);
    else if (font.getHeight() > 1.0f)
        font.setHeight (font.getHeight() - 1.0f);
    setCodeFont (font);
}

void Component::setCodeFont (const juce::Font& font)
{
    // Every text view of the console and all documents share the font; the diagnostics are rebuilt
    // because their layout depends on it.
    console->getOutput().applyFontToAllText (font);
    console->getInput().setFont (font);
    console->getDiagnostics().setFont (font);
    console->getDiagnostics().rebuild();
    console->resized();
    documents->setFont (font);
}

void Component::lookAndFeelChanged()
{
    if (! isWindowLook())
    {
        // Outside the window look the tabs use the toolbar's look.
        tabs->setLookAndFeel (&toolbarLook);
        return;
    }

    tabs->setLookAndFeel (nullptr);
    toolbar->takeWindowColours();
    // Out of debug mode the debug button loses its own colour so it follows the window look.
    if ((flags & debugMode) == 0)
        getButton (debugButton).removeColour (juce::TextButton::buttonColourId);
}

void Component::resized()
{
    // Guards calls that come while the constructor has not yet made these parts.
    if (tabs == nullptr || statusBar == nullptr)
        return;

    // At 40 pixels or less the tabs and help keep their old bounds.
    if (getHeight() > 40)
        placeTabsAndHelp();

    // c is where the status bar starts: 5 pixels past the last tab button, or 5 without tabs.
    // Example: tabs at x 0 with the last button at 200 and 80 wide give c = 285.
    int c = 5;
    if (tabs->getNumTabs() > 0)
        if (auto* last = tabs->getTabbedButtonBar().getTabButton (tabs->getNumTabs() - 1))
            c = tabs->getX() + last->getX() + last->getWidth() + 5;

    const bool windowLook = isWindowLook();
    const int height = windowLook ? 21 : 20;
    // The toolbar starts at the larger of width minus 277 and c, and returns its right edge. In
    // both looks the status bar spans from just left of c to one pixel past that edge.
    const int right = toolbar->layOut (juce::jmax (getWidth() - 277, c), height);
    statusBar->setBounds (windowLook ? c - 2 : c - 1, 0, right - c + (windowLook ? 3 : 2), height);
    placeGraph();
}

void Component::placeTabsAndHelp()
{
    const auto bounds = getLocalBounds();
    // Hidden help gives the tabs the whole area and hides the bar.
    if (! help->isVisible())
    {
        bar.setVisible (false);
        tabs->setBounds (bounds);
        return;
    }

    // Help and bar start one pixel above the tab bar's bottom and tabs keep the full height;
    // layOutComponents, told not to resize the other dimension, then sets only x and width.
    help->setBounds (help->getX(), bounds.getY() + tabDepth - 1, help->getWidth(), bounds.getHeight() - tabDepth);
    bar.setBounds (bar.getX(), bounds.getY() + tabDepth - 1, bar.getWidth(), bounds.getHeight() - tabDepth);
    tabs->setBounds (tabs->getX(), bounds.getY(), tabs->getWidth(), bounds.getHeight());
    bar.setVisible (true);
    juce::Component* items[] = { tabs.get(), &bar, help.get() };
    layOutComponents (items, 3, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), false, false);
}

void Component::placeGraph()
{
    // The graph sits over the first editor, so without editors it keeps its bounds.
    if (documents->size() == 0)
        return;

    auto& first = documents->get (0);
    const auto area = getLocalArea (&first, first.getLocalBounds());
    // Insets of 4 pixels clipped so the height never goes negative. Example: an area 6 high gives
    // top 4, bottom 2 and a graph 0 high.
    const int top = juce::jmin (4, area.getHeight());
    const int bottom = juce::jmin (4, area.getHeight() - top);
    // The graph runs from the panel's middle to the first editor's scrollbar; with no width left
    // it keeps its old bounds.
    const int x = getWidth() / 2;
    const int width = area.getRight() - x - first.getScrollbarThickness();
    if (width > 0)
        graph.setBounds (x, area.getY() + top, width, area.getHeight() - top - bottom);
}

//==============================================================================
void Component::buttonClicked (juce::Button* button)
{
    // The shown stop location is cleared before resuming; without a debugger the button does
    // nothing.
    if (button == &getButton (resumeButton) && debugger != nullptr)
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

    if (button == &getButton (saveButton))
    {
        saveAll();
    }
    else if (button == &getButton (loadButton))
    {
        loadCommand();
    }
    else if (button == &getButton (debugButton))
    {
        const auto text = button->getButtonText();
        // The text set by updateButtons() picks the action; any other text does nothing.
        if (text == "Debug" || text == "Attach")
            debug();
        else if (text == "Stop")
            stopDebugging();
    }
    else if (button == &getButton (buildButton))
    {
        // Passes the toggle as it stands when pressed: on means a build is under way.
        buildRequested (button->getToggleState());
    }
    else if (button == &getButton (helpButton))
    {
        // Hides help when the toggle is on and shows it when off; update() sets the toggle from
        // whether help is visible.
        help->setVisible (! button->getToggleState());
        resized();
    }
}
} // namespace Code
