/*
 * Tests the look-and-feel in two ways: it reads back the colour ids, fonts and text it hands out,
 * and it samples pixels from snapshots of a ContactSheet of controls. Each pixel is compared with
 * a colour worked out here from palette entries. The helpers do that work: `distance` measures how
 * far apart two colours are, `gradientAt` predicts the colour of a shaded row, `pixelNear` reports
 * a mismatch, and `inkIn` finds drawn text. The parameterised fixture runs the picture tests once
 * per palette. The remaining tests check palette contents, accent alphas, style properties, slider
 * value text under a comma locale, hover and press drawing driven through the window peer, and a
 * saved side-by-side sheet.
 */
#include "ContactSheet.h"

#include "support/Screenshot.h"
#include "support/DecimalCommaLocale.h"
#include "workspace/look/WindowLook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Palette = Ui::LookAndFeel_UI2::Palette;

// A palette with the name used for SCOPED_TRACE; the tests unpack it with structured bindings as
// `[name, palette]`.
struct PaletteCase
{
    const char* name;
    Palette palette;
};

// The order is fixed: index 0 is light and 1 is dark. The fixture's GetParam values and the
// instantiation's naming lambda rely on this.
std::vector<PaletteCase> bothPalettes()
{
    return { { "light", Ui::LookAndFeel_UI2::lightPalette() }, { "dark", Ui::LookAndFeel_UI2::darkPalette() } };
}

// Largest difference of any one RGB channel, ignoring alpha, so the result is 0..255. For example,
// (10,20,30) against (13,18,40) gives max(3,2,10) = 10.
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Passing true includes the alpha, so failures show the full ARGB of both colours.
juce::String describe (juce::Colour c) { return c.toDisplayString (true); }

// Checks the pixel of a snapshot at a point against the colour the look must draw there.
::testing::AssertionResult pixelNear (const juce::Image& image, juce::Point<int> at, juce::Colour expected,
                                      int tolerance)
{
    // Returns an AssertionResult instead of a bool, so a failed EXPECT_TRUE prints the point, the
    // actual and expected colours, and the tolerance. The tolerance is checked per channel through
    // `distance`.
    const auto actual = image.getPixelAt (at.x, at.y);
    if (distance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel at " << at.toString() << " is " << describe (actual) << ", expected "
                                         << describe (expected) << " within " << tolerance;
}

// The colour of a vertical gradient from top to bottom at row y.
juce::Colour gradientAt (juce::Colour top, juce::Colour bottom, float topY, float bottomY, float y)
{
    // The proportion runs from 0 at topY to 1 at bottomY. Callers pass a pixel row plus 0.5 to
    // sample its centre: a button shaded from row 1 to row 23, probed at 12.5, gets (12.5 - 1) /
    // 22 ≈ 0.52 of the way to the bottom colour.
    return top.interpolatedWith (bottom, (y - topY) / (bottomY - topY));
}

juce::Point<int> inside (const juce::Component& c, int dx, int dy)
{
    // The offset is taken from the component's top-left in its parent's coordinates. It is not
    // local to the component, so it lines up with a snapshot of the parent sheet.
    return c.getBounds().getTopLeft() + juce::Point<int> (dx, dy);
}

// The colour in an area farthest from the given background: a drawn text's own colour.
juce::Colour inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starts from the background, so an area with nothing drawn returns the background itself. A
    // pixel replaces the current ink only if it is strictly farther from the background, so ties
    // keep the first one found in row-major order. Anti-aliased edges lie nearer the background
    // and therefore lose to the stroke's core.
    juce::Colour ink = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (image.getPixelAt (x, y), background) > distance (ink, background))
                ink = image.getPixelAt (x, y);
    return ink;
}

juce::Label* textBoxOf (juce::Slider& slider)
{
    // Returns the first Label child, or nullptr when the slider has no text box. The tests create
    // sliders with TextBoxRight so that one exists.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

// Checks, for each palette, which palette entry or fixed colour every listed colour id resolves
// to.
TEST (LookAndFeelUI2, ThePaletteSetsTheColourIdsOfEveryControlKind)
{
    for (const auto& [name, palette] : bothPalettes())
    {
        SCOPED_TRACE (name);
        Ui::LookAndFeel_UI2 look (palette);
        // Gives the palette entry at index i, with the size_t cast kept in one place. The lambda
        // captures the palette by reference.
        const auto entry = [&colours = palette] (int i) { return colours[(size_t) i]; };

        const struct
        {
            int id;
            juce::Colour expected;
        } cases[] = {
            { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
            { juce::Label::textColourId, entry (4) },
            { juce::Slider::thumbColourId, entry (9) },
            { juce::Slider::rotarySliderFillColourId, entry (7) },
            { juce::Slider::rotarySliderOutlineColourId, entry (5) },
            { juce::Slider::trackColourId, entry (17) },
            { juce::Slider::backgroundColourId, entry (6) },
            { juce::Slider::textBoxHighlightColourId, entry (17).withAlpha (0.5f) },
            { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
            { juce::TextEditor::highlightedTextColourId, entry (23) },
            { juce::TextEditor::outlineColourId, entry (11) },
            { juce::TextEditor::focusedOutlineColourId, entry (17) },
            { Ui::LookAndFeel_UI2::textFieldColourId, entry (10) },
            { Ui::LookAndFeel_UI2::frontTabColourId, entry (19) },
            { Ui::LookAndFeel_UI2::backTabColourId, entry (8) },
            { Ui::LookAndFeel_UI2::panelColourId, entry (0) },
            { juce::TabbedButtonBar::tabOutlineColourId, entry (15) },
            { juce::TabbedComponent::outlineColourId, entry (15) },
            { juce::ComboBox::outlineColourId, entry (11) },
            { juce::PopupMenu::highlightedBackgroundColourId, entry (17) },
            { juce::PopupMenu::highlightedTextColourId, entry (23) },
            { juce::TextButton::buttonColourId, entry (7) },
            { juce::TextButton::textColourOnId, entry (23) },
            { juce::MidiKeyboardComponent::whiteNoteColourId, entry (14) },
            { juce::MidiKeyboardComponent::keyDownOverlayColourId, entry (17).withAlpha (0.6f) },
            { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, entry (17).withAlpha (0.2f) },
        };

        // Compares ARGB values so the match is exact, alpha included. On failure the id is printed
        // in hex, the form in which JUCE declares colour ids.
        for (const auto& c : cases)
            EXPECT_EQ (look.findColour (c.id).getARGB(), c.expected.getARGB()) << "colour id 0x" << std::hex << c.id;

        // The code panel's parts find the look through the interface it implements, and fill
        // their tab content with its front-tab colour.
        const auto* windowLook = Code::WindowLook::find (look);
        ASSERT_NE (windowLook, nullptr);
        EXPECT_EQ (windowLook->getTabContentColour().getARGB(), entry (19).getARGB());
    }
    // A plain LookAndFeel_V3 does not implement the window-look interface, so find must give null
    // for it.
    EXPECT_EQ (Code::WindowLook::find (juce::LookAndFeel_V3()), nullptr) << "another look is not the window's";
}

TEST (LookAndFeelUI2, EveryFontOfTheLookIsThePinnedDejaVuSans)
{
    Ui::LookAndFeel_UI2 look;
    juce::TextButton button ("Play");
    juce::ComboBox box;
    box.setSize (100, 24);

    // Covers fonts from three different getters, plus the static pinnedFont with a bold style.
    for (const auto& font : { look.getTextButtonFont (button, 24), look.getComboBoxFont (box), look.getPopupMenuFont(),
                              Ui::LookAndFeel_UI2::pinnedFont (12.0f, juce::Font::bold) })
        EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");

    // Fonts that name no typeface take the pinned one too.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f))->getName(), "DejaVu Sans");
}

// Pins the exact values of entries 0, 17 and 24 in both palettes. It then requires the listed
// entries to be identical across the two palettes; entries not listed may differ.
TEST (LookAndFeelUI2, TheDarkPaletteChangesOnlyTheEntriesOfItsOwnColumn)
{
    const auto light = Ui::LookAndFeel_UI2::lightPalette();
    const auto dark = Ui::LookAndFeel_UI2::darkPalette();

    EXPECT_EQ (light[0].getARGB(), 0xff4b4c4fu);
    EXPECT_EQ (light[17].getARGB(), 0xfff5bf5cu);
    EXPECT_EQ (light[24].getARGB(), 0xffe6e6e6u);
    EXPECT_EQ (dark[0].getARGB(), 0xff1c1c1cu);
    EXPECT_EQ (dark[17].getARGB(), 0xfff8c774u);
    EXPECT_EQ (dark[24].getARGB(), 0xffc0c0c0u);

    // Indexes missing from this list are free to differ between the palettes.
    for (int shared : { 3, 5, 6, 16, 18, 20, 21, 22 })
        EXPECT_EQ (light[(size_t) shared], dark[(size_t) shared]) << "entry " << shared;
}

TEST (LookAndFeelUI2, AnAccentColourReachesEveryAccentIdWithItsAlphas)
{
    Ui::LookAndFeel_UI2 look;
    // The accent is given with alpha 0x80, but every id is expected to be derived from the opaque
    // 0xff336699. The look therefore drops the given alpha and applies its own per-id alphas: 0.5
    // for text highlights, 0.6 for a held key and 0.2 for a hovered key.
    look.setAccentColour (juce::Colour (0x80336699));

    const auto accent = juce::Colour (0xff336699);
    EXPECT_EQ (look.getPaletteColour (17), accent);
    EXPECT_EQ (look.findColour (juce::Slider::trackColourId), accent);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), accent);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), accent);
    EXPECT_EQ (look.findColour (juce::Slider::textBoxHighlightColourId), accent.withAlpha (0.5f));
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), accent.withAlpha (0.5f));
    EXPECT_EQ (look.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId), accent.withAlpha (0.6f));
    EXPECT_EQ (look.findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId), accent.withAlpha (0.2f));
}

// Picture tests run once per palette. paletteCase is declared before sheet, so it is initialised
// first and the sheet is built from the chosen palette.
class LookAndFeelUI2Pictures : public ::testing::TestWithParam<int>
{
protected:
    PaletteCase paletteCase = bothPalettes()[(size_t) GetParam()];
    ContactSheet sheet { paletteCase.palette };
    juce::Colour entry (int i) const { return paletteCase.palette[(size_t) i]; }
};

TEST_P (LookAndFeelUI2Pictures, ButtonsAreFilledWithTheirButtonOnAndDisabledColours)
{
    const auto image = sheet.snapshot();

    // Button areas are inset one pixel; the shape's gradient runs over that area.
    const auto buttonGradient = [] (juce::Colour base, bool down, float y) {
        // A pressed button shades from 12% darker down to the base colour. A released one shades
        // from 20% brighter down to 7% darker. Both span rows 1 to 23, because button areas are
        // inset one pixel from a 24-pixel height.
        return down ? gradientAt (base.darker (0.12f), base, 1.0f, 23.0f, y)
                    : gradientAt (base.brighter (0.2f), base.darker (0.07f), 1.0f, 23.0f, y);
    };

    // Probing row 12 at 4 pixels in stays clear of the rounded corners. A tolerance of 4 absorbs
    // rounding in the gradient.
    EXPECT_TRUE (pixelNear (image, inside (sheet.offButton, 4, 12), buttonGradient (entry (7), false, 12.5f), 4));
    EXPECT_TRUE (pixelNear (image, inside (sheet.onButton, 4, 12), buttonGradient (entry (17), true, 12.5f), 4));
    // A disabled button is drawn from entry 1 instead of entry 7.
    EXPECT_TRUE (pixelNear (image, inside (sheet.disabledButton, 4, 12), buttonGradient (entry (1), false, 12.5f), 4));
    // A disabled button that is observed keeps the look of an enabled one.
    EXPECT_TRUE (pixelNear (image, inside (sheet.observedButton, 4, 12), buttonGradient (entry (7), false, 12.5f), 4));
}

TEST_P (LookAndFeelUI2Pictures, TextFieldsComboBoxesAndLabelsUseTheFieldColoursAndTheTextColour)
{
    const auto image = sheet.snapshot();

    // An empty text editor: a field in the look's text-field colour (entry 10).
    const auto field = entry (10);
    // The text editor's field runs from 6% darker to 12% brighter between 0.5 and 23.5, so its
    // shading is the reverse of a button's.
    EXPECT_TRUE (pixelNear (image, inside (sheet.emptyEditor, 50, 12),
                            gradientAt (field.darker (0.06f), field.brighter (0.12f), 0.5f, 23.5f, 12.5f), 4));

    // A plain combo box: its background from 40 % brighter to 5 % darker.
    EXPECT_TRUE (pixelNear (image, inside (sheet.fieldBox, 5, 12),
                            gradientAt (field.brighter (0.4f), field.darker (0.05f), 0.5f, 22.5f, 12.5f), 4));

    // A label on the sheet is written in entry 4: near black in the light palette, white in the dark one.
    const auto ink = inkIn (image, sheet.label.getBounds(), juce::Colour (0xff808080));
    EXPECT_LE (distance (ink, entry (4)), 40) << describe (ink);
}

TEST_P (LookAndFeelUI2Pictures, SlidersAndMetersFillTheirValueInTheTrackColour)
{
    const auto image = sheet.snapshot();
    // Entry 17 is the track colour that the id test maps to Slider::trackColourId.
    const auto accent = entry (17);

    // The track's filled part left of the thumb, on the track's centre line.
    EXPECT_TRUE (pixelNear (image, inside (sheet.horizontalSlider, 20, 10), accent, 2));
    // Disabled: the same track at half alpha over the sheet's grey.
    EXPECT_TRUE (pixelNear (image, inside (sheet.disabledSlider, 20, 10),
                            accent.interpolatedWith (juce::Colour (0xff808080), 0.5f), 3));
    // A vertical slider fills from its bottom.
    EXPECT_TRUE (pixelNear (image, inside (sheet.verticalSlider, 10, 90), accent, 2));

    // Meters: the value's share from the left or the bottom in the track colour.
    EXPECT_TRUE (pixelNear (image, inside (sheet.horizontalMeter, 30, 6), accent, 2));
    // The vertical meter is expected in the track colour low down at row 80. Higher up, at row 20,
    // it shows its background: a gradient from entry 6 darkened 20% at row 1 to entry 6 at row 99.
    EXPECT_TRUE (pixelNear (image, inside (sheet.verticalMeter, 6, 80), accent, 2));
    const auto meterBackground = entry (6);
    EXPECT_TRUE (pixelNear (image, inside (sheet.verticalMeter, 6, 20),
                            gradientAt (meterBackground.darker (0.2f), meterBackground, 1.0f, 99.0f, 20.5f), 4));
}

