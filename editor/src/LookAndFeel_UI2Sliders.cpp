// The sliders of LookAndFeel_UI2: text boxes, layout, linear tracks, meters and knobs.
#include "editor/LookAndFeel_UI2.h"

namespace Ui
{
namespace
{
// The corner radius of meter fills and backgrounds.
constexpr float cornerSize = 2.5f;

bool isMeter (const juce::Slider& slider)
{
    // A slider counts as a meter only when its meterProperty is set; a missing property reads as
    // false.
    return (bool) slider.getProperties().getWithDefault (LookAndFeel_UI2::meterProperty, false);
}
} // namespace

juce::Label* LookAndFeel_UI2::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);

    // Only big rotaries give their label the slider's text-box background. Every label gets a
    // transparent editor background and reports its events to this look-and-feel.
    if (isBigRotary (slider))
        label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));

    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->addListener (this);
    return label;
}

juce::Slider::SliderLayout LookAndFeel_UI2::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);
    const auto bounds = slider.getLocalBounds();

    if (isBigRotary (slider) && slider.getTextBoxPosition() != juce::Slider::NoTextBox)
    {
        // Example: bounds 60 by 80 with a text-box width of 70 give a box 60 by 17 at (0, 63).
        const int boxHeight = juce::jmin (17, bounds.getHeight() / 2);
        const int boxWidth = juce::jmin (slider.getTextBoxWidth(), bounds.getWidth());
        layout.textBoxBounds = { (bounds.getWidth() - boxWidth) / 2, bounds.getHeight() - boxHeight, boxWidth,
                                 boxHeight };

        const int knobHeight = bounds.getHeight() - boxHeight;
        // The knob takes the 63 units above the box less a 2-unit gap, so 61. When fewer than 2
        // units remain, the gap shrinks to fit and the height never goes below 0.
        layout.sliderBounds = bounds.withHeight (juce::jmax (0, knobHeight - juce::jmin (2, knobHeight)));
        return layout;
    }

    // Bars, rotaries and two- or three-value sliders keep the base layout unchanged.
    if (slider.isBar() || slider.isRotary() || slider.isTwoValue() || slider.isThreeValue())
        return layout;

    // Our own track inset instead of the thumb radius the base leaves at each end.
    const int thumbIndent = getSliderThumbRadius (slider);

    if (slider.isHorizontal())
    {
        // Example: a base track 100 wide with thumb radius 5 grows back to 110, then loses min(110
        // / 3, 8) = 8 at each end, leaving 94. A track 12 wide loses only 4 at each end.
        auto area = layout.sliderBounds.expanded (thumbIndent, 0);
        const int inset = juce::jmin (area.getWidth() / 3, 8);
        layout.sliderBounds = area.reduced (inset, 0);
    }
    else if (slider.isVertical())
    {
        auto area = layout.sliderBounds.expanded (0, thumbIndent);
        const int inset = juce::jmin (area.getHeight() / 3, 8);
        layout.sliderBounds = area.reduced (0, inset);
    }

    return layout;
}

void LookAndFeel_UI2::drawMeter (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Slider& slider)
{
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    // The background is darker at the top and lightens toward the bottom.
    g.setGradientFill (
        juce::ColourGradient::vertical (background.darker (0.2f), bounds.getY(), background, bounds.getBottom()));
    g.fillRoundedRectangle (bounds, cornerSize);

    const auto proportion = (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()));

    // A value at or below the minimum leaves only the background.
    if (proportion <= 0.0f)
        return;

    // Horizontal meters fill from the left and vertical ones from the bottom up. Example: height
    // 40 at proportion 0.25 trims 30 from the top, leaving a fill 10 tall.
    const auto filled = slider.isHorizontal() ? bounds.withWidth (bounds.getWidth() * proportion)
                                              : bounds.withTrimmedTop (bounds.getHeight() * (1.0f - proportion));
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (filled, cornerSize);
}

