// The window a host shows for one plug-in instance. It owns what the user sees (transport
// row, control widgets, source chooser, the tabs, the code workspace and its start page),
// implements Code::Host for the workspace, and its 50 ms timer is the heartbeat of the whole
// user interface. Everything is laid out in logical units under one uniform scale.
//
// Pieces that come later stand here as seams that do what applies while they are absent:
// a "Project" tab with only its four buttons (whose menus and texts the window answers),
// a source chooser without its live
// variant (instances and reference sounds), and a live session's Start refused until the
// live controls exist.
#pragma once

#include "editor/ControlWidgets.h"
#include "editor/LinkReceiver.h"
#include "editor/livelink/LiveConnect.h"
#include "editor/LookAndFeel_UI2.h"
#include "editor/Settings.h"
#include "editor/WindowDialogs.h"
#include "editor/analysis/BelmorAnalysis.h"
#include "editor/widgets/Resizer.h"
#include "editor/widgets/SoundSourceComboBox.h"
#include "engine/feed/EditorLink.h"
#include "engine/hosts/LoadFacts.h"
#include "toolchain/Update.h"
#include "workspace/panel/Component.h"
#include "workspace/dialogs/DialogWindows.h"
#include "workspace/help/Help.h"
#include "workspace/Host.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/tabs/TopTabbedComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <map>
#include <memory>

namespace Engine
{
class PluginAudioProcessor;
}

