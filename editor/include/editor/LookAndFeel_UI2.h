// The plug-in window's own look: a 25-colour palette (light by default, a dark variant),
// flat rounded shapes with soft gradients, and component properties that select the
// window's special styles (tool buttons, transport boxes, meters, observed buttons).
// Fonts are pinned to DejaVu Sans so pictures do not change with the machine's font set.
#pragma once

#include "workspace/look/WindowLook.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Ui
{
class LookAndFeel_UI2 : public juce::LookAndFeel_V3, public juce::Label::Listener, public Code::WindowLook
{
public:
    static constexpr int paletteSize = 25;
    using Palette = std::array<juce::Colour, paletteSize>;

    /** Colour ids of the look's own, set by the palette and read by the window. */
    enum ColourIds
    {
        textFieldColourId = 0x2f58001,
        frontTabColourId = 0x2f58002,
        backTabColourId = 0x2f58003,
        panelColourId = 0x2f58004
    };

    /** Component properties (set to true) that select a style. */
    static const juce::Identifier toolButtonProperty; // "ui2BelmorButton": full-size text; combo boxes drawn as buttons
    static const juce::Identifier transportProperty;  // "ui2Transport": a combo box drawn as a button
    static const juce::Identifier connectedRightProperty; // "ui2ConnectedRight": a combo box square on its right
    static const juce::Identifier meterProperty;          // "ui2Meter": a linear slider drawn as a level meter
    static const juce::Identifier observedProperty;       // "vemraObservedButton": full text alpha when disabled

    /** The typeface every font of this look uses unless a font names another. */
    static const char* const pinnedTypefaceName;

    /** A font of the pinned typeface. */
    static juce::Font pinnedFont (float height, int styleFlags = juce::Font::plain);

    LookAndFeel_UI2();
    explicit LookAndFeel_UI2 (const Palette& palette);
    ~LookAndFeel_UI2() override;

    static Palette lightPalette();
    /** The light palette with the dark variant's entries. */
    static Palette darkPalette();

    /** Copies the palette and sets every colour id that depends on it. */
    void setPalette (const Palette& palette);
    const Palette& getPalette() const noexcept { return palette; }
    juce::Colour getPaletteColour (int index) const { return palette[(size_t) index]; }

    /** The colour of a tab component's content (the front tab's colour). */
    juce::Colour getTabContentColour() const override { return findColour (frontTabColourId); }

    /** Entry 17 becomes the colour (full alpha) and every accent colour id follows it. */
    void setAccentColour (juce::Colour colour);

    /** Sets the button's on colour (the window's transport buttons). */
    static void setButtonOnColour (juce::Button& button, juce::Colour colour);

    //==============================================================================
    // Drawing helpers for the window's own paint.

    /** The product mark followed by "vemra" (bold) and "belmor"; onDark when the
        background's brightness is below 0.8. */
    void drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool onDark);

    /** A panel in the panel colour with a 16-pixel title strip and a tinted body. */
    void drawTitledPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

    /** A rounded panel with a vertical gradient from entry 21 to entry 22. */
    void drawGradientPanel (juce::Graphics& g, juce::Rectangle<float> area);

    /** Edges of a shape that join a neighbour: their corners stay square. */
    struct ConnectedEdges
    {
        bool left = false, right = false, top = false, bottom = false;
    };

    /** The shape of buttons, back tabs and button-style combo boxes. */
    void drawButtonShape (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool enabled,
                          bool mouseOver, bool down, ConnectedEdges connected, bool shadow);

    /** The shape of labels with a background and of text editors. */
    void drawField (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

    /** The text drawLabel shows: inside a slider, a number text becomes the slider's value
        with decimals chosen by its range (3 up to a range of 1, 2 up to 10, 1 up to 100,
        else none); any other text as it stands. */
    static juce::String getDisplayedText (const juce::Label& label);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void labelTextChanged (juce::Label*) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

private:
    void applyPalette();
    void drawMeter (juce::Graphics&, juce::Rectangle<float> bounds, juce::Slider&);
    static bool isBigRotary (const juce::Slider& slider);

    Palette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel_UI2)
};
} // namespace Ui
