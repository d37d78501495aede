/*
 * Styles the editor's JUCE widgets from a palette of colours held by index. setPalette stores a
 * palette, and applyPalette maps its entries onto the stock and custom colour ids, ending with
 * setAccentColour, which writes entry 17 back and sets the colour ids drawn from it. Drawing goes
 * through two shared helpers: drawButtonShape for raised rounded shapes, reused by buttons, combo
 * boxes and back tabs, and drawField for sunken fields, reused by text editors and labels.
 * Component properties choose between variants. Text uses one pinned typeface, and slider labels
 * show their value rounded by the slider's range and written with a decimal point whatever the
 * locale.
 */
#include "editor/LookAndFeel_UI2.h"

#include "workspace/tabs/TabButtonWidth.h"
#include "workspace/look/WindowLook.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Ui
{
namespace
{
// Radius of every rounded shape here; also the inset on each side of the one-pixel highlight
// lines, so they stay inside the rounded corners.
constexpr float cornerSize = 2.5f;

// Used to draw the text of disabled widgets at half their alpha.
juce::Colour multipliedAlpha (juce::Colour colour, float factor) { return colour.withMultipliedAlpha (factor); }

// Variants are switched on by named properties set on the component; a property never set reads as
// false.
bool hasProperty (const juce::Component& component, const juce::Identifier& name)
{
    return (bool) component.getProperties().getWithDefault (name, false);
}
} // namespace

// Names tested through hasProperty. The tool button and transport properties draw a combo box as a
// raised button shape, connected-right joins it flush to its right neighbour, and observed draws a
// disabled button as if it were enabled.
const juce::Identifier LookAndFeel_UI2::toolButtonProperty { "ui2BelmorButton" };
const juce::Identifier LookAndFeel_UI2::transportProperty { "ui2Transport" };
const juce::Identifier LookAndFeel_UI2::connectedRightProperty { "ui2ConnectedRight" };
const juce::Identifier LookAndFeel_UI2::meterProperty { "ui2Meter" };
const juce::Identifier LookAndFeel_UI2::observedProperty { "vemraObservedButton" };
// Set as the default sans-serif face in the constructor and named directly by pinnedFont, so every
// font this class returns uses this face.
const char* const LookAndFeel_UI2::pinnedTypefaceName = "DejaVu Sans";

LookAndFeel_UI2::LookAndFeel_UI2() : LookAndFeel_UI2 (lightPalette()) {}

// The typeface comes first; setPalette then sets every colour id from the palette, so the look is
// complete before any drawing.
LookAndFeel_UI2::LookAndFeel_UI2 (const Palette& initialPalette)
{
    setDefaultSansSerifTypefaceName (pinnedTypefaceName);
    setPalette (initialPalette);
}

LookAndFeel_UI2::~LookAndFeel_UI2() = default;

juce::Font LookAndFeel_UI2::pinnedFont (float height, int styleFlags)
{
    return juce::Font (pinnedTypefaceName, height, styleFlags);
}

// The stock sizes, in the pinned typeface.
juce::Font LookAndFeel_UI2::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Takes 60% of the button's height, capped at 15: a 20-pixel button gets 12, a 30-pixel one
    // gets 15. drawButtonText shrinks this by 2 more for buttons without the tool button property.
    return pinnedFont (juce::jmin (15.0f, (float) buttonHeight * 0.6f));
}

juce::Font LookAndFeel_UI2::getComboBoxFont (juce::ComboBox& box)
{
    // Takes 85% of the box's height, capped at 15: a 16-pixel box gets 13.6, a 20-pixel box gets
    // 15. positionComboBoxText applies it to the box's label.
    return pinnedFont (juce::jmin (15.0f, (float) box.getHeight() * 0.85f));
}

juce::Font LookAndFeel_UI2::getPopupMenuFont() { return pinnedFont (17.0f); }

