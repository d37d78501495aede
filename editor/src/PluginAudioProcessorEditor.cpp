// The window's construction and teardown: the parts it owns, their looks and listeners, the
// dialogs it closes before it goes, and where the keyboard focus returns after a click.
#include "editor/PluginAudioProcessorEditor.h"

#include "editor/analysis/BelmorAnalysisFloating.h"
#include "editor/analysis/BelmorAnalysisView.h"
#include "editor/analysis/WindowLog.h"
#include "toolchain/Folders.h"

#include "engine/hosts/MiniPluginAlerts.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "editor/StartArea.h"
#include "workspace/codeeditor/CodeEditorComponent.h"
#include "workspace/debugger/Debugger.h"

namespace Ui
{
namespace
{
const juce::Colour tabColour (0xfff5f5f5);

// A load that is not quiet warns with a dialog while a window is open. The dialog does not
// wait for the user and belongs to no window, so it outlives the one that caused it; it
// goes when the last window is closed.
class DialogAlerts : public Engine::MiniPluginAlerts
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
        shown.addCurrentlyModal();
    }

    Code::DialogWindows shown;
};

DialogAlerts dialogAlerts;
int openWindows = 0; // message thread only
} // namespace

juce::String PluginAudioProcessorEditor::outdatedPluginText (bool sound)
{
    return sound ? "Unsupported/incomplete Sound ABI; ABI version 1 is required."
                 : "Incompatible/outdated plugin version; rebuild to update.";
}

PluginAudioProcessorEditor::PluginAudioProcessorEditor (Engine::PluginAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      instrument (processorToUse.isInstrumentMode()), soundMode (processorToUse.isSoundMode()),
      scale ((float) juce::Desktop::getInstance().getGlobalScaleFactor()),
      keyboard (processorToUse.getKeyboardState(), juce::MidiKeyboardComponent::horizontalKeyboard),
      project (processorToUse.getMode()), controlWidgets (*this, lookMain)
{
    if (openWindows++ == 0)
        Engine::MiniPluginAlerts::set (&dialogAlerts);

    installer = std::make_unique<Toolchain::Update> (*this);
    emptyControls = std::make_unique<MiniPlugin::Parameters>();
    loadedControls = std::make_unique<MiniPlugin::Parameters>();
    displayedControls = emptyControls.get();

    workspace = std::make_unique<Code::Component> (processor.getMode(), &project, this);
    workspace->setDebugSessionFactory ([] (Code::ProjectRecord& debugged, int flags, Code::Host* codeHost) {
        return std::unique_ptr<Code::DebugSession> (std::make_unique<Code::Debugger> (debugged, flags, codeHost));
    });
    liveConnect = std::make_unique<LiveConnect> (processor, *workspace);
    auto help = std::make_unique<Code::Help>();
    helpView = help.get();
    workspace->setHelpView (std::move (help));
    startPage = std::make_unique<StartArea> (*this);
    startPage->setBounds (5, 5, 390, instrument ? 240 : 255);

    setUpTransport();

    sourceBox.refresh = [this] { refreshSourceList(); };
    sourceBox.getProperties().set (LookAndFeel_UI2::connectedRightProperty, ! soundMode);
    sourceBox.getProperties().set (LookAndFeel_UI2::transportProperty, true);
    addAndMakeVisible (sourceBox);

    if (instrument)
    {
        fillMidiSongMenu();
        setUpSongSlider();
    }
    else
    {
        fillTestSourceMenu (juce::sendNotificationSync);
    }

    // The window's size and its limits are both logical, and so are the corner's drags (it
    // moves with the window under the transform): its events need no scaling.
    resizer = std::make_unique<Resizer> (*this);
    setSizeLimits (640, 310);
    addAndMakeVisible (*resizer);
    setTransform (juce::AffineTransform::scale (scale));

    // The "Project" tab holds its buttons; its choosers are filled in by their own parts.
    settings = std::make_unique<Settings> (*this);
    for (auto* button : settings->getButtons())
    {
        button->removeColour (juce::TextButton::buttonColourId);
        button->getProperties().set (LookAndFeel_UI2::toolButtonProperty, true);
    }
    analysis = std::make_unique<BelmorAnalysis> (&processor.getAnalysisRing());
    analysis->setWindowLogFile (WindowLog::fileIn (Toolchain::getToolchainFolder()));
    for (int i = 0; i < BelmorAnalysis::viewCount; ++i)
        analysisViews[i] = std::make_unique<BelmorAnalysis::View> (*analysis, i);

    tabs.setOutline (4);
    tabs.setTabBarDepth (24);
    tabs.setColour (juce::TabbedComponent::outlineColourId, tabColour);
    tabs.addTab ("Project", tabColour, settings.get(), false);
    tabs.addTab ("Scope", tabColour, analysisViews[0].get(), false);
    tabs.addTab ("Spectrum", tabColour, analysisViews[1].get(), false);
    tabs.addTab ("Sonogram", tabColour, analysisViews[2].get(), false);
    tabs.setLookAndFeel (&lookMain);
    addAndMakeVisible (tabs);
    // "Edit C++" sits on the tabs' lower edge.
    transport[editButton].toFront (false);

    if (instrument)
    {
        keyboard.setScrollButtonsVisible (false);
        keyboard.setAvailableRange (21, 108);
        addAndMakeVisible (keyboard);
    }

    addChildComponent (*workspace);
    setLogicalSize (juce::jmax (400, processor.uiWidth), juce::jmax (minimumHeight(), processor.uiHeight));
    needsInitialLayout = true;
    addChildComponent (*startPage);
    startPage->setVisible (true);
    keyboard.setLookAndFeel (&lookMain);
    setLookAndFeel (&lookTheme);

    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    darkTheme = juce::Desktop::getInstance().isDarkModeActive();
    applyTheme();

    // What the processor's window shows from the start: the loaded mini-plugin's controls.
    showLoadedControls();
    showBackground();
    refocusKeyboard();
    if (const auto socket = LinkReceiver::defaultSocketPath(); ! socket.empty())
        linkReceiver = std::make_unique<LinkReceiver> ([this] (const juce::String& link) { setPendingLink (link); },
                                                       socket);
    startTimer (50);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    linkReceiver.reset();
    abandonRecordingsForClose();
    closeDialogs();
    liveConnect.reset();
    // The installer reports to this window: it is stopped before anything it uses goes.
    installer->stop();
    stopTimer();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);

    setLookAndFeel (nullptr);
    tabs.setLookAndFeel (nullptr);
    sourceBox.setLookAndFeel (nullptr);
    keyboard.setLookAndFeel (nullptr);
    songSlider.setLookAndFeel (nullptr);
    songSlider.removeListener (this);
    sourceBox.removeListener (this);
    sourceBox.refresh = nullptr;
    for (auto& button : transport)
        button.setLookAndFeel (nullptr);
    tabs.clearTabs();
    // The views go before the analysis they show; the analysis takes its window with it.
    for (auto& view : analysisViews)
        view.reset();
    analysis.reset();

    displayedControls = emptyControls.get();
    controlWidgets.rebuild (*emptyControls, nullptr, false);
    resizer.reset();

    // JUCE's own closing hook is not virtual: the processor forgets this window and
    // unloads the mini-plugin through it.
    processor.editorClosing (this);

    if (--openWindows == 0)
        Engine::MiniPluginAlerts::set (nullptr);
}

void PluginAudioProcessorEditor::setPendingLink (const juce::String& link)
{
    pendingLink = link.replace ("vemra://", "https://");
}

void PluginAudioProcessorEditor::closeDialogs()
{
    dialogs.closeAll();
    windowDialogs->closeAll();
    workspace->closeDialogs();
    if (openWindows == 1)
        dialogAlerts.shown.closeAll();
}

void PluginAudioProcessorEditor::refocusKeyboard()
{
    if (! instrument || ! keyboard.isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &keyboard || ! isParentOf (focused))
        return;
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr
        || dynamic_cast<Code::CodeEditorComponent*> (focused) != nullptr)
        return;

    keyboard.grabKeyboardFocus();
}

} // namespace Ui
