// What the window draws itself (panels, group boxes, the picture, the logo) and the theme
// it follows from the desktop.
#include "editor/PluginAudioProcessorEditor.h"

#include "editor/analysis/BelmorAnalysisView.h"

#include "records/MiniPluginText.h"

namespace Ui
{
void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Palette colour 0 of the theme fills the whole window before anything else is drawn.
    g.fillAll (lookTheme.getPaletteColour (0));

    const int bottomInset = instrument ? 25 : 10;

    // The control area is painted only while the start page is hidden.
    if (! startPage->isVisible())
    {
        // For an effect with no widgets: 275 − 10 = 265.
        const int bottom = juce::jmax (0, controlsBottom() - bottomInset);
        if (background.isValid())
        {
            g.setColour (lookMain.getPaletteColour (0));
            // With a picture, a flat 400-wide fill sits under it instead of the inset gradient
            // panel.
            g.fillRect (0, 0, 400, bottom);
        }
        else
        {
            lookMain.drawGradientPanel (g, { 5.0f, 5.0f, 390.0f, (float) juce::jmax (0, bottom - 10) });
        }
    }

    if (background.isValid())
        g.drawImage (background, { 0.0f, 0.0f, background.getWidth() / 2.0f, background.getHeight() / 2.0f },
                     juce::RectanglePlacement::stretchToFit);

    // The bottom panel is drawn only when the window is taller than 250.
    if (logicalHeight() > 250)
    {
        const juce::Rectangle<float> panel (5.0f, (float) (controlsBottom() - (instrument ? 25 : 10)), 390.0f,
                                            instrument ? 55.0f : 40.0f);
        g.setColour (lookTheme.getPaletteColour (1));
        g.fillRoundedRectangle (panel, 4.0f);
        g.setColour (lookTheme.getPaletteColour (12));
        g.drawRoundedRectangle (panel, 4.0f, 1.0f);
    }

    if (layoutMode == fullScreenLayout)
    {
        juce::Path header;
        // Only the top corners are rounded; the outline is stroked here under the children, and
        // paintOverChildren fills the same shape above them.
        header.addRoundedRectangle (252.0f, (float) tabs.getY() - 5.0f, 143.0f, 30.0f, 4.0f, 4.0f, true, true, false,
                                    false);
        g.setColour (juce::Colour (0xff666666));
        g.strokePath (header, juce::PathStrokeType (2.0f));
    }

    // groupBounds is indexed like the control groups; a zero-width box marks a group with nothing
    // to draw.
    for (size_t j = 0; j < groupBounds.size(); ++j)
        if (groupBounds[j].getWidth() > 0.0f)
        {
            const auto& caption = displayedControls->groups.items[j].name;
            lookMain.drawTitledPanel (g, groupBounds[j],
                                      MiniPlugin::MiniPluginText::toString (caption.string, sizeof (caption.string)));
        }

    if (soundMode)
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.setFont (LookAndFeel_UI2::pinnedFont (11.0f, juce::Font::bold));
        // The label sits 45 below controlsBottom, inside the bottom panel.
        g.drawText ("INPUT", juce::Rectangle<int> (15, controlsBottom() + 45, 218, 20),
                    juce::Justification::centredLeft);
    }
}

void PluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (instrument && keyboard.isVisible())
    {
        g.setColour (juce::Colours::black);
        // A 1-pixel black line across the keyboard's top edge, drawn over the keyboard itself.
        g.fillRect (keyboard.getX(), keyboard.getY(), keyboard.getWidth(), 1);
    }

    if (layoutMode == fullScreenLayout)
    {
        juce::Path header;
        header.addRoundedRectangle (252.0f, (float) tabs.getY() - 5.0f, 143.0f, 30.0f, 4.0f, 4.0f, true, true, false,
                                    false);
        // The header takes the current tab's colour made opaque, so the logo sits on the tab's own
        // colour.
        g.setColour (tabs.getTabBackgroundColour (tabs.getCurrentTabIndex()).withAlpha (1.0f));
        g.fillPath (header);
        lookMain.drawLogo (g, { 260.5f, (float) tabs.getY(), 128.0f, 22.755718f }, juce::Colours::black, false);
    }
}

void PluginAudioProcessorEditor::darkModeSettingChanged()
{
    darkTheme = juce::Desktop::getInstance().isDarkModeActive();
    // Cleared so that applyTheme does not return early and the new palette is applied.
    themeApplied = false;
    applyTheme();
}

void PluginAudioProcessorEditor::applyTheme()
{
    // Repeated calls do nothing until darkModeSettingChanged clears the flag.
    if (themeApplied)
        return;

    lookTheme.setPalette (darkTheme ? LookAndFeel_UI2::darkPalette() : LookAndFeel_UI2::lightPalette());
    tabs.setColour (juce::TabbedComponent::outlineColourId,
                    lookTheme.findColour (juce::TabbedComponent::outlineColourId));
    tabs.setLookAndFeel (&lookTheme);
    // Each tab's background is set again from palette colour 19, since changing the look does not
    // recolour existing tabs.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, lookTheme.getPaletteColour (19));
    // The analysis views draw on the look's plot colour.
    for (auto& view : analysisViews)
        if (view != nullptr)
            view->setBackground (lookTheme.getPaletteColour (18));

    // Children on lookMain are skipped; the rest are told of the change so they repaint with the
    // new palette.
    for (auto* child : getChildren())
        if (&child->getLookAndFeel() != &lookMain)
            child->sendLookAndFeelChange();

    themeApplied = true;
    repaint();
}

} // namespace Ui