LookAndFeel_UI2::Palette LookAndFeel_UI2::lightPalette()
{
    // Entry i of the palette is taken from the table's i-th value, in order. darkPalette starts
    // from the result of this function.
    static const juce::uint32 light[paletteSize] = {
        0xff4b4c4f, 0xffa8a8a8, 0xff4e4f51, 0xffeeeeec, 0xff090a0b, 0xff3e4146, 0xff323439, 0xffd3d4d6, 0xffd3d4d6,
        0xffd9dadc, 0xffd9dadc, 0xff606165, 0xff484a4d, 0xff25272a, 0xfff2f3f3, 0xff202324, 0xff85898a, 0xfff5bf5c,
        0xff17191d, 0xfff5f5f5, 0xff80b8d0, 0xff929497, 0xff77797c, 0xff090a0b, 0xffe6e6e6,
    };

    Palette result;
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = juce::Colour (light[i]);
    return result;
}

LookAndFeel_UI2::Palette LookAndFeel_UI2::darkPalette()
{
    // Only these indices differ from the light palette. Entries 3, 5, 6, 16, 18, 20, 21 and 22 are
    // shared by both palettes.
    static const std::pair<int, juce::uint32> changes[] = {
        { 0, 0xff1c1c1c },  { 1, 0xff3a3a3a },  { 2, 0xff686765 },  { 4, 0xffffffff },  { 7, 0xff484848 },
        { 8, 0xff151515 },  { 9, 0xffaaa9a7 },  { 10, 0xffaaa9a7 }, { 11, 0xff606060 }, { 12, 0xff303030 },
        { 13, 0xff000000 }, { 14, 0xff3a3a3a }, { 15, 0xff3a3a3a }, { 17, 0xfff8c774 }, { 19, 0xff3a3a3a },
        { 23, 0xff000000 }, { 24, 0xffc0c0c0 },
    };

    auto result = lightPalette();
    for (const auto& [index, argb] : changes)
        result[(size_t) index] = juce::Colour (argb);
    return result;
}

void LookAndFeel_UI2::setPalette (const Palette& newPalette)
{
    // Replaces the whole palette, then sets every colour id again, including those from the accent
    // entry.
    palette = newPalette;
    applyPalette();
}

void LookAndFeel_UI2::applyPalette()
{
    // Reads the palette when called, so each id gets the entry just stored by setPalette.
    const auto entry = [this] (int index) { return palette[(size_t) index]; };
    const auto transparent = juce::Colours::transparentBlack;

    // Label and text editor backgrounds are transparent, so fillTextEditorBackground looks up its
    // field colour elsewhere, and drawLabel draws no field except for big rotary sliders.
    setColour (juce::Label::backgroundColourId, transparent);
    setColour (juce::Label::textColourId, entry (4));
    setColour (juce::TextEditor::textColourId, entry (4));

    setColour (juce::Slider::textBoxTextColourId, entry (4));
    setColour (juce::Slider::thumbColourId, entry (9));
    setColour (juce::Slider::rotarySliderFillColourId, entry (7));
    setColour (juce::Slider::rotarySliderOutlineColourId, entry (5));
    setColour (juce::Slider::backgroundColourId, entry (6));
    setColour (juce::Slider::textBoxBackgroundColourId, entry (10));
    setColour (juce::Slider::textBoxOutlineColourId, transparent);

    setColour (juce::TextEditor::backgroundColourId, transparent);
    setColour (juce::TextEditor::highlightedTextColourId, entry (23));
    setColour (juce::TextEditor::outlineColourId, entry (11));
    setColour (juce::TextEditor::focusedOutlineColourId, entry (17));

    // Custom ids read by this class itself: the text field colour by fillTextEditorBackground, the
    // tab colours by drawTabButton.
    setColour (textFieldColourId, entry (10));
    setColour (frontTabColourId, entry (19));
    setColour (backTabColourId, entry (8));
    setColour (panelColourId, entry (0));

    setColour (juce::TabbedButtonBar::frontTextColourId, entry (4));
    setColour (juce::TabbedButtonBar::tabTextColourId, entry (4));
    setColour (juce::TabbedButtonBar::tabOutlineColourId, entry (15));
    setColour (juce::TabbedComponent::outlineColourId, entry (15));

    setColour (juce::ComboBox::backgroundColourId, entry (10));
    setColour (juce::ComboBox::outlineColourId, entry (11));
    setColour (juce::ComboBox::textColourId, entry (4));
    setColour (juce::ComboBox::arrowColourId, entry (4));

    setColour (juce::PopupMenu::backgroundColourId, entry (10));
    setColour (juce::PopupMenu::textColourId, entry (4));
    setColour (juce::PopupMenu::highlightedTextColourId, entry (23));

    setColour (juce::TextButton::textColourOffId, entry (4));
    setColour (juce::TextButton::textColourOnId, entry (23));
    setColour (juce::TextButton::buttonColourId, entry (7));

    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, entry (14));
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, entry (23));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, entry (12));
    setColour (juce::MidiKeyboardComponent::textLabelColourId, entry (23));

    // Last, so that the accent's derived colours are also set. It also writes entry 17 back as an
    // opaque colour.
    setAccentColour (entry (17));
}

