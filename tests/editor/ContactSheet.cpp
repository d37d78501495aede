/*
 * Lays out one of each kind of widget, in its plain, toggled, disabled and property-marked states,
 * under a Ui::LookAndFeel_UI2 built from the given palette. It also paints what has no component
 * of its own (a popup menu, two panels and the logo) straight through that look. snapshot() then
 * renders the whole set as one image. The children take the sheet's look because none sets its
 * own. Properties set on components choose the look's variant drawings.
 */
#include "ContactSheet.h"

ContactSheet::ContactSheet (const Ui::LookAndFeel_UI2::Palette& palette) : look (palette)
{
    setLookAndFeel (&look);
    setSize (width, height);

    const auto place = [this] (juce::Component& component, int x, int y, int w, int h) {
        addAndMakeVisible (component);
        component.setBounds (x, y, w, h);
    };

    place (offButton, 10, 10, 80, 24);
    place (onButton, 100, 10, 80, 24);
    // Clicking flips it, and it starts on, so it shows the toggled-on drawing next to the plain
    // one.
    onButton.setClickingTogglesState (true);
    onButton.setToggleState (true, juce::dontSendNotification);
    place (disabledButton, 190, 10, 80, 24);
    disabledButton.setEnabled (false);
    place (observedButton, 280, 10, 80, 24);
    observedButton.setEnabled (false);
    // Disabled like the button before it, but marked observed, so the two drawings can be compared
    // side by side.
    observedButton.getProperties().set (Ui::LookAndFeel_UI2::observedProperty, true);
    place (toolButton, 370, 10, 60, 24);
    toolButton.getProperties().set (Ui::LookAndFeel_UI2::toolButtonProperty, true);

    // Item ids start at 1, so id 1 shows "Guitar"; without a notification, no listener fires while
    // building.
    for (auto* box : { &fieldBox, &transportBox, &joinedBox, &disabledBox })
    {
        box->addItemList ({ "Guitar", "Drums", "Noise" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
    }
    place (fieldBox, 10, 50, 100, 24);
    place (transportBox, 120, 50, 100, 24);
    transportBox.getProperties().set (Ui::LookAndFeel_UI2::transportProperty, true);
    place (joinedBox, 230, 50, 100, 24);
    joinedBox.getProperties().set (Ui::LookAndFeel_UI2::transportProperty, true);
    // Both properties together give the transport box drawn as joined to a neighbour on its right.
    joinedBox.getProperties().set (Ui::LookAndFeel_UI2::connectedRightProperty, true);
    place (disabledBox, 340, 50, 90, 24);
    disabledBox.setEnabled (false);

    place (textEditor, 10, 90, 140, 24);
    textEditor.setText ("text box", false);
    place (emptyEditor, 160, 90, 100, 24);
    place (label, 270, 90, 100, 24);

    place (bigKnob, 10, 130, 60, 70);
    bigKnob.setRange (0.0, 1.0);
    bigKnob.setValue (0.5, juce::dontSendNotification);
    place (smallKnob, 80, 130, 24, 24);
    smallKnob.setRange (0.0, 1.0);
    smallKnob.setValue (0.75, juce::dontSendNotification);
    place (horizontalSlider, 120, 130, 160, 20);
    horizontalSlider.setRange (0.0, 1.0);
    horizontalSlider.setValue (0.6, juce::dontSendNotification);
    place (disabledSlider, 120, 160, 160, 20);
    disabledSlider.setRange (0.0, 1.0);
    disabledSlider.setValue (0.6, juce::dontSendNotification);
    disabledSlider.setEnabled (false);
    place (verticalSlider, 290, 130, 20, 100);
    verticalSlider.setRange (0.0, 1.0);
    verticalSlider.setValue (0.3, juce::dontSendNotification);
    place (horizontalMeter, 120, 200, 160, 12);
    horizontalMeter.setRange (0.0, 1.0);
    horizontalMeter.setValue (0.5, juce::dontSendNotification);
    horizontalMeter.getProperties().set (Ui::LookAndFeel_UI2::meterProperty, true);
    place (verticalMeter, 320, 130, 12, 100);
    verticalMeter.setRange (0.0, 1.0);
    verticalMeter.setValue (0.5, juce::dontSendNotification);
    verticalMeter.getProperties().set (Ui::LookAndFeel_UI2::meterProperty, true);

    tabs.setTabBarDepth (24);
    // The member content stays owned by the sheet (false); the two new components are handed to
    // the tabs to delete (true).
    tabs.addTab ("Sound.cpp", look.getTabContentColour(), &content, false);
    tabs.addTab (".h", look.getTabContentColour(), new juce::Component(), true);
    tabs.addTab ("Errors", juce::Colour (0xfff2b8b8), new juce::Component(), true);
    tabs.setCurrentTabIndex (0, false);
    place (tabs, 10, 250, 420, 160);
}

// The look is a member, so it is detached here before it is destroyed while still in use.
ContactSheet::~ContactSheet() { setLookAndFeel (nullptr); }

void ContactSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));

    {
        // Restores the clip and origin after the menu, so the panels below draw in sheet
        // coordinates.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (menuArea);
        g.setOrigin (menuArea.getPosition());
        look.drawPopupMenuBackground (g, menuArea.getWidth(), menuArea.getHeight());

        const char* const items[] = { "Guitar", "Drums", "Noise" };
        for (int i = 0; i < 3; ++i)
        {
            // Rows are 22 high from y = 2: row 1 covers 24 to 46. "Drums" is drawn highlighted and
            // "Guitar" ticked.
            const juce::Rectangle<int> item (0, 2 + i * 22, menuArea.getWidth(), 22);
            look.drawPopupMenuItem (g, item.translated (0, 0), false, true, i == 1, i == 0, false, items[i], {},
                                    nullptr, nullptr);
        }
    }

    look.drawTitledPanel (g, titledPanelArea.toFloat(), "Panel");
    look.drawGradientPanel (g, gradientPanelArea.toFloat());
    look.drawLogo (g, logoArea.toFloat(), look.getPaletteColour (20), false);
}

juce::Image ContactSheet::snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }
