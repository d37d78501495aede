// The line-number strip of the code editor.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
CodeEditorComponent::GutterComponent::GutterComponent (CodeEditorComponent& owner) : editor (owner)
{
    // Mouse clicks pass through the strip to whatever lies under it.
    setInterceptsMouseClicks (false, false);
}

int CodeEditorComponent::GutterComponent::lineAt (int y) const
{
    return editor.getFirstLineOnScreen() + y / juce::jmax (1, editor.getLineHeight()) + 1;
}

int CodeEditorComponent::GutterComponent::lineTop (int line) const
{
    return (line - editor.getFirstLineOnScreen()) * editor.getLineHeight();
}

void CodeEditorComponent::GutterComponent::paintBackground (juce::Graphics& g)
{
    g.fillAll (editor.findColour (CodeEditorComponent::backgroundColourId)
                   .overlaidWith (editor.findColour (CodeEditorComponent::lineNumberBackgroundId)));
}

void CodeEditorComponent::GutterComponent::paintLineNumbers (juce::Graphics& g)
{
    const auto lineHeight = editor.getLineHeight();
    const auto clip = g.getClipBounds();
    // Converts the 1-based line numbers back to 0-based indices and clamps them to lines that
    // exist in the document.
    const auto first = juce::jmax (0, lineAt (clip.getY()) - 1);
    const auto last = juce::jmin (editor.getDocument().getNumLines() - 1, lineAt (clip.getBottom()) - 1);

    // The font height is 80% of the line height, up to 13; for example, a 15-pixel line gives 12.
    g.setFont (juce::Font (juce::jmin (13.0f, (float) lineHeight * 0.8f)));
    g.setColour (editor.findColour (CodeEditorComponent::lineNumberTextId));

    for (int line = first; line <= last; ++line)
        g.drawFittedText (juce::String (line + 1), 0, lineTop (line), getWidth() - 2, lineHeight,
                          juce::Justification::centredRight, 1, 0.2f);
}

void CodeEditorComponent::GutterComponent::paint (juce::Graphics& g)
{
    paintBackground (g);
    paintLineNumbers (g);
}
} // namespace Code
