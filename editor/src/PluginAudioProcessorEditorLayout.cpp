// Where the window puts its parts: its logical size, the three layouts, the tabs, the code
// area and the keyboard, and the size limits that showing and hiding the code set.
#include "editor/PluginAudioProcessorEditor.h"

namespace Ui
{
namespace
{
// Stored on the editor's properties by every call to setCodeVisible, before its early return, so
// it holds the last request even when visibility did not change.
const juce::Identifier codeVisibleProperty ("VemraBelmorCodeVisible");
} // namespace

// JUCE keeps a component's own coordinates in logical units: the transform scales them for
// the screen, so the size is the logical size.
int PluginAudioProcessorEditor::logicalWidth() const { return getWidth(); }
int PluginAudioProcessorEditor::logicalHeight() const { return getHeight(); }

void PluginAudioProcessorEditor::setLogicalSize (int width, int height) { setSize (width, height); }

// Minimum height passed to the resizer's constrainer by setSizeLimits: 250 for an instrument, 265
// otherwise.
int PluginAudioProcessorEditor::minimumHeight() const { return instrument ? 250 : 265; }

bool PluginAudioProcessorEditor::isWideLayout() const
{
    // Both conditions must hold: 1000×480 is wide, 1000×520 is not, and 900×400 is not because it
    // is under 960 wide.
    return logicalWidth() >= 960 && logicalWidth() >= 2 * logicalHeight();
}

bool PluginAudioProcessorEditor::isNearlyFullScreen() const
{
    // Tests the display under the window's centre, so a window straddling two screens is compared
    // with one of them only.
    const auto screen = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screen.getCentre());
    // A hidden window, or one with no display under it, never counts as full screen.
    if (display == nullptr || ! isShowing())
        return false;

    const auto area = display->userArea;
    // Needs 90% of the display's user area in both directions, e.g. at least 1728×936 for a
    // 1920×1040 area.
    return screen.getWidth() >= 0.9 * area.getWidth() && screen.getHeight() >= 0.9 * area.getHeight();
}

int PluginAudioProcessorEditor::controlsBottom() const
{
    // With no widgets, or only widgets ending above 230, the result is 230 + 45 = 275.
    int bottom = 230;
    for (int i = 0; i < controlWidgets.size(); ++i)
        if (auto* widget = controlWidgets.getWidget (i))
            bottom = juce::jmax (bottom, widget->getBottom());
    return bottom + 45;
}

void PluginAudioProcessorEditor::resized()
{
    const int w = logicalWidth(), h = logicalHeight();
    const auto previousMode = layoutMode;
    // Full screen is tested first, so a nearly full-screen window that is also wide takes the
    // full-screen layout.
    layoutMode = isNearlyFullScreen() ? fullScreenLayout : (isWideLayout() ? wideLayout : normalLayout);
    // The help border changes only when the layout crosses into or out of full screen, not on
    // every resize.
    if ((previousMode == fullScreenLayout) != (layoutMode == fullScreenLayout) && helpView != nullptr)
        helpView->setBorder (layoutMode == fullScreenLayout ? 4 : 0);

    // Mask 14 keeps bits 1 to 3 of the flags; bit 0 is recomputed from the size below.
    const juce::uint32 tabBits = analysisFlags & 14u;
    if (layoutMode != wideLayout)
    {
        // Bit 0 of analysisFlags is set only when wider than 400, and bit 0 of analysisTall only
        // when taller than 269; layOutTabs reads the latter.
        analysisFlags = (w > 400 ? 1u : 0u) | tabBits;
        analysisTall = (h > 269 ? 1u : 0u) | tabBits;
    }
    else
    {
        // The wide layout drops bits 1 to 3 and sets bit 0 of both flags.
        analysisFlags = analysisTall = 1;
    }

    // Controls are placed first because the row under them (top) and the group boxes depend on
    // where they land.
    const auto& placements = controlWidgets.place();
    const int top = ControlLayout::widgetsBottom (placements);
    groupBounds = ControlLayout::groupBoxes (*displayedControls, placements, controlWidgets.labelsEmpty());

    // 0.5 × 80 = 40 in full screen, 0.5 × 100 = 50 otherwise; an effect has no keyboard.
    const int keyboardHeight = instrument ? juce::roundToInt (0.5 * (layoutMode == fullScreenLayout ? 80 : 100)) : 0;
    const int usableHeight = h - keyboardHeight;

    layOutTransport (top);
    layOutTabs (top, keyboardHeight);
    // Runs after layOutTabs, whose edit button is positioned from the tabs just set.
    layOutWorkspaceAndKeyboard (top, usableHeight, keyboardHeight);

    if (resizer != nullptr)
    {
        resizer->setBounds (w - 16, h - 16, 16, 16);
        // Brought to front so that children laid out above do not cover the corner grip.
        resizer->toFront (false);
    }
}