void LookAndFeel_UI2::setAccentColour (juce::Colour colour)
{
    // Alpha is forced to 1 first, so a translucent input still gives an opaque accent, and the
    // 0.5, 0.6 and 0.2 variants are all derived from that opaque colour. Writing palette[17] lets
    // a later applyPalette keep this accent.
    const auto accent = colour.withAlpha (1.0f);
    palette[17] = accent;

    setColour (juce::Slider::trackColourId, accent);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::Slider::textBoxHighlightColourId, accent.withAlpha (0.5f));
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.5f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, accent.withAlpha (0.6f));
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, accent.withAlpha (0.2f));
}

void LookAndFeel_UI2::setButtonOnColour (juce::Button& button, juce::Colour colour)
{
    // Set on the button itself, which findColour checks before the look-and-feel, so only this
    // button's on colour differs from the accent.
    button.setColour (juce::TextButton::buttonOnColourId, colour);
}

//==============================================================================
void LookAndFeel_UI2::drawButtonShape (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                       bool enabled, bool mouseOver, bool down, ConnectedEdges connected, bool shadow)
{
    // Snapping to whole pixels and then insetting by 0.5 puts the one-pixel stroke on pixel
    // centres. For example, x 3.4 becomes 3, and the outline runs at 3.5.
    area = area.toNearestInt().toFloat();

    if (area.isEmpty())
        return;

    // A disabled shape always takes palette entry 1, whatever colour was passed in; hovering
    // brightens the colour by 0.08.
    const auto base = enabled ? (mouseOver ? colour.brighter (0.08f) : colour) : palette[1];
    const auto outlineArea = area.reduced (0.5f);

    juce::Path shape;
    // A corner is rounded only when neither of its two sides is connected. With connected.right
    // alone, the top-right and bottom-right corners come out square.
    shape.addRoundedRectangle (outlineArea.getX(), outlineArea.getY(), outlineArea.getWidth(), outlineArea.getHeight(),
                               cornerSize, cornerSize, ! (connected.left || connected.top),
                               ! (connected.right || connected.top), ! (connected.left || connected.bottom),
                               ! (connected.right || connected.bottom));

    // The same shape shifted one pixel down is filled first; the body then covers all of it except
    // its bottom row.
    if (shadow)
    {
        g.setColour (palette[15].withAlpha (0.18f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.0f));
    }

    // When pressed, the gradient runs from darker to the base colour so the shape looks sunk; when
    // raised, it runs from brighter to slightly darker.
    const auto top = down ? base.darker (0.12f) : base.brighter (0.2f);
    const auto bottom = down ? base : base.darker (0.07f);
    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillPath (shape);

    g.setColour (enabled ? palette[12] : palette[12].withMultipliedAlpha (0.5f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    // A faint line one pixel under the top edge. It is skipped for a connected top, and for widths
    // of 5 or less, where the width left after the two corner insets would be 0 or less.
    if (! connected.top && area.getWidth() > 5.0f)
    {
        g.setColour (palette[14].withAlpha (0.08f));
        g.fillRect (juce::Rectangle<float> (area.getX() + cornerSize, area.getY() + 1.0f,
                                            area.getWidth() - 2.0f * cornerSize, 1.0f));
    }
}

void LookAndFeel_UI2::drawField (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    // The gradient is the reverse of a raised button's, darker at the top, so the field looks
    // sunk. Its half-pixel outline runs from palette entry 15 at the top to entry 14 at the
    // bottom.
    g.setGradientFill (
        juce::ColourGradient::vertical (colour.darker (0.06f), area.getY(), colour.brighter (0.12f), area.getBottom()));
    g.fillRoundedRectangle (area, cornerSize);

    g.setGradientFill (juce::ColourGradient::vertical (palette[15].withAlpha (0.2f), area.getY(),
                                                       palette[14].withAlpha (0.25f), area.getBottom()));
    g.drawRoundedRectangle (area, cornerSize, 0.5f);
}

//==============================================================================
void LookAndFeel_UI2::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool isMouseOverButton,
                                            bool isButtonDown)
{
    const ConnectedEdges connected { button.isConnectedOnLeft(), button.isConnectedOnRight(), button.isConnectedOnTop(),
                                     button.isConnectedOnBottom() };

    // A connected side runs to the component's edge so neighbours meet without a gap.
    auto area = button.getLocalBounds().toFloat();
    area = area.withTrimmedLeft (connected.left ? 0.0f : 1.0f)
               .withTrimmedRight (connected.right ? 0.0f : 1.0f)
               .withTrimmedTop (connected.top ? 0.0f : 1.0f)
               .withTrimmedBottom (connected.bottom ? 0.0f : 1.0f);

    // A button with the observed property is drawn as enabled even while disabled; drawButtonText
    // keeps its text at full alpha as well.
    const bool enabled = button.isEnabled() || hasProperty (button, observedProperty);
    // A toggled-on button is drawn in the pressed state.
    const bool down = isButtonDown || button.getToggleState();
    drawButtonShape (g, area, backgroundColour, enabled, isMouseOverButton, down, connected, false);
}

void LookAndFeel_UI2::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Buttons narrower than 9 pixels get no text.
    if (button.getWidth() < 9)
        return;

    auto font = getTextButtonFont (button, button.getHeight());
    // Buttons without the tool button property get text 2 smaller, never below 1: a 20-pixel
    // button goes from 12 to 10.
    if (! hasProperty (button, toolButtonProperty))
        font.setHeight (juce::jmax (1.0f, font.getHeight() - 2.0f));

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled() && ! hasProperty (button, observedProperty))
        colour = multipliedAlpha (colour, 0.5f);

    const int sideInset = 4;
    // The top inset is 30% of the height, capped at 4: a 10-pixel button gets 3, and any button
    // from 12 pixels up gets 4.
    const int topInset = juce::jmin (4, juce::roundToInt ((float) button.getHeight() * 0.3f));

    g.setFont (font);
    g.setColour (colour);
    // The text is fitted into up to two lines.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (sideInset, topInset),
                      juce::Justification::centred, 2);
}