TEST_P (LookAndFeelUI2Pictures, ABigKnobShowsItsValueAsAnArcInTheTrackColour)
{
    const auto image = sheet.snapshot();

    // The knob fills the slider's width above its text box; the value (half the range) is
    // straight up, so the arc passes through the left of the top.
    const auto knob = sheet.bigKnob.getLookAndFeel().getSliderLayout (sheet.bigKnob).sliderBounds.toFloat();
    const auto centre = knob.getCentre() + sheet.bigKnob.getPosition().toFloat();
    // Stays one pixel inside the bounds, and the arc is sampled a further two pixels inwards.
    const float radius = juce::jmin (knob.getWidth(), knob.getHeight()) * 0.5f - 1.0f;
    const float arcRadius = radius - 2.0f;
    const auto params = sheet.bigKnob.getRotaryParameters();
    // A quarter of the rotary sweep lies between the start angle and the value, which sits at half
    // of it. The sampled point is therefore on the filled part of the arc.
    const float angle = params.startAngleRadians + 0.25f * (params.endAngleRadians - params.startAngleRadians);
    const auto point = centre.getPointOnCircumference (arcRadius, angle);
    // Flooring picks the pixel that contains the computed point.
    const juce::Point<int> onArc ((int) std::floor (point.x), (int) std::floor (point.y));

    const auto pixel = image.getPixelAt (onArc.x, onArc.y);
    // Requires only that the pixel is closer to the track colour than to entry 7 darkened 35%. An
    // exact match would be fragile on an anti-aliased arc.
    EXPECT_LT (distance (pixel, entry (17)), distance (pixel, entry (7).darker (0.35f))) << describe (pixel);
}

TEST_P (LookAndFeelUI2Pictures, TabsMenusAndPanelsUseTheLooksOwnColours)
{
    const auto image = sheet.snapshot();
    auto& bar = sheet.tabs.getTabbedButtonBar();

    // The front tab in the front-tab colour (entry 19), below its text.
    auto* front = bar.getTabButton (0);
    // The tab button's bounds are relative to the bar, and the bar is relative to the tabbed
    // component. Adding all three positions gives sheet coordinates. The offset (6, 20) lands
    // below the tab's text.
    const auto frontPoint = front->getBounds().getTopLeft() + sheet.tabs.getPosition() + bar.getPosition()
        + juce::Point<int> (6, 20);
    EXPECT_TRUE (pixelNear (image, frontPoint, entry (19), 2));

    // "Errors" keeps its own tab colour, and is labelled in black.
    auto* errors = bar.getTabButton (2);
    const auto errorsTopLeft = errors->getBounds().getTopLeft() + sheet.tabs.getPosition() + bar.getPosition();
    // The Errors tab's colour is a fixed value, not a palette entry, so it is the same in both
    // palettes.
    const auto errorsColour = juce::Colour (0xfff2b8b8);
    EXPECT_TRUE (pixelNear (image, errorsTopLeft + juce::Point<int> (5, 12),
                            gradientAt (errorsColour.brighter (0.2f), errorsColour.darker (0.07f), 0.0f, 24.0f, 12.5f),
                            5));
    // The text area is relative to the button, so it is shifted by the button's sheet position
    // before scanning for ink.
    const auto errorsInk = inkIn (image, errors->getTextArea() + errorsTopLeft, errorsColour);
    EXPECT_LE (distance (errorsInk, juce::Colours::black), 40) << describe (errorsInk);

    // The menu: background entry 10, the highlighted item entry 17.
    EXPECT_TRUE (pixelNear (image, ContactSheet::menuArea.getBottomLeft() + juce::Point<int> (4, -4), entry (10), 2));
    EXPECT_TRUE (
        pixelNear (image, ContactSheet::menuHighlightedItem.getTopLeft() + juce::Point<int> (5, 11), entry (17), 2));

    // The titled panel's strip in the panel colour (entry 0); the gradient panel from entry 21 to 22.
    EXPECT_TRUE (pixelNear (image, ContactSheet::titledPanelArea.getTopLeft() + juce::Point<int> (6, 8), entry (0), 2));
    const auto gradient = ContactSheet::gradientPanelArea;
    // Row 30 of the gradient panel, sampled at its centre 30.5. The panel spans from 0 to its full
    // height.
    EXPECT_TRUE (pixelNear (image, gradient.getTopLeft() + juce::Point<int> (10, 30),
                            gradientAt (entry (21), entry (22), 0.0f, (float) gradient.getHeight(), 30.5f), 3));
}

// Names the instances "light" and "dark" instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P (BothPalettes, LookAndFeelUI2Pictures, ::testing::Values (0, 1),
                          [] (const ::testing::TestParamInfo<int>& info) {
    return info.param == 0 ? "light" : "dark";
});

TEST (LookAndFeelUI2, PropertiesSelectTheStylesOfComboBoxesButtonsAndSliders)
{
    ContactSheet sheet (Ui::LookAndFeel_UI2::lightPalette());
    const auto light = Ui::LookAndFeel_UI2::lightPalette();

    // A combo box marked as transport is a button in the button colour; without the mark
    // the same box is a field.
    const auto transportPoint = inside (sheet.transportBox, 5, 12);
    // The transport box's button gradient runs from row 0 to row 23, unlike the one-pixel inset of
    // the sheet's text buttons.
    const auto buttonColour = gradientAt (light[7].brighter (0.2f), light[7].darker (0.07f), 0.0f, 23.0f, 12.5f);
    EXPECT_TRUE (pixelNear (sheet.snapshot(), transportPoint, buttonColour, 4));
    // The property is removed and the box repainted before the next snapshot. The same point must
    // then no longer look like a button.
    sheet.transportBox.getProperties().remove (Ui::LookAndFeel_UI2::transportProperty);
    sheet.transportBox.repaint();
    EXPECT_FALSE (pixelNear (sheet.snapshot(), transportPoint, buttonColour, 4));

    // Joined on the right: its top-right corner is square (outline), not rounded (sheet grey).
    const auto image = sheet.snapshot();
    const auto joinedCorner = sheet.joinedBox.getBounds().getTopRight() + juce::Point<int> (-1, 0);
    const auto roundedCorner = sheet.fieldBox.getBounds().getTopRight() + juce::Point<int> (-1, 0);
    // More than 20 away from the sheet grey means something was drawn in the very corner, which a
    // rounded corner would leave showing the grey.
    EXPECT_GT (distance (image.getPixelAt (joinedCorner.x, joinedCorner.y), juce::Colour (0xff808080)), 20);
    EXPECT_TRUE (pixelNear (image, roundedCorner, juce::Colour (0xff808080), 8));

    // A meter mark turns a linear slider into a meter and back.
    const auto meterPoint = inside (sheet.horizontalMeter, 30, 1);
    EXPECT_TRUE (pixelNear (image, meterPoint, light[17], 2));
    sheet.horizontalMeter.getProperties().remove (Ui::LookAndFeel_UI2::meterProperty);
    sheet.horizontalMeter.repaint();
    EXPECT_FALSE (pixelNear (sheet.snapshot(), meterPoint, light[17], 2));
}

TEST (LookAndFeelUI2, ADisabledObservedButtonKeepsFullAlphaText)
{
    ContactSheet sheet (Ui::LookAndFeel_UI2::lightPalette());
    // Both buttons then carry the same text, so only their enabled state and observation make the
    // ink differ.
    sheet.disabledButton.setButtonText ("Observed");
    const auto image = sheet.snapshot();

    // Insets 6 pixels from the button's bounds in sheet coordinates, keeping the outline and
    // shading edges out of the ink scan.
    const auto textArea = [] (const juce::Component& c) { return c.getBounds().reduced (6, 6); };
    // The background for each scan is sampled from the button's own fill, 3 pixels in at row 12,
    // so the shading is not mistaken for ink.
    const auto observedInk = inkIn (
        image, textArea (sheet.observedButton),
        image.getPixelAt (sheet.observedButton.getX() + 3, sheet.observedButton.getY() + 12));
    const auto disabledInk = inkIn (
        image, textArea (sheet.disabledButton),
        image.getPixelAt (sheet.disabledButton.getX() + 3, sheet.disabledButton.getY() + 12));

    // Entry 4 is near black: at full alpha it stays so; at half alpha over the grey it does not.
    EXPECT_LE (observedInk.getBrightness(), 0.15f) << describe (observedInk);
    EXPECT_GE (disabledInk.getBrightness(), 0.25f) << describe (disabledInk);
}

