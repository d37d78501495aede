/*
 * Shows the processor's window: the loaded mini-plugin's controls and picture in a 400-unit left
 * column, a transport row under them, a tab panel, an optional keyboard in instrument mode, and a
 * code workspace that can be shown or hidden. The constructor builds the widgets and starts a 50
 * ms timer. The timer polls the processor for new loads and control generations, and on its first
 * tick it starts the installer and reloads the processor's plugin. resized() picks one of three
 * layouts and hands off to the three layOut methods. A count of open windows, shared across the
 * module, decides when the shared warning dialogs are installed. Steps after calls that may delete
 * the window are guarded with a SafePointer.
 */
#include "editor/PluginAudioProcessorEditor.h"

#include "engine/MiniPluginAlerts.h"
#include "engine/MiniPluginText.h"
#include "engine/PictureImage.h"
#include "engine/PluginAudioProcessor.h"
#include "workspace/look/ButtonFocus.h"
#include "workspace/codeeditor/CodeEditorComponent.h"
#include "workspace/sourceeditor/PictureDocument.h"
#include "workspace/look/SharedConstants.h"

#include <cmath>

namespace
{
// Each tab's background and the outline use this colour at creation, until applyTheme replaces
// both from the palette.
const juce::Colour tabColour (0xfff5f5f5);
// setCodeVisible writes this key into the window's properties on every call, so it records the
// last request even when nothing changed.
const juce::Identifier codeVisibleProperty ("VemraBelmorCodeVisible");

// Stands where the code panel's start page goes: without its picture the page is empty and
// a click still opens the code.
class StartArea : public juce::Component
{
public:
    // The window owns this component through startPage, so the reference lives no longer than the
    // window.
    explicit StartArea (PluginAudioProcessorEditor& windowToUse) : window (windowToUse) {}

    void mouseDown (const juce::MouseEvent&) override
    {
        juce::Component::SafePointer<PluginAudioProcessorEditor> safe (&window);
        // At a desktop scale of 1 this asks for 640 by 480. setCodeVisible with keepSize false
        // then sets the height to at least 640. The SafePointer is checked because setSize can
        // reach the host, which may delete the window.
        window.setSize ((int) (640 * getDesktopScaleFactor()), (int) (480 * getDesktopScaleFactor()));
        if (safe != nullptr)
            safe->setCodeVisible (true, false);
    }

private:
    // The window that a click resizes and switches to its code.
    PluginAudioProcessorEditor& window;
};

// A load that is not quiet warns with a dialog while a window is open. The dialog does not
// wait for the user and belongs to no window, so it outlives the one that caused it; it
// goes when the last window is closed.
class DialogAlerts : public MiniPluginAlerts
{
public:
    // Replaces the warning that MiniPluginAlerts gives while at least one window is open.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        // The box is asynchronous: this returns at once, before the user answers.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
        // Hands the now-modal box to shown. closeDialogs empties it only when the last window
        // closes.
        shown.addCurrentlyModal();
    }

    // The warning boxes opened through this object. All windows share them.
    Code::DialogWindows shown;
};

// One instance for all windows. It is installed by the first window and removed by the last.
DialogAlerts dialogAlerts;
// Raised by each constructor and lowered by each destructor.
int openWindows = 0; // message thread only
} // namespace

// Status text for a load that failed with status code 10. sound chooses the wording for sound
// mode.
juce::String PluginAudioProcessorEditor::outdatedPluginText (bool sound)
{
    return sound ? "Unsupported/incomplete Sound ABI; ABI version 1 is required."
                 : "Incompatible/outdated plugin version; rebuild to update.";
}