//==============================================================================
void LookAndFeel_UI2::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto background = editor.findColour (juce::TextEditor::backgroundColourId);

    // Only a fully opaque background fills the whole editor.
    if (background.isOpaque())
        g.fillAll (background);

    auto fieldColour = background;

    // A transparent background takes its field colour from the slider that holds the editor's
    // label, when there is one, and otherwise from textFieldColourId. A partly transparent
    // background is neither filled nor replaced; it becomes the field colour as it is.
    if (background.isTransparent())
    {
        auto* label = editor.getParentComponent();
        auto* slider = label != nullptr ? dynamic_cast<juce::Slider*> (label->getParentComponent()) : nullptr;
        fieldColour = slider != nullptr ? slider->findColour (juce::Slider::textBoxBackgroundColourId)
                                        : findColour (textFieldColourId);
    }

    // The half-pixel inset keeps the field's 0.5-wide outline inside the component.
    drawField (g, { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, fieldColour);
}

// The outline is already drawn by drawField, so nothing is drawn here.
void LookAndFeel_UI2::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void LookAndFeel_UI2::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                    int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // Passing true counts the mouse over the box's children too, such as its label.
    const bool mouseOver = box.isMouseOver (true);
    const bool enabled = box.isEnabled();

    if (hasProperty (box, transportProperty) || hasProperty (box, toolButtonProperty))
    {
        const bool connectedRight = hasProperty (box, connectedRightProperty);
        // A colour set on the box itself wins; otherwise the box takes the text button colour, so
        // it matches the buttons beside it.
        const auto colour = box.isColourSpecified (juce::ComboBox::backgroundColourId)
            ? box.findColour (juce::ComboBox::backgroundColourId)
            : findColour (juce::TextButton::buttonColourId);

        // The shadow falls one pixel below, so the shape leaves the bottom row free.
        auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height - 1.0f)
                        .withTrimmedLeft (1.0f)
                        .withTrimmedRight (connectedRight ? 0.0f : 1.0f);
        // Only the right side can be connected; the left side is always trimmed by one pixel.
        ConnectedEdges connected;
        connected.right = connectedRight;
        drawButtonShape (g, area, colour, enabled, mouseOver, isButtonDown, connected, true);
    }
    else
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height - 1.0f).reduced (0.5f);
        auto base = box.findColour (juce::ComboBox::backgroundColourId);
        if (mouseOver)
            base = base.brighter (0.08f);
        // A disabled box takes palette entry 1, which replaces any brightening from the hover.
        if (! enabled)
            base = palette[1];

        g.setColour (palette[15].withAlpha (0.18f));
        g.fillRoundedRectangle (area.translated (0.0f, 1.0f), cornerSize);

        // Brightens the top by 0.4, more than a button's 0.2.
        const auto top = isButtonDown ? base.darker (0.12f) : base.brighter (0.4f);
        const auto bottom = isButtonDown ? base : base.darker (0.05f);
        g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
        g.fillRoundedRectangle (area, cornerSize);

        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (area, cornerSize, 1.0f);

        // The top highlight is dimmed while the box is pressed.
        g.setColour (palette[14].withAlpha (isButtonDown ? 0.08f : 0.2f));
        g.fillRect (juce::Rectangle<float> (area.getX() + cornerSize, area.getY() + 1.0f,
                                            area.getWidth() - 2.0f * cornerSize, 1.0f));
    }

    // The arrow: a small downward triangle in the middle of the box's button area.
    const auto arrowArea = juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat();
    // The triangle's size is 30% of the button area's shorter side. For a 20 by 20 area the size
    // is 6: the triangle is 6 wide, from 1.5 above the centre to 2.1 below it.
    const float size = juce::jmin (arrowArea.getWidth(), arrowArea.getHeight()) * 0.3f;
    const auto centre = arrowArea.getCentre();
    juce::Path arrow;
    arrow.addTriangle (centre.x - size * 0.5f, centre.y - size * 0.25f, centre.x + size * 0.5f, centre.y - size * 0.25f,
                       centre.x, centre.y + size * 0.35f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.fillPath (arrow);
}

