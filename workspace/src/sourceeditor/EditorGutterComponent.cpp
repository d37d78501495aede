/*
 * Paints the editor gutter with a rounded debug-coloured marker behind each visible breakpoint
 * line, then the line numbers. A click gives the editor keyboard focus, passes the clicked line to
 * handleGutterClick and repaints the gutter.
 */
#include "workspace/sourceeditor/EditorGutterComponent.h"

#include "workspace/look/SharedConstants.h"

namespace Code
{
Editor::GutterComponent::GutterComponent (Editor& owner) : CodeEditorComponent::GutterComponent (owner)
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // The editor takes the keyboard for the click itself (grabKeyboardFocusForClick).
    setMouseClickGrabsKeyboardFocus (false);
}

void Editor::GutterComponent::paint (juce::Graphics& g)
{
    paintBackground (g);

    juce::Array<int> lines;
    editor.getDocument().getBreakpoints (lines);

    // Breakpoint lines are 1-based while the editor counts from 0, hence the +1 here and lineTop
    // (line - 1); breakpoint 10 is drawn at the top of line index 9.
    const auto first = editor.getFirstLineOnScreen() + 1;
    const auto last = first + editor.getNumLinesOnScreen();
    g.setColour (Colours::debug);
    for (auto line : lines)
        if (line >= first && line <= last)
            g.fillRoundedRectangle (
                juce::Rectangle<int> (2, lineTop (line - 1), getWidth() - 3, editor.getLineHeight()).toFloat(), 2.0f);

    paintLineNumbers (g);
}

void Editor::GutterComponent::mouseDown (const juce::MouseEvent& e)
{
    editor.grabKeyboardFocusForClick();
    editor.handleGutterClick (lineAt (e.y));
    repaint();
}
} // namespace Code