// scale is the desktop's global scale factor at creation. Sizes in logical units are multiplied by
// it, both for the transform and for the constrainer's limits.
PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      instrument (processorToUse.isInstrumentMode()), soundMode (processorToUse.isSoundMode()),
      scale ((float) juce::Desktop::getInstance().getGlobalScaleFactor()),
      keyboard (processorToUse.getKeyboardState(), juce::MidiKeyboardComponent::horizontalKeyboard),
      project (processorToUse.getMode()), controlWidgets (*this, lookMain)
{
    // Post-increment: only the window that takes the count from 0 to 1 installs the shared alerts.
    if (openWindows++ == 0)
        MiniPluginAlerts::set (&dialogAlerts);

    installer = std::make_unique<Toolchain::Update> (*this);
    emptyControls = std::make_unique<MiniPlugin::Parameters>();
    loadedControls = std::make_unique<MiniPlugin::Parameters>();
    // displayedControls is never null. It points at the empty record until showLoadedControls
    // finds a copy of a loaded plugin's controls.
    displayedControls = emptyControls.get();

    workspace = std::make_unique<Code::Component> (processor.getMode(), &project, this);
    startPage = std::make_unique<StartArea> (*this);
    // 10 units less than minimumHeight() in both modes: 240 for an instrument, 255 otherwise.
    startPage->setBounds (5, 5, 390, instrument ? 240 : 255);

    // In instrument mode the source box runs from 15 to 183 and meets Start at 182. In normal mode
    // it ends at 240 over Start at 239. Sound mode leaves a gap (236 to 239), so that edge is not
    // joined there.
    sourceBox.getProperties().set (LookAndFeel_UI2::connectedRightProperty, ! soundMode);
    sourceBox.getProperties().set (LookAndFeel_UI2::transportProperty, true);
    sourceBox.setLookAndFeel (&lookMain);
    addAndMakeVisible (sourceBox);

    // The song slider exists only for an instrument. layOutTransport puts it above the button row.
    if (instrument)
    {
        songSlider.setSliderStyle (juce::Slider::LinearBar);
        songSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        songSlider.setLookAndFeel (&lookMain);
        addAndMakeVisible (songSlider);
    }

    // The transport buttons are added before the tabs, so the Edit C++ button must later be
    // brought to the front to stay above them.
    setUpTransport();

    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    // Limits in screen pixels: at scale 2 the width runs 800 to 1280, and an instrument's height
    // runs 500 to 620.
    constrainer.setSizeLimits ((int) (400 * scale), (int) (minimumHeight() * scale), (int) (640 * scale),
                               (int) (310 * scale));
    addAndMakeVisible (*resizer);
    // From here on the children are placed in logical units, and the transform scales them for the
    // screen.
    setTransform (juce::AffineTransform::scale (scale));

    // The "Project" tab holds its buttons; its choosers and the three analysis views are
    // filled in by their own parts, until then blank.
    settings = std::make_unique<Settings> (*this);
    for (auto* button : settings->getButtons())
    {
        // Without its own colour the button takes the look-and-feel's colour for tool buttons.
        button->removeColour (juce::TextButton::buttonColourId);
        button->getProperties().set (LookAndFeel_UI2::toolButtonProperty, true);
    }
    for (auto& view : analysisViews)
        view = std::make_unique<juce::Component>();

    tabs.setOutline (4);
    tabs.setTabBarDepth (24);
    tabs.setColour (juce::TabbedComponent::outlineColourId, tabColour);
    // false: the tabs do not own their pages, which live in settings and analysisViews. The tab
    // index order matters: timerCallback maps indices 1 to 3 to analysis bits.
    tabs.addTab ("Project", tabColour, settings.get(), false);
    tabs.addTab ("Scope", tabColour, analysisViews[0].get(), false);
    tabs.addTab ("Spectrum", tabColour, analysisViews[1].get(), false);
    tabs.addTab ("Sonogram", tabColour, analysisViews[2].get(), false);
    tabs.setLookAndFeel (&lookMain);
    // The tabs go on lookMain here, and applyTheme moves them to lookTheme.
    addAndMakeVisible (tabs);
    // "Edit C++" sits on the tabs' lower edge.
    transport[editButton].toFront (false);

    if (instrument)
    {
        keyboard.setScrollButtonsVisible (false);
        // MIDI notes 21 to 108 are the 88 keys of a piano. layOutWorkspaceAndKeyboard changes the
        // range as the window changes size.
        keyboard.setAvailableRange (21, 108);
        addAndMakeVisible (keyboard);
    }

    // The workspace starts hidden. The width and height saved in the processor are held to at
    // least 400 and minimumHeight().
    addChildComponent (*workspace);
    setLogicalSize (juce::jmax (400, processor.uiWidth), juce::jmax (minimumHeight(), processor.uiHeight));
    // Makes the first timer tick start the installer, reload the processor's plugin and set the
    // first real size.
    needsInitialLayout = true;
    addChildComponent (*startPage);
    startPage->setVisible (true);
    keyboard.setLookAndFeel (&lookMain);
    // The window and its children take lookTheme, except those set to lookMain, which applyTheme
    // leaves alone.
    setLookAndFeel (&lookTheme);

    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    darkTheme = juce::Desktop::getInstance().isDarkModeActive();
    // Runs only while themeApplied is false. darkModeSettingChanged clears it so the palette is
    // set again.
    applyTheme();

    // What the processor's window shows from the start: the loaded mini-plugin's controls.
    showLoadedControls();
    showBackground();
    refocusKeyboard();
    // 50 ms: about twenty polls of the processor a second.
    startTimer (50);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    // Dialogs go first, so none outlives the state it refers to.
    closeDialogs();
    // The installer reports to this window: it is stopped before anything it uses goes.
    installer->stop();
    // The timer stops before the parts its callback touches are torn down.
    stopTimer();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);

    // Each component drops its pointer to lookMain or lookTheme before those members are
    // destroyed. JUCE asserts when a component outlives its look-and-feel.
    setLookAndFeel (nullptr);
    tabs.setLookAndFeel (nullptr);
    sourceBox.setLookAndFeel (nullptr);
    keyboard.setLookAndFeel (nullptr);
    songSlider.setLookAndFeel (nullptr);
    for (auto& button : transport)
        button.setLookAndFeel (nullptr);
    // Removes the pointers to settings and the analysis views before those components are freed.
    tabs.clearTabs();

    displayedControls = emptyControls.get();
    // A null processor and the empty record leave no widget pointing into loadedControls or the
    // processor.
    controlWidgets.rebuild (*emptyControls, nullptr, false);
    // From here on resized() skips the resizer.
    resizer.reset();

    // JUCE's own closing hook is not virtual: the processor forgets this window and
    // unloads the mini-plugin through it.
    processor.editorClosing (this);

    // The last window to close removes the shared alerts, so later warnings no longer open
    // dialogs.
    if (--openWindows == 0)
        MiniPluginAlerts::set (nullptr);
}