void LookAndFeel_UI2::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans the box minus a square button area as wide as the box is high. A 100 by 20
    // box gives a label at (2, 1), 78 by 18.
    label.setBounds (2, 1, box.getWidth() - box.getHeight() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
juce::String LookAndFeel_UI2::getDisplayedText (const juce::Label& label)
{
    const auto text = label.getText();
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    // Only text inside a slider that looks like a number is reformatted; any other text is shown
    // as it is.
    if (slider == nullptr || text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return text;

    const double range = slider->getMaximum() - slider->getMinimum();
    // The decimals shown depend on the slider's range: a range of 1 gives 3 decimals, 5 gives 2,
    // 50 gives 1, and 1000 gives 0. The value itself comes from the slider, not from the text.
    const int decimals = range <= 1.0 ? 3 : range <= 10.0 ? 2 : range <= 100.0 ? 1 : 0;
    double value = slider->getValue();

    // Keeps a tiny negative value from showing as "-0.000".
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0;

    // A host may have set a locale with a decimal comma; the text keeps the point the
    // editor field shows (editorShown) and the slider's parser reads.
    std::ostringstream shown;
    shown.imbue (std::locale::classic());
    shown << std::fixed << std::setprecision (decimals) << value;
    return shown.str();
}

bool LookAndFeel_UI2::isBigRotary (const juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const bool rotary = style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
    // A rotary slider counts as big only while enabled and taller than 33 pixels.
    return rotary && slider.isEnabled() && slider.getHeight() > 33;
}

void LookAndFeel_UI2::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    const bool bigRotary = slider != nullptr && isBigRotary (*slider);

    // A big rotary's label takes the slider's text box colour, so it gets a field even though the
    // label's own background is transparent.
    const auto background = bigRotary ? slider->findColour (juce::Slider::textBoxBackgroundColourId)
                                      : label.findColour (juce::Label::backgroundColourId);
    auto textColour = label.findColour (juce::Label::textColourId);

    // On a transparent background, the text is white over a dark slider background and black over
    // a light one.
    if (slider != nullptr && background.isTransparent())
        textColour = slider->findColour (juce::Slider::backgroundColourId).getBrightness() < 0.5f
            ? juce::Colours::white
            : juce::Colours::black;

    if (! background.isTransparent())
        drawField (g, { 0.5f, 1.0f, (float) label.getWidth() - 1.0f, (float) label.getHeight() - 2.0f }, background);

    // While the label is being edited, only the field is drawn; the text editor draws its own
    // text.
    if (label.isBeingEdited())
        return;

    const auto font = pinnedFont (12.0f);
    const auto justification = label.getJustificationType();
    // Centred labels ignore their border size and use the whole bounds.
    const auto area = justification == juce::Justification::centred
        ? label.getLocalBounds()
        : label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setFont (font);
    g.setColour (label.isEnabled() ? textColour : multipliedAlpha (textColour, 0.5f));
    // Allows as many 12-pixel lines as fit, but at least one: a 30-pixel area allows 2. The text
    // may be squeezed to 70% of its width.
    g.drawFittedText (getDisplayedText (label), area, justification,
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), 0.7f);
}