TEST (LookAndFeelUI2, AToolButtonWritesItsTextLargerThanAPlainButton)
{
    Ui::LookAndFeel_UI2 look;
    juce::TextButton plain ("Hg"), tool ("Hg");
    tool.getProperties().set (Ui::LookAndFeel_UI2::toolButtonProperty, true);

    const auto inkHeight = [&look] (juce::TextButton& button) {
        // Applies the look only for this snapshot and restores the default afterwards, so each
        // call starts from the same state.
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 60, 30);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        button.setLookAndFeel (nullptr);

        const auto background = image.getPixelAt (3, 15);
        // With no ink found, top stays 30 and bottom stays -1, giving a height of -30.
        int top = 30, bottom = -1;
        // Scans rows 3 to 26 and columns 8 to 51. A pixel counts as ink only if it is more than
        // 100 away from the background, which leaves out faint anti-aliasing.
        for (int y = 3; y < 27; ++y) // inside the outline
            for (int x = 8; x < 52; ++x)
                if (distance (image.getPixelAt (x, y), background) > 100)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        return bottom - top + 1;
    };

    EXPECT_GT (inkHeight (tool), inkHeight (plain));
}

TEST (LookAndFeelUI2, ASliderShowsItsValueWithDecimalsChosenByItsRange)
{
    Ui::LookAndFeel_UI2 look;

    const struct
    {
        // The decimals follow the range's size: a range of 1 shows three, 10 shows two, 100 shows
        // one and 1000 shows none. Tiny negatives such as -0.0001 and -0.04 round to zero and show
        // no minus sign.
        double minimum, maximum, value;
        const char* shown;
    } cases[] = {
        { 0.0, 1.0, 0.5, "0.500" },   { 0.0, 1000.0, 500.0, "500" },   { 0.0, 10.0, 2.5, "2.50" },
        { 0.0, 100.0, 25.0, "25.0" }, { -1.0, 0.0, -0.0001, "0.000" }, { -50.0, 50.0, -0.04, "0.0" },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, 200, 24);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);

        auto* box = textBoxOf (slider);
        ASSERT_NE (box, nullptr);
        // Reads the shown text through the look's static getDisplayedText, so the test sees the
        // formatted text rather than the label's raw value.
        EXPECT_EQ (Ui::LookAndFeel_UI2::getDisplayedText (*box), c.shown) << c.minimum << ".." << c.maximum;
        slider.setLookAndFeel (nullptr);
    }

    // A label that belongs to no slider shows its text unchanged.
    juce::Label standalone ({}, "0.5");
    EXPECT_EQ (Ui::LookAndFeel_UI2::getDisplayedText (standalone), "0.5");
}

// A host that set a locale with a decimal comma still sees "0.500".
TEST (LookAndFeelUI2, ASliderValueKeepsItsDecimalPointUnderAHostsDecimalCommaLocale)
{
    TestSupport::DecimalCommaLocale locale;
    // Without the comma locale in effect the test would prove nothing, so it stops and reports why
    // the locale could not be set.
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();

    Ui::LookAndFeel_UI2 look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, 200, 24);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    auto* box = textBoxOf (slider);
    // The text is read before the look is detached. A missing box yields an empty string, which
    // then fails the comparison below instead of crashing.
    const auto shown = box != nullptr ? Ui::LookAndFeel_UI2::getDisplayedText (*box) : juce::String();
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (shown.toStdString(), "0.500");
}