// Closes this window's dialogs and the workspace's. The shared warning boxes close only when this
// is the last window: the count is still 1 while the last destructor runs, because it is lowered
// afterwards.
void PluginAudioProcessorEditor::closeDialogs()
{
    dialogs.closeAll();
    workspace->closeDialogs();
    if (openWindows == 1)
        dialogAlerts.shown.closeAll();
}

//==============================================================================
float PluginAudioProcessorEditor::logicalScale() const
{
    // Averages the absolute x and y scale of the transform: a 1.5 scale gives 1.5. A degenerate
    // transform gives 0, which is taken as 1.
    const auto t = getTransform();
    const float s = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    return s > 0.0f ? s : 1.0f;
}

// JUCE keeps a component's own coordinates in logical units: the transform scales them for
// the screen, so the size is the logical size.
int PluginAudioProcessorEditor::logicalWidth() const { return getWidth(); }
// Both dimensions are in logical units because the scaling lives in the transform.
int PluginAudioProcessorEditor::logicalHeight() const { return getHeight(); }

void PluginAudioProcessorEditor::setLogicalSize (int width, int height) { setSize (width, height); }

// The smallest logical height: 250 for an instrument, 265 otherwise.
int PluginAudioProcessorEditor::minimumHeight() const { return instrument ? 250 : 265; }

// Wide needs a width of at least 960 and at least twice the height: 1000 by 480 is wide, 960 by
// 500 is not.
bool PluginAudioProcessorEditor::isWideLayout() const
{
    return logicalWidth() >= 960 && logicalWidth() >= 2 * logicalHeight();
}

// True when the window covers at least 90 percent of its display's user area in both directions.
// It is false when the window is not showing or no display contains its centre.
bool PluginAudioProcessorEditor::isNearlyFullScreen() const
{
    const auto screen = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screen.getCentre());
    if (display == nullptr || ! isShowing())
        return false;

    const auto area = display->userArea;
    return screen.getWidth() >= 0.9 * area.getWidth() && screen.getHeight() >= 0.9 * area.getHeight();
}

// The lowest bottom edge of any control widget, never above 230, plus 45: widgets ending at 260
// give 305. This is the y of the transport row.
int PluginAudioProcessorEditor::controlsBottom() const
{
    int bottom = 230;
    for (int i = 0; i < controlWidgets.size(); ++i)
        if (auto* widget = controlWidgets.getWidget (i))
            bottom = juce::jmax (bottom, widget->getBottom());
    return bottom + 45;
}

//==============================================================================
void PluginAudioProcessorEditor::setUpTransport()
{
    // Each slot keeps its index constant; only the text changes with the mode.
    const char* texts[numTransportButtons] = { instrument ? "Play" : "Start", "Stop", instrument ? "Cycle" : "Bypass",
                                               "Record", "Edit C++" };
    // Only Stop is momentary; the other four buttons toggle when clicked.
    const bool toggles[numTransportButtons] = { true, false, true, true, true };

    for (int slot = 0; slot < numTransportButtons; ++slot)
    {
        auto& button = transport[slot];
        button.setButtonText (texts[slot]);
        button.setClickingTogglesState (toggles[slot]);
        button.setToggleState (false, juce::dontSendNotification);
        button.getProperties().set (LookAndFeel_UI2::toolButtonProperty, true);
        button.setLookAndFeel (&lookMain);
        // Clicks on settings buttons reach buttonClicked; the Edit C++ press is handled in
        // buttonStateChanged.
        button.addListener (this);
        Code::ButtonFocus::leaveKeyboardFocus (button);
        addAndMakeVisible (button);
    }

    // Builds the flags for joined edges so neighbouring buttons draw as one strip.
    auto connect = [] (juce::Button& button, bool left, bool right) {
        button.setConnectedEdges ((left ? juce::Button::ConnectedOnLeft : 0)
                                  | (right ? juce::Button::ConnectedOnRight : 0));
    };
    // For an instrument the edges join Start, Stop, Cycle and Record into one run. Otherwise Start
    // and Stop join each other, and Record stands alone.
    connect (transport[startButton], ! soundMode, true);
    connect (transport[stopButton], true, instrument);
    connect (transport[bypassButton], instrument, instrument);
    connect (transport[recordButton], instrument, false);

    LookAndFeel_UI2::setButtonOnColour (transport[recordButton], juce::Colour (255, 128, 128));
    LookAndFeel_UI2::setButtonOnColour (transport[editButton], Code::Colours::accent);
    // layOutTransport hides it again for sound mode on every layout.
    transport[bypassButton].setVisible (! soundMode);
}

// Settings buttons open their menu, the about box, or copy the settings. Any other button only
// leads to the keyboard refocus.
void PluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &settings->addButton)
        showMenu (makeProjectMenu(), *button, &PluginAudioProcessorEditor::projectMenuChosen);
    else if (button == &settings->moreButton)
        showMenu (makeMoreMenu(), *button, &PluginAudioProcessorEditor::moreMenuChosen);
    else if (button == &settings->aboutButton)
        showAbout();
    else if (button == &settings->copyButton)
        copySettings();

    // Runs after every click, so the instrument keyboard gets keys back.
    refocusKeyboard();
}

void PluginAudioProcessorEditor::buttonStateChanged (juce::Button* button)
{
    // Transport buttons act when pressed down; the button's own click then toggles it.
    if (button == &transport[editButton] && button->isDown())
    {
        // setCodeVisible may resize the window, and the host can delete it during that call. The
        // check stops the refocus from touching a freed window.
        juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
        setCodeVisible (! workspace->isVisible(), false);
        if (safe == nullptr)
            return;
    }

    refocusKeyboard();
}

// Only a stop clears the Start button. In sound mode timerCallback also copies the processor's
// playing flag into it.
void PluginAudioProcessorEditor::transportStateChanged (bool playing)
{
    if (! playing)
        transport[startButton].setToggleState (false, juce::dontSendNotification);
}

//==============================================================================
void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Palette entry 0 of the theme fills the whole window first.
    g.fillAll (lookTheme.getPaletteColour (0));

    // For an instrument the column ends 25 units above the transport row, leaving room for the
    // song slider. Widgets ending at 300 give controlsBottom() 345, so the column ends at 320 (335
    // otherwise).
    const int bottomInset = instrument ? 25 : 10;

    if (! startPage->isVisible())
    {
        const int bottom = juce::jmax (0, controlsBottom() - bottomInset);
        // With a picture the column is filled flat and the picture covers it. Without one, a
        // gradient panel inset by 5 units is drawn.
        if (background.isValid())
        {
            g.setColour (lookMain.getPaletteColour (0));
            g.fillRect (0, 0, 400, bottom);
        }
        else
        {
            lookMain.drawGradientPanel (g, { 5.0f, 5.0f, 390.0f, (float) juce::jmax (0, bottom - 10) });
        }
    }

    // Drawn at half its pixel size: an 800 by 600 picture fills 400 by 300 logical units.
    if (background.isValid())
        g.drawImage (background, { 0.0f, 0.0f, background.getWidth() / 2.0f, background.getHeight() / 2.0f },
                     juce::RectanglePlacement::stretchToFit);

    // The transport panel reaches from 25 (or 10) units above the transport row to 30 units below
    // it. In instrument mode that covers the song slider too.
    if (logicalHeight() > 250)
    {
        const juce::Rectangle<float> panel (5.0f, (float) (controlsBottom() - (instrument ? 25 : 10)), 390.0f,
                                            instrument ? 55.0f : 40.0f);
        g.setColour (lookTheme.getPaletteColour (1));
        g.fillRoundedRectangle (panel, 4.0f);
        g.setColour (lookTheme.getPaletteColour (12));
        g.drawRoundedRectangle (panel, 4.0f, 1.0f);
    }

    // Full-screen layout draws a header frame over the tabs' top edge, rounded only at its two
    // upper corners. paintOverChildren fills it and adds the logo.
    if (layoutMode == fullScreenLayout)
    {
        juce::Path header;
        header.addRoundedRectangle (252.0f, (float) tabs.getY() - 5.0f, 143.0f, 30.0f, 4.0f, 4.0f, true, true, false,
                                    false);
        g.setColour (juce::Colour (0xff666666));
        g.strokePath (header, juce::PathStrokeType (2.0f));
    }

    // groupBounds runs in parallel to groups.items and is cleared in setControls before the record
    // changes. A box of width 0 or less is skipped.
    for (size_t j = 0; j < groupBounds.size(); ++j)
        if (groupBounds[j].getWidth() > 0.0f)
        {
            // The name is a fixed char array; it is passed with its full size as the limit.
            const auto& caption = displayedControls->groups.items[j].name;
            lookMain.drawTitledPanel (g, groupBounds[j],
                                      MiniPluginText::toString (caption.string, sizeof (caption.string)));
        }

    if (soundMode)
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.setFont (LookAndFeel_UI2::pinnedFont (11.0f, juce::Font::bold));
        // The label sits 45 units below the top of the transport row, in sound mode only.
        g.drawText ("INPUT", juce::Rectangle<int> (15, controlsBottom() + 45, 218, 20),
                    juce::Justification::centredLeft);
    }
}

void PluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (instrument && keyboard.isVisible())
    {
        g.setColour (juce::Colours::black);
        // A 1-unit black line along the keyboard's top edge.
        g.fillRect (keyboard.getX(), keyboard.getY(), keyboard.getWidth(), 1);
    }

    if (layoutMode == fullScreenLayout)
    {
        juce::Path header;
        header.addRoundedRectangle (252.0f, (float) tabs.getY() - 5.0f, 143.0f, 30.0f, 4.0f, 4.0f, true, true, false,
                                    false);
        // The header takes the current tab's colour, made opaque, so it covers the tab bar under
        // the logo.
        g.setColour (tabs.getTabBackgroundColour (tabs.getCurrentTabIndex()).withAlpha (1.0f));
        g.fillPath (header);
        lookMain.drawLogo (g, { 260.5f, (float) tabs.getY(), 128.0f, 22.755718f }, juce::Colours::black, false);
    }
}

//==============================================================================
void PluginAudioProcessorEditor::resized()
{
    const int w = logicalWidth(), h = logicalHeight();
    // Full screen wins over wide, and wide wins over normal.
    layoutMode = isNearlyFullScreen() ? fullScreenLayout : (isWideLayout() ? wideLayout : normalLayout);

    // Bit 0 of analysisFlags and analysisTall comes from the window size; bits 1 to 3 (mask 14)
    // mark an analysis tab. The mask keeps those bits while bit 0 is worked out again.
    const juce::uint32 tabBits = analysisFlags & 14u;
    if (layoutMode != wideLayout)
    {
        // A width of 400 clears bit 0 and a width of 401 sets it. analysisTall bit 0 needs a
        // height above 269.
        analysisFlags = (w > 400 ? 1u : 0u) | tabBits;
        analysisTall = (h > 269 ? 1u : 0u) | tabBits;
    }
    else
    {
        // The wide layout sets bit 0 of both and drops the tab bits.
        analysisFlags = analysisTall = 1;
    }

    const auto& placements = controlWidgets.place();
    const int top = ControlLayout::widgetsBottom (placements);
    // The group boxes come from the same placements as top, so the boxes and the transport row
    // agree.
    groupBounds = ControlLayout::groupBoxes (*displayedControls, placements, controlWidgets.labelsEmpty());

    // The keyboard is 40 units high in full screen and 50 otherwise, and 0 when there is no
    // keyboard.
    const int keyboardHeight = instrument ? juce::roundToInt (0.5 * (layoutMode == fullScreenLayout ? 80 : 100)) : 0;
    const int usableHeight = h - keyboardHeight;

    // The tabs use top in full screen, so the widget layout above must be done before them.
    layOutTransport (top);
    layOutTabs (top, keyboardHeight);
    layOutWorkspaceAndKeyboard (top, usableHeight, keyboardHeight);

    // The resizer is null after the destructor has reset it.
    if (resizer != nullptr)
    {
        // A 16-unit corner, moved to the front so it stays above the workspace.
        resizer->setBounds (w - 16, h - 16, 16, 16);
        resizer->toFront (false);
    }
}

void PluginAudioProcessorEditor::layOutTransport (int top)
{
    // 45 units below the widgets, the same row as controlsBottom().
    const int y = top + 45;
    auto place = [y] (juce::Component& c, int x, int width) { c.setBounds (x, y, width, 20); };

    if (instrument)
    {
        place (sourceBox, 15, 168);
        place (transport[startButton], 182, 52);
        place (transport[stopButton], 233, 52);
        place (transport[bypassButton], 284, 52);
        place (transport[recordButton], 333, 52);
        // Sits at top+28 to top+43, just above the buttons at top+45.
        songSlider.setBounds (13, top + 28, 374, 15);
    }
    else if (soundMode)
    {
        place (sourceBox, 55, 181);
        place (transport[startButton], 239, 47);
        place (transport[stopButton], 285, 47);
        place (transport[recordButton], 335, 52);
        transport[bypassButton].setVisible (false);
    }
    else
    {
        place (transport[bypassButton], 15, 52);
        place (sourceBox, 70, 170);
        place (transport[startButton], 239, 47);
        place (transport[stopButton], 285, 47);
        place (transport[recordButton], 335, 52);
    }
}

void PluginAudioProcessorEditor::layOutTabs (int top, int keyboardHeight)
{
    const int w = logicalWidth(), h = logicalHeight();
    // Below a width of 641 the side panel is 235 wide (ending at 635). Otherwise it fills to 5
    // units from the right: a width of 1000 gives 595.
    const int sideWidth = w < 641 ? 235 : w - 405;

    // When bit 0 of analysisTall is clear (height at most 269, or after userTriedToCloseWindow),
    // the tabs use the full height. In full screen they go into the left column under the
    // transport, at y 315 or more.
    if ((analysisTall & 1u) == 0)
        tabs.setBounds (400, 5, sideWidth, h - 10);
    else if (layoutMode == normalLayout)
        tabs.setBounds (400, 5, sideWidth, 300);
    else if (layoutMode == wideLayout)
        tabs.setBounds (400, 5, 240, 300);
    else
        tabs.setBounds (5, juce::jmax (315, top + 85), 391, h - keyboardHeight - 320);

    auto& edit = transport[editButton];
    // Hidden in full screen, where the tabs sit in the left column. Otherwise it is placed 10
    // units in from the tabs' left edge and 30 above their bottom.
    edit.setVisible (layoutMode != fullScreenLayout);
    if (edit.isVisible())
        edit.setBounds (tabs.getX() + 10, tabs.getBottom() - 30, 60, 20);
}