void LookAndFeel_UI2::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    auto* slider = label != nullptr ? dynamic_cast<juce::Slider*> (label->getParentComponent()) : nullptr;

    if (slider == nullptr)
        return;

    // The full value, whatever the user's locale, so editing loses no precision.
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Seventeen significant digits bring a double back exactly when it is parsed, so 0.1 appears
    // as 0.10000000000000001.
    text << std::setprecision (17) << slider->getValue();

    editor.setText (text.str(), juce::dontSendNotification);
    // The selection colour comes from the slider, matching its text box highlight.
    editor.setColour (juce::TextEditor::highlightColourId, slider->findColour (juce::Slider::textBoxHighlightColourId));
    editor.selectAll();
}

void LookAndFeel_UI2::labelTextChanged (juce::Label*) {}

//==============================================================================
int LookAndFeel_UI2::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Tab widths come from a shared function rather than from this class.
    return Code::tabButtonBestWidth (button, tabDepth);
}

void LookAndFeel_UI2::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea().toFloat();
    auto& bar = button.getTabbedButtonBar();
    const bool front = button.isFrontTab();
    // A tab whose text is exactly "Errors", before trimming, uses its own tab background colour
    // and black text.
    const bool errors = button.getButtonText() == "Errors";

    if (front)
    {
        // Front tabs have only their top corners rounded; their bottom stays square and joins the
        // panel below.
        const auto shapeArea = area.reduced (0.5f, 0.0f).withTrimmedTop (0.5f);
        juce::Path shape;
        shape.addRoundedRectangle (shapeArea.getX(), shapeArea.getY(), shapeArea.getWidth(), shapeArea.getHeight(),
                                   cornerSize, cornerSize, true, true, false, false);
        g.setColour (errors ? button.getTabBackgroundColour() : findColour (frontTabColourId));
        g.fillPath (shape);
        g.setColour (bar.findColour (juce::TabbedButtonBar::tabOutlineColourId));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }
    else
    {
        // Back tabs count their bottom as connected, so their bottom corners are square and the
        // top highlight is still drawn.
        ConnectedEdges connected;
        connected.bottom = true;
        drawButtonShape (g, area, errors ? button.getTabBackgroundColour() : findColour (backTabColourId),
                         button.isEnabled(), isMouseOver, isMouseDown, connected, false);
    }

    auto textColour = errors
        ? juce::Colours::black
        : bar.findColour (front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId);
    if (! button.isEnabled())
        textColour = multipliedAlpha (textColour, 0.5f);

    g.setFont (pinnedFont (12.0f));
    g.setColour (textColour);
    // The trimmed text is cut to fit its area, with an ellipsis where it runs too long.
    g.drawText (button.getButtonText().trim(), button.getTextArea(), juce::Justification::centred, true);
}
} // namespace Ui