TEST (LookAndFeelUI2, EditingASliderValueShowsAllSeventeenDigitsSelected)
{
    Ui::LookAndFeel_UI2 look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, 200, 24);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.1, juce::dontSendNotification);
    slider.setTextBoxIsEditable (true);

    auto* box = textBoxOf (slider);
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // Editing shows the double's 17 significant digits; 0.1 has no exact binary form, so those
    // digits read 0.10000000000000001.
    EXPECT_EQ (editor->getText(), "0.10000000000000001");
    // The whole text is selected, from 0 to the character count.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, editor->getTotalNumChars()));
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), look.getPaletteColour (17).withAlpha (0.5f));

    // Closes the editor without applying the text, so the slider keeps its value.
    box->hideEditor (true);
    slider.setLookAndFeel (nullptr);
}

TEST (LookAndFeelUI2, AContactSheetOfEveryControlInBothPalettesIsWrittenForReview)
{
    ContactSheet light (Ui::LookAndFeel_UI2::lightPalette());
    ContactSheet dark (Ui::LookAndFeel_UI2::darkPalette());

    // The image is twice the sheet's width: light on the left, dark on the right, with a cleared
    // background.
    juce::Image sheet (juce::Image::RGB, ContactSheet::width * 2, ContactSheet::height, true);
    {
        // The Graphics is scoped so that drawing is finished before the image is saved.
        juce::Graphics g (sheet);
        g.drawImageAt (light.snapshot(), 0, 0);
        g.drawImageAt (dark.snapshot(), ContactSheet::width, 0);
    }

    const auto file = TestSupport::keepScreenshot (sheet, "editor", "look-and-feel-contact-sheet");
    ASSERT_TRUE (file.existsAsFile());

    // The file is loaded back to show it was written as a readable image of the full size.
    const auto readBack = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (readBack.getWidth(), ContactSheet::width * 2);
    EXPECT_EQ (readBack.getHeight(), ContactSheet::height);
}

TEST (LookAndFeelUI2, AButtonUnderTheMouseBrightensAndDrawsPressedWhileTheButtonIsDown)
{
    ContactSheet sheet (Ui::LookAndFeel_UI2::lightPalette());
    // Putting the sheet on the desktop gives it a peer, so mouse events can be fed in as the
    // display would deliver them.
    sheet.addToDesktop (0);
    sheet.setVisible (true);
    auto* peer = sheet.getPeer();
    ASSERT_NE (peer, nullptr);

    // Mouse events enter through the window's peer, as the display's events do.
    const auto send = [peer] (juce::Point<int> at, juce::ModifierKeys mods) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };

    const auto base = Ui::LookAndFeel_UI2::lightPalette()[7];
    const auto probe = inside (sheet.offButton, 4, 12);
    // Hovering brightens the base colour by 8% before the usual button shading. Pressing darkens
    // that brightened base by 12% at the top.
    const auto over = gradientAt (base.brighter (0.08f).brighter (0.2f), base.brighter (0.08f).darker (0.07f), 1.0f,
                                  23.0f, 12.5f);
    const auto pressed = gradientAt (base.brighter (0.08f).darker (0.12f), base.brighter (0.08f), 1.0f, 23.0f, 12.5f);

    send (sheet.offButton.getBounds().getCentre(), juce::ModifierKeys());
    EXPECT_TRUE (sheet.offButton.isOver());
    EXPECT_TRUE (pixelNear (sheet.snapshot(), probe, over, 4));

    send (sheet.offButton.getBounds().getCentre(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (sheet.offButton.isDown());
    EXPECT_TRUE (pixelNear (sheet.snapshot(), probe, pressed, 4));

    // Releases the button at the same spot, then moves to (5, 400), a point that leaves the
    // button, so the normal shading must return.
    send (sheet.offButton.getBounds().getCentre(), juce::ModifierKeys());
    send ({ 5, 400 }, juce::ModifierKeys());
    EXPECT_FALSE (sheet.offButton.isOver());
    EXPECT_TRUE (pixelNear (sheet.snapshot(), probe,
                            gradientAt (base.brighter (0.2f), base.darker (0.07f), 1.0f, 23.0f, 12.5f), 4));

    // Removing the sheet from the desktop drops the peer before the sheet is destroyed.
    sheet.removeFromDesktop();
}