void PluginAudioProcessorEditor::layOutWorkspaceAndKeyboard (int top, int usableHeight, int keyboardHeight)
{
    const int w = logicalWidth(), h = logicalHeight();

    if (instrument)
    {
        // All 128 notes by default. Full screen, or a width under 641, gives notes 21 to 108. A
        // width of at most 400 outside full screen overrides both with notes 36 to 84.
        int low = 0, high = 127;
        if (layoutMode == fullScreenLayout || w < 641)
            low = 21, high = 108;
        if (layoutMode != fullScreenLayout && w <= 400)
            low = 36, high = 84;
        keyboard.setAvailableRange (low, high);
    }

    if (workspace->isVisible())
    {
        if (layoutMode == normalLayout)
            workspace->setBounds (4, top + 80, w - 9, juce::jmax (100, usableHeight - top - 85));
        else if (layoutMode == fullScreenLayout)
            workspace->setBounds (400, 5, w - 405, juce::jmax (100, h - 10));
        else
            workspace->setBounds (644, 5, w - 649, juce::jmax (100, h - 10));

        if (layoutMode == normalLayout)
            keyboard.setBounds (0, juce::jmax (310 - keyboardHeight, usableHeight), w, keyboardHeight);
        else if (layoutMode == fullScreenLayout)
            keyboard.setBounds (5, juce::jmax (320 - keyboardHeight, usableHeight), 390, keyboardHeight - 5);
        else
            keyboard.setBounds (0, top + 80, 640, keyboardHeight);
    }
    else
    {
        // With the code hidden, the keyboard sits at 310 when the usable height is under 321,
        // otherwise 10 units above it.
        keyboard.setBounds (0, usableHeight < 321 ? 310 : usableHeight - 10, w, keyboardHeight);
    }

    if (instrument)
    {
        const int range = keyboard.getRangeEnd() - keyboard.getRangeStart();
        // The divisor follows the range: 127 gives 70, 87 gives 52, and any other range gives 29.
        // An 88-key range across 640 units gives keys about 12.3 wide.
        const float keys = range == 127 ? 70.0f : (range == 87 ? 52.0f : 29.0f);
        keyboard.setKeyWidth ((float) keyboard.getWidth() / keys);
    }
}

//==============================================================================
void PluginAudioProcessorEditor::setCodeVisible (bool visible, bool keepSize)
{
    // Written before the early return, so every request is recorded.
    getProperties().set (codeVisibleProperty, visible);

    if (workspace->isVisible() == visible)
        return;

    // The constrainer works in screen pixels, so its logical limits are multiplied by the current
    // transform scale.
    const float s = logicalScale();
    const int minHeight = minimumHeight();
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);

    if (visible)
    {
        transport[editButton].setToggleState (true, juce::dontSendNotification);
        workspace->setVisible (true);
        // With the code shown the window may grow to 3840 by 2160 logical units.
        constrainer.setSizeLimits ((int) (400 * s), (int) (minHeight * s), (int) (3840 * s), (int) (2160 * s));
        if (! keepSize)
            setSize (getWidth(), juce::jmax (640, workspace->getBottom()));
    }
    else
    {
        transport[editButton].setToggleState (false, juce::dontSendNotification);
        workspace->setVisible (false);
        // With the code hidden the height is capped at 360 for an instrument and 310 otherwise.
        const int ch = instrument ? 360 : 310;
        constrainer.setSizeLimits ((int) (400 * s), (int) (minHeight * s), (int) (640 * s), (int) (ch * s));
        if (! keepSize)
            setSize (getWidth(), ch);
    }

    // setSize does not call resized() when the size is unchanged (for example with keepSize). The
    // explicit call still lays out the workspace, unless setSize deleted the window.
    if (safe != nullptr)
        resized();
}

void PluginAudioProcessorEditor::userTriedToCloseWindow()
{
    // Clears bit 0 of both, so the next layOutTabs uses the full-height branch until resized()
    // works the bits out again.
    analysisFlags = 0;
    analysisTall = 0;
}

void PluginAudioProcessorEditor::refocusKeyboard()
{
    // Only an instrument's keyboard on screen takes focus back.
    if (! instrument || ! keyboard.isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus stays where it is when nothing, or a component outside this window, holds it.
    if (focused == nullptr || focused == &keyboard || ! isParentOf (focused))
        return;
    // Text fields and the code editor keep their focus so typing is not turned into notes.
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr
        || dynamic_cast<Code::CodeEditorComponent*> (focused) != nullptr)
        return;

    keyboard.grabKeyboardFocus();
}