namespace Ui
{
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener,
                                   public juce::Slider::Listener,
                                   public juce::Timer,
                                   public juce::FileDragAndDropTarget,
                                   public juce::DarkModeSettingListener,
                                   public Engine::EditorLink,
                                   public Toolchain::Update::Listener,
                                   public Code::Host
{
public:
    enum LayoutMode
    {
        wideLayout = 0,
        normalLayout = 1,
        fullScreenLayout = 2
    };

    /** Transport slots. */
    enum TransportButton
    {
        startButton = 0,
        stopButton,
        bypassButton,
        recordButton,
        editButton,
        numTransportButtons
    };

    explicit PluginAudioProcessorEditor (Engine::PluginAudioProcessor& processor);
    ~PluginAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    float getDesktopScaleFactor() const override { return 1.0f; }
    void userTriedToCloseWindow() override;
    void timerCallback() override;

    //==============================================================================
    // The "Project" tab's buttons and a picture dropped on the window.

    /** The "+" menu: 1 "New project...", 2 "Create source file...", 3 "Open project file...". */
    juce::PopupMenu makeProjectMenu();
    /** The "..." menu: 1 "Open Project Folder", then in Sound mode 4 the live connection,
        then 2 "Export to Plugin..." (enabled without a live session) and 3 "Export to
        WebAssembly" (never enabled). */
    juce::PopupMenu makeMoreMenu();
    /** What a choice of the "+" menu starts; the commands ask their questions and finish
        later. */
    void projectMenuChosen (int itemId);
    void moreMenuChosen (int itemId);
    /** Opens a project by name or path as choosing it in the project list does: the
        mini-plugin is unloaded, the sources are opened and the project's build loaded. */
    void chooseProject (const juce::String& pathOrName);
    void showAbout();
    /** The text the About box shows. */
    juce::String getAboutText() const;
    /** Copies the displayed controls' values as a preset entry to the clipboard; with
        scopes in the sound's controls, a menu first asks which. */
    void copySettings();
    /** The preset entry for all controls (scope empty) or for one scope's controls. */
    juce::String makeSettingsText (const juce::String& scope);
    /** The scope names of a hosted Sound's controls other than "root", each once. */
    juce::StringArray getControlScopes();
    /** Turns a picture into the project's background document and shows its tab. */
    void makeBackgroundSource (const juce::File& picture);
    /** "Export to Plugin...": the window's save chooser asks where (in the documents folder,
        "*.so"); the project's last release build is written there as a plug-in of its own
        (PluginAudioProcessorEditorExport.cpp). A refusal, or "Plugin created.", is a warning
        box of the window's. */
    void exportToPlugin();

    //==============================================================================
    // The source chooser (PluginAudioProcessorEditorSources.cpp).

    /** Item ids of the source box beside the test sources, which count from 1. */
    enum SourceItem
    {
        connectLiveItem = 0x4b100001
    };

    /** Effect and Sound modes: fills the source box with, ids counted from 1, "Live Input
        (e.g. loopback)" (Sound mode), the carried test sounds, the "Voices" submenu, the
        audio files of the projects folder's "sounds" folder, "Plot Impulse Response" (effect
        mode) and "Connect to live sound..." (Sound mode, connectLiveItem), and selects the
        first item with the notification given. */
    void fillTestSourceMenu (juce::NotificationType notification);
    /** Instrument mode: the five demo songs, ids 1 to 5; the first is chosen asynchronously. */
    void fillMidiSongMenu();
    /** Run before the source box opens: fills it again from the "sounds" folder as it is now,
        keeping the chosen item selected under its new id. A chosen file that is gone, or a
        chosen text no longer offered, leaves no item selected and the old text shown. */
    void refreshSourceList();
    /** The "sounds" folder file of each item id of the source box. */
    const std::map<int, juce::String>& getReferenceSounds() const noexcept { return referenceSounds; }
    int getSavedSourceId() const noexcept { return savedSourceId; }

    //==============================================================================
    // The transport row's recordings and impulse responses.

    /** Stops a running take and asks where to save it: the take is copied there and its
        temporary file deleted, or kept (and shown) when the copy fails; cancelled, it is
        deleted. */
    void stopAndSaveRecording();
    /** Reads the impulse response's WAV file, all channels, into the workspace's impulse
        plot and shows it in the "Impulse" tab, made when there is none; a file that cannot
        be read changes nothing and returns false. */
    bool showImpulseResponse (const juce::File& file);
    /** The temporary file of the take being recorded, or of the impulse response being
        measured; juce::File() when none is. */
    const juce::File& getRecordingFile() const noexcept { return recordingFile; }
    const juce::File& getImpulseFile() const noexcept { return impulseFile; }

    /** The save chooser, warnings and file browser of the transport row and the "..." menu
        (the platform's own unless replaced). */
    void setWindowDialogs (std::unique_ptr<WindowDialogs> newDialogs) { windowDialogs = std::move (newDialogs); }
    WindowDialogs& getWindowDialogs() noexcept { return *windowDialogs; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    Settings& getSettings() noexcept { return *settings; }

    //==============================================================================
    // The live link (livelink/PluginAudioProcessorEditorLive.cpp).

    /** "Connect to live sound..." of the source box and the "..." menu, which reads
        "Disconnect from live sound..." while the window has a session: refused with a text
        in the status bar while a session, a build or the step debugger runs; otherwise,
        once the question about unsaved changes lets it go on, the window's chooser asks for
        the target and the connect starts. */
    void connectLiveFromFile();
    /** "Disconnect from live sound...": asks whether to deploy the edits (saving every
        source first) or restore the original (after the question about unsaved changes),
        then disconnects (waiting for an operation that runs); a cancelled question or a
        failed save disconnects nothing. */
    void disconnectLive();
    LiveConnect& getLiveConnect() noexcept { return *liveConnect; }
    /** Whether the window has a live session, connecting or attached to the panel. */
    bool hasLiveSession() const { return liveConnect->hasSession() || workspace->getLiveSession() != nullptr; }

    /** Closes the dialogs this window opened (the code panel's included) before the window
        goes: their answers then reach nothing, and no dialog keeps the window alive past the
        host's. Menus are the wrapper's to dismiss. */
    void closeDialogs();

    //==============================================================================
    // Code::Host
    bool isPluginLoaded() override;
    Engine::PluginAudioProcessor* getProcessor() override { return &processor; }
    MiniPlugin::Parameters* getControls() override { return displayedControls; }
    void setControls (MiniPlugin::Parameters* controls) override;
    /** Shows a fresh copy of the loaded mini-plugin's controls (none when nothing is loaded). */
    void showLoadedControls();
    bool loadPlugin (const juce::String& nameOrPath, bool quiet) override;
    void unloadPlugin() override;

    //==============================================================================
    void setCodeVisible (bool visible, bool keepSize);
    bool isCodeVisible() const { return workspace->isVisible(); }
    /** A link another process sent: "vemra://" becomes "https://"; the next tick shows the
        code and has the help view show the link. */
    void setPendingLink (const juce::String& link);
    const juce::String& getPendingLink() const noexcept { return pendingLink; }
    Code::Help& getHelp() noexcept { return *helpView; }
    LinkReceiver* getLinkReceiver() noexcept { return linkReceiver.get(); }
    /** Applies the palette of the desktop's theme (light, or dark while the desktop's is dark). */
    void applyTheme();
    void refocusKeyboard();

    bool isWideLayout() const;
    bool isNearlyFullScreen() const;
    /** The largest bottom of the control widgets, at least 230, plus 45. */
    int controlsBottom() const;
    LayoutMode getLayoutMode() const noexcept { return layoutMode; }
    juce::uint32 getAnalysisFlags() const noexcept { return analysisFlags; }
    juce::uint32 getAnalysisTall() const noexcept { return analysisTall; }
    BelmorAnalysis& getAnalysis() noexcept { return *analysis; }
    BelmorAnalysis::View& getAnalysisView (int index) noexcept { return *analysisViews[index]; }

    //==============================================================================
    // For the window's own parts and tests.
    juce::TextButton& getTransportButton (TransportButton slot) { return transport[slot]; }
    SoundSourceComboBox& getSourceBox() noexcept { return sourceBox; }
    Resizer& getResizer() noexcept { return *resizer; }
    juce::Slider& getSongSlider() noexcept { return songSlider; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    Code::Component& getWorkspace() noexcept { return *workspace; }
    Code::ProjectRecord& getProject() noexcept { return project; }
    juce::Component& getStartPage() noexcept { return *startPage; }
    ControlWidgets& getControlWidgets() noexcept { return controlWidgets; }
    const std::vector<juce::Rectangle<float>>& getGroupBounds() const noexcept { return groupBounds; }
    LookAndFeel_UI2& getMainLook() noexcept { return lookMain; }
    LookAndFeel_UI2& getThemeLook() noexcept { return lookTheme; }

    /** The text the workspace's status bar shows for a load refused with status 10. */
    static juce::String outdatedPluginText (bool soundMode);

private:
    // EditorLink
    void transportStateChanged (bool playing) override;
    void unloadPluginForClose() override;
    bool allowDocumentClose() override;

    // Toolchain::Update::Listener, on the "Initialise" thread.
    void postStatus (const juce::String& text, int displayMilliseconds, bool isError) override;

    void darkModeSettingChanged() override;
    void showMenu (juce::PopupMenu menu, juce::Button& button, void (PluginAudioProcessorEditor::*chosen) (int));
    /** The chosen file with the extension ".so"; when that is another file that exists, only
        after the user agrees to replace it. */
    void exportChosen (const juce::File& chosen);
    void writeExport (const juce::File& destination);

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;

    // The source box's choices (PluginAudioProcessorEditorSources.cpp).
    void chooseSong (int itemId);
    void chooseTestSource (int itemId);
    /** A choice in the box's live variant, which the live link builds; until then the box
        never shows it. */
    void chooseLiveSource (int itemId);
    void styleSourceBox();
    void setUpSongSlider();
    void setSongRange (int bars);
    void showSongBar();
    /** The size limits the corner applies, in the window's logical units. */
    void setSizeLimits (int maxWidth, int maxHeight);
    int logicalWidth() const;
    int logicalHeight() const;
    void setLogicalSize (int width, int height);
    int minimumHeight() const;
    void showBackground();
    void setUpTransport();
    void layOutTransport (int top);
    /** What a press of the slot does, by mode (PluginAudioProcessorEditorTransportPress.cpp). */
    void pressTransport (TransportButton slot);
    void pressEffectTransport (TransportButton slot);
    void pressInstrumentTransport (TransportButton slot);
    void pressSoundTransport (TransportButton slot);
    void pressLiveTransport (TransportButton slot);
    void pressRecord();
    void playTestSourceFromStart();
    void stopTestSourceAndRecording();
    void mirrorTransport();
    // The recordings (PluginAudioProcessorEditorRecording.cpp).
    void startRecording();
    void startImpulseRecording();
    void cancelImpulseRecording();
    void finishImpulseResponse();
    void saveRecording (const juce::File& recording, const juce::File& target);
    void showImpulse (const juce::AudioBuffer<float>& samples, double sampleRate);
    void abandonRecordingsForClose();
    void showStatus (const juce::String& text, int seconds);
    void layOutTabs (int top, int keyboardHeight);
    void layOutWorkspaceAndKeyboard (int top, int usableHeight, int keyboardHeight);

    Engine::PluginAudioProcessor& processor;
    const bool instrument, soundMode;
    const float scale; // the desktop's global scale at construction

    juce::String pendingLink;
    // Links from other processes; none when the socket's folder cannot be had.
    std::unique_ptr<LinkReceiver> linkReceiver;
    std::unique_ptr<Toolchain::Update> installer;
    juce::File recordingFile, impulseFile;
    juce::File recordingsFolder; // where the last take was saved: the next save starts there
    std::unique_ptr<WindowDialogs> windowDialogs = WindowDialogs::createNative();
    bool needsInitialLayout = false;
    juce::MidiKeyboardComponent keyboard;
    juce::Slider songSlider;
    juce::uint32 analysisFlags = 0, analysisTall = 0;
    LayoutMode layoutMode = normalLayout;
    std::unique_ptr<BelmorAnalysis> analysis;
    std::unique_ptr<BelmorAnalysis::View> analysisViews[BelmorAnalysis::viewCount];
    std::unique_ptr<Settings> settings;
    Code::DialogWindows dialogs; // the About box
    std::unique_ptr<MiniPlugin::Parameters> emptyControls;
    // The window's own copy of the loaded mini-plugin's controls: a load on another thread
    // (a state the host restores) can never free what the widgets read. The copy is taken
    // again whenever the mini-plugin host's generation moves on.
    std::unique_ptr<MiniPlugin::Parameters> loadedControls;
    std::uint32_t shownGeneration = 0;
    std::shared_ptr<const Engine::LoadFacts> shownFacts; // the processor's copy the picture came from
    MiniPlugin::Parameters* displayedControls = nullptr;
    std::vector<juce::Rectangle<float>> groupBounds;
    Code::TopTabbedComponent tabs;
    LookAndFeel_UI2 lookMain, lookTheme;
    bool themeApplied = false, darkTheme = false;
    // The host's close request while edits are unsaved: the question is open, or the user
    // answered "Save" or "Discard" and the next request may close.
    bool closeQuestionOpen = false, closeAgreed = false;
    juce::Image background;
    Code::ProjectRecord project;
    std::unique_ptr<Code::Component> workspace;
    std::unique_ptr<LiveConnect> liveConnect; // goes before the workspace it shows in
    Code::Help* helpView = nullptr;           // the workspace's help view
    std::unique_ptr<juce::Component> startPage;
    SoundSourceComboBox sourceBox;
    int savedSourceId = 1;
    std::map<int, juce::String> referenceSounds; // item id -> "sounds" folder file
    // The live variant of the source box: built for the session, and to be built again.
    bool liveMenuBuilt = false, liveMenuDirty = false;
    juce::TextButton transport[numTransportButtons];
    ControlWidgets controlWidgets;
    std::unique_ptr<Resizer> resizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
} // namespace Ui