void LookAndFeel_UI2::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    // Every style other than plain linear horizontal or vertical is drawn by the V3 look-and-feel.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V3::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    if (isMeter (slider))
    {
        // A meter ignores the given track rectangle and fills the slider's whole bounds less 1
        // unit.
        drawMeter (g, slider.getLocalBounds().toFloat().reduced (1.0f), slider);
        return;
    }

    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    // The track is half the cross size, at most 6.5. Example: a height of 10 gives a track 5
    // thick.
    const float thickness = juce::jmin (6.5f, (horizontal ? area.getHeight() : area.getWidth()) * 0.5f);

    const auto track = horizontal
        ? juce::Rectangle<float> (area.getX(), area.getCentreY() - thickness * 0.5f, area.getWidth(), thickness)
        : juce::Rectangle<float> (area.getCentreX() - thickness * 0.5f, area.getY(), thickness, area.getHeight());
    // The horizontal fill runs from the left edge to the value; the vertical fill runs from the
    // value down to the bottom.
    const auto filled = horizontal ? track.withRight (sliderPos) : track.withTop (sliderPos);
    const float radius = thickness * 0.5f;

    {
        // The whole track fades when the slider is disabled.
        g.beginTransparencyLayer (slider.isEnabled() ? 1.0f : 0.5f);

        // A faint copy one unit lower acts as a shadow under the track.
        g.setColour (palette[12].withAlpha (0.18f));
        g.fillRoundedRectangle (track.translated (0.0f, 1.0f), radius);

        const auto background = slider.findColour (juce::Slider::backgroundColourId);
        g.setGradientFill (juce::ColourGradient::vertical (background.darker (0.1f), track.getY(),
                                                           background.brighter (0.1f), track.getBottom()));
        g.fillRoundedRectangle (track, radius);

        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle (filled, radius);

        g.endTransparencyLayer();
    }

    // The thumb is drawn after the layer ends, so it keeps full opacity when the slider is
    // disabled.
    const float thumbSize = juce::jmin (9.5f, horizontal ? area.getHeight() : area.getWidth());
    const auto centre = horizontal ? juce::Point<float> (sliderPos, area.getCentreY())
                                   : juce::Point<float> (area.getCentreX(), sliderPos);
    const auto thumb = juce::Rectangle<float> (thumbSize, thumbSize).withCentre (centre);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (thumb);
    // This colour also strokes the pointer line below.
    g.setColour (palette[12]);
    g.drawEllipse (thumb.reduced (0.5f), 1.0f);

    // The pointer line crosses the thumb at the value.
    const float half = thumbSize * 0.3f;
    // The pointer line spans 60% of the thumb, across the track's direction.
    if (horizontal)
        g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half, 1.0f);
    else
        g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y, 1.0f);
}

void LookAndFeel_UI2::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    const int smallerSide = juce::jmin (width, height);
    const float radius = (float) smallerSide * 0.5f - 1.0f;

    // Sides under 6 units leave a radius under 2, and nothing is drawn.
    if (radius < 2.0f)
        return;

    const auto centre = juce::Rectangle<int> (x, y, width, height).toFloat().getCentre();
    const bool small = smallerSide < 30;
    // Example: a 60-unit knob has radius 29 and ring min(7.25, 4) = 4, so inner is 25. Knobs under
    // 30 always get a 2-unit ring and only a plain outline.
    const float ringWidth = small ? 2.0f : juce::jmin (radius / 4.0f, 4.0f);
    const float inner = juce::jmax (1.0f, radius - ringWidth);
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto knob = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    const auto gradient = juce::ColourGradient::vertical (fill.brighter (0.06f), knob.getY(), fill.darker (0.15f),
                                                          knob.getBottom());

    // The ring over the rotary range.
    juce::Path ring;
    ring.addPieSegment (knob, rotaryStartAngle, rotaryEndAngle, inner / radius);
    g.setGradientFill (gradient);
    g.fillPath (ring);

    // The knob body inside the ring.
    g.fillEllipse (knob.reduced (ringWidth));

    if (small)
    {
        g.setColour (outline);
        g.drawEllipse (knob.reduced (ringWidth - 0.5f), 1.0f);
    }
    else
    {
        juce::Path groove;
        // The groove lies half a unit inside the ring on both edges, in a darker fill.
        groove.addPieSegment (knob.reduced (0.5f), rotaryStartAngle, rotaryEndAngle, (inner + 0.5f) / (radius - 0.5f));
        g.setColour (fill.darker (0.35f));
        g.fillPath (groove);

        // The value arc runs along the middle of the ring, 27 in the example, with stroke width
        // ringWidth − 2 kept between 0.5 and 2.5.
        if (slider.getValue() > slider.getMinimum())
        {
            const float arcRadius = (radius + inner) * 0.5f;
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
            g.setColour (slider.findColour (juce::Slider::trackColourId));
            g.strokePath (arc, juce::PathStrokeType (juce::jmax (0.5f, juce::jmin (ringWidth - 2.0f, 2.5f))));
        }

        g.setColour (outline);
        g.drawEllipse (knob.reduced (ringWidth + 0.5f), 1.0f);
    }

    // This gives a point on the value's angle at a fraction of the inner radius. Example: with
    // inner 25, the large pointer runs from 18 to 24.5.
    const auto pointAt = [&] (float proportion) { return centre.getPointOnCircumference (inner * proportion, angle); };

    g.setColour (outline);
    g.drawLine ({ pointAt (small ? 0.6f : 0.72f), pointAt (0.98f) }, small ? 1.5f : 2.0f);
}
} // namespace Ui