void PluginAudioProcessorEditor::layOutTabs (int top, int keyboardHeight)
{
    const int w = logicalWidth(), h = logicalHeight();
    // A window narrower than 641 gets 235; e.g. width 1000 gives 1000 − 405 = 595.
    const int sideWidth = w < 641 ? 235 : w - 405;

    // Bit 0 clear means a short window outside the wide layout, so the tabs take the full height
    // less a 5-pixel margin top and bottom.
    if ((analysisTall & 1u) == 0)
        tabs.setBounds (400, 5, sideWidth, h - 10);
    else if (layoutMode == normalLayout)
        tabs.setBounds (400, 5, sideWidth, 300);
    else if (layoutMode == wideLayout)
        tabs.setBounds (400, 5, 240, 300);
    else
        tabs.setBounds (5, juce::jmax (315, top + 85), 391, h - keyboardHeight - 320);

    auto& edit = transport[editButton];
    // The edit button is hidden in full screen and otherwise sits at the bottom-left of the tabs,
    // so it must follow their bounds.
    edit.setVisible (layoutMode != fullScreenLayout);
    if (edit.isVisible())
        edit.setBounds (tabs.getX() + 10, tabs.getBottom() - 30, 60, 20);
}

void PluginAudioProcessorEditor::layOutWorkspaceAndKeyboard (int top, int usableHeight, int keyboardHeight)
{
    const int w = logicalWidth(), h = logicalHeight();

    if (instrument)
    {
        int low = 0, high = 127;
        // Full screen or narrower than 641 gives the 88 keys 21 to 108.
        if (layoutMode == fullScreenLayout || w < 641)
            low = 21, high = 108;
        // Tested after the previous rule and overrides it: a 380-wide normal window first gets 21
        // to 108, then 36 to 84.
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
        // With the code hidden, the keyboard sits at 310 for usable heights below 321, else 10
        // above the usable bottom.
        keyboard.setBounds (0, usableHeight < 321 ? 310 : usableHeight - 10, w, keyboardHeight);
    }

    if (instrument)
    {
        const int range = keyboard.getRangeEnd() - keyboard.getRangeStart();
        // Divisors are chosen by the range's span: 127 gives 70, 87 gives 52, any other span 29;
        // e.g. width 640 over 21 to 108 gives 640 / 52 ≈ 12.3.
        const float keys = range == 127 ? 70.0f : (range == 87 ? 52.0f : 29.0f);
        keyboard.setKeyWidth ((float) keyboard.getWidth() / keys);
    }
}

void PluginAudioProcessorEditor::setCodeVisible (bool visible, bool keepSize)
{
    getProperties().set (codeVisibleProperty, visible);

    if (workspace->isVisible() == visible)
        return;

    // Guards the final resized(): setSize can run code that deletes the editor.
    juce::Component::SafePointer<PluginAudioProcessorEditor> safe (this);

    if (visible)
    {
        transport[editButton].setToggleState (true, juce::dontSendNotification);
        workspace->setVisible (true);
        // While the code shows, the window may grow to 3840×2160.
        setSizeLimits (3840, 2160);
        if (! keepSize)
            setSize (getWidth(), juce::jmax (640, workspace->getBottom()));
    }
    else
    {
        transport[editButton].setToggleState (false, juce::dontSendNotification);
        workspace->setVisible (false);
        // Collapsed, the same height is both the maximum and, unless keepSize, the new height: 360
        // for an instrument, 310 otherwise.
        const int ch = instrument ? 360 : 310;
        setSizeLimits (640, ch);
        if (! keepSize)
            setSize (getWidth(), ch);
    }

    // Called explicitly because with keepSize, or an unchanged size, setSize does not lay the
    // parts out again.
    if (safe != nullptr)
        resized();
}

void PluginAudioProcessorEditor::setSizeLimits (int maxWidth, int maxHeight)
{
    // Without a resizer the limits are not applied; the minimum width is always 400.
    if (resizer != nullptr)
        resizer->getConstrainer().setSizeLimits (400, minimumHeight(), maxWidth, maxHeight);
}

void PluginAudioProcessorEditor::userTriedToCloseWindow()
{
    // Closing clears both flags, tab bits included.
    analysisFlags = 0;
    analysisTall = 0;
}

} // namespace Ui