//==============================================================================
void PluginAudioProcessorEditor::darkModeSettingChanged()
{
    darkTheme = juce::Desktop::getInstance().isDarkModeActive();
    // themeApplied is cleared so that applyTheme does not return early.
    themeApplied = false;
    applyTheme();
}

void PluginAudioProcessorEditor::applyTheme()
{
    if (themeApplied)
        return;

    lookTheme.setPalette (darkTheme ? LookAndFeel_UI2::darkPalette() : LookAndFeel_UI2::lightPalette());
    tabs.setColour (juce::TabbedComponent::outlineColourId,
                    lookTheme.findColour (juce::TabbedComponent::outlineColourId));
    // The tabs move to the theme here; the constructor first sets lookMain.
    tabs.setLookAndFeel (&lookTheme);
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, lookTheme.getPaletteColour (19));

    // Children left on lookMain keep their fixed look. The others are told to pick up the new
    // palette.
    for (auto* child : getChildren())
        if (&child->getLookAndFeel() != &lookMain)
            child->sendLookAndFeelChange();

    themeApplied = true;
    repaint();
}

//==============================================================================
void PluginAudioProcessorEditor::timerCallback()
{
    // Calls made during a tick may delete the window, so the steps after them check this pointer.
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);

    // The CPU meter belongs to the settings panel; the live session's updates to the live link.
    startPage->setVisible (! isPluginLoaded());

    // Runs on each tick for an instrument.
    if (instrument)
        processor.showHostNotes();

    // A load the window did not make (a state the host restored) is shown here. Its
    // controls change when it plays; its picture comes with the copy the load makes after.
    if (auto* plugin = processor.getPlugin(); plugin != nullptr && plugin->getControlsGeneration() != shownGeneration)
        showLoadedControls();
    // shownFacts is updated only by showBackground, so a load the processor made without this
    // window is caught here.
    if (processor.getLoadFacts() != shownFacts)
        showBackground();

    // Refreshes the widgets from the processor on every tick. The check after it returns if that
    // call deleted the window.
    controlWidgets.showValues (! soundMode);
    if (safe == nullptr)
        return;

    // Sound mode mirrors the processor's atomic playing flag into Start on each tick.
    if (soundMode)
        transport[startButton].setToggleState (processor.transportPlaying.load(), juce::dontSendNotification);

    // Tab 2 (Spectrum) gives 2<<1 = 4, so the flags become 5; tab 3 gives 9. Tab 0 is clamped to
    // shift 0, and the next line then sets the flags back to plain 1.
    if ((analysisFlags & 1u) != 0)
        analysisFlags = 1u | (juce::uint32) (2 << juce::jlimit (0, 2, tabs.getCurrentTabIndex() - 1));
    if ((analysisFlags & 1u) != 0 && tabs.getCurrentTabIndex() < 1)
        analysisFlags = 1u;

    // The link is cleared at the end of the same tick, so this branch runs once per link.
    if (pendingLink.isNotEmpty())
    {
        // The help view navigates to the link once the help browser is in it.
        setCodeVisible (true, false);
        workspace->getHelpView().setVisible (true);
        workspace->resized();
    }

    if (needsInitialLayout)
    {
        workspace->setInstalling (true);
        // Started only on the first tick, together with the installing state of the workspace.
        installer->startThread();
        needsInitialLayout = false;

        // The processor's sound comes back into a window that a host opened again (closing
        // a window unloads it, and JUCE's wrapper closes one it made only to ask its size).
        if (! isPluginLoaded() && processor.getPluginName().isNotEmpty())
        {
            // A quiet load, so restoring the processor's sound opens no warning dialog.
            loadPlugin (processor.getPluginName(), true);
            if (safe == nullptr)
                return;
        }

        if (workspace->isVisible())
        {
            // A link holding "maximise=1" makes the window full screen instead of giving it a
            // fixed size.
            if (pendingLink.contains ("maximise=1"))
            {
                if (auto* peer = getTopLevelComponent()->getPeer())
                    peer->setFullScreen (true);
            }
            else
            {
                // Two sizes one unit apart: JUCE skips resized() for a size it already has, so the
                // second call always lays the window out.
                setSize (640, 799);
                setSize (640, 800);
            }
        }
        else
        {
            // The same two-step for the size with the code hidden.
            setSize (400, minimumHeight() - 1);
            setSize (400, minimumHeight());
        }
    }

    pendingLink.clear();
    // update may delete the window, so the pointer is checked before the button is touched.
    workspace->update();
    if (safe == nullptr)
        return;
    // The Edit C++ button always ends the tick matching the workspace.
    transport[editButton].setToggleState (workspace->isVisible(), juce::dontSendNotification);

    // Code shows when the window is wide or taller than 400: 640 by 500 shows it, 640 by 380 hides
    // it. The sizes setCodeVisible sets (640 or more when shown, 310 or 360 when hidden) fit this
    // rule, so a choice from the button holds on later ticks.
    setCodeVisible (isWideLayout() || logicalHeight() > 400, true);
}

//==============================================================================
bool PluginAudioProcessorEditor::isPluginLoaded() { return processor.isPluginLoaded(); }

void PluginAudioProcessorEditor::setControls (MiniPlugin::Parameters* controls)
{
    // The old boxes are dropped before the record changes, so paint never indexes a group list
    // that no longer matches.
    groupBounds.clear();
    repaint();

    // Null means the empty record, which keeps displayedControls non-null.
    displayedControls = controls != nullptr ? controls : emptyControls.get();
    controlWidgets.rebuild (*displayedControls, &processor, soundMode);
    // Every edit a user makes in the controls hands focus back to the keyboard.
    controlWidgets.onUserEdit = [this] { refocusKeyboard(); };
    // Places the new widgets and works out groupBounds again for the new record.
    resized();
}

void PluginAudioProcessorEditor::showLoadedControls()
{
    auto* plugin = processor.getPlugin();
    // 0 when nothing is loaded. timerCallback compares against this to notice a new set of
    // controls.
    shownGeneration = plugin != nullptr ? plugin->getControlsGeneration() : 0;
    // When there is no plugin, or the copy into loadedControls fails, the empty record is shown.
    setControls (plugin != nullptr && plugin->copyControls (*loadedControls) ? loadedControls.get() : nullptr);
}

bool PluginAudioProcessorEditor::loadPlugin (const juce::String& nameOrPath, bool quiet)
{
    auto* plugin = processor.getPlugin();
    // Without the processor's plugin object nothing is loaded and false is returned.
    if (plugin == nullptr)
        return false;

    // The widgets leave the old record and the graph overlay is emptied before the processor
    // starts the load.
    setControls (nullptr);
    auto& graph = workspace->getGraphOverlay();
    graph.clearAll();
    graph.setVisible (false);
    graph.repaint();

    // The name or path is passed to the processor as UTF-8.
    const bool loaded = processor.loadPlugin (nameOrPath.toRawUTF8(), quiet);

    // Status code 10 shows the outdated text for 5 seconds on the status bar.
    if (! loaded && processor.getPluginStatusCode() == 10)
        workspace->getStatusBar().showText (outdatedPluginText (soundMode), 5);

    // The preset box of the "Project" tab is filled here once the settings panel exists.
    showLoadedControls();
    showBackground();
    // A source error is shown for 8 seconds but does not change the result.
    if (! project.reloadSources())
        if (const auto problem = project.getFirstErrorText(); problem.isNotEmpty())
            workspace->getStatusBar().showText (problem, 8);
    repaint();
    return loaded;
}

void PluginAudioProcessorEditor::showBackground()
{
    // The load's copy, not the mini-plugin: a block never finds its lock held by the window.
    shownFacts = processor.getLoadFacts();
    // Cleared first, so an empty picture, a failed decode or a failed load leaves no picture.
    background = {};
    if (const auto& picture = shownFacts->background; shownFacts->loaded && ! picture.isEmpty())
        background = PictureImage::decode (picture.getData(), picture.getSize(), Code::maxPictureSide);
}

void PluginAudioProcessorEditor::unloadPlugin()
{
    // A debug session ends with the panel's own Stop; the window leaves the debug mode.
    workspace->setDebugging (false);
    // Controls and picture are cleared before the processor unloads, so nothing on screen refers
    // to the unloaded record.
    setControls (nullptr);
    background = {};
    processor.unloadPlugin();
    repaint();
}

// Closing uses the same unload path as an unload the user asks for.
void PluginAudioProcessorEditor::unloadPluginForClose() { unloadPlugin(); }

bool PluginAudioProcessorEditor::allowDocumentClose()
{
    auto& commands = workspace->getCommands();
    // closeAgreed is good for one close: it is used up as soon as it allows one.
    if (closeAgreed || ! commands.hasUnsavedChanges())
    {
        closeAgreed = false;
        return true;
    }

    // The host wants its answer now, and the panel's question never blocks: this request
    // is refused, and what the user then answers is the answer to the host's next one.
    if (! closeQuestionOpen)
    {
        // Only one question is open at a time; repeated requests while it is open are just
        // refused.
        closeQuestionOpen = true;
        commands.confirmUnsavedChanges (
            true, [safe = juce::Component::SafePointer<PluginAudioProcessorEditor> (this)] (bool goOn) {
                if (safe == nullptr)
                    return;
                safe->closeQuestionOpen = false;
                safe->closeAgreed = goOn;
            });
    }
    return false;
}

// The work is posted with callAsync, so this may be called from any thread. The third argument is
// ignored.
void PluginAudioProcessorEditor::postStatus (const juce::String& text, int displayMilliseconds, bool)
{
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);
    juce::MessageManager::callAsync ([safe, text, displayMilliseconds] {
        if (safe == nullptr)
            return;
        // Any posted status ends the workspace's installing state.
        safe->workspace->setInstalling (false);
        // Milliseconds are rounded up to whole seconds, never below 1: 1500 gives 2, 0 gives 1.
        safe->workspace->getStatusBar().showText (text, juce::jmax (1, (displayMilliseconds + 999) / 1000));
    });
}
