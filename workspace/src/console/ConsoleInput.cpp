/*
 * A single-line label for debugger commands that edits in place. Its look and feel paints a dimmed
 * prompt before the text, and the editor it creates is indented by textIndent so typed text starts
 * after that prompt and takes the label's colours.
 */
#include "workspace/console/ConsoleInput.h"

namespace Code
{
namespace
{
const juce::String prompt (Console::debuggerPrompt);
} // namespace

Console::Input::Input()
{
    // Single click starts editing; losing focus keeps the typed text, so editorHidden still sees
    // the command.
    setEditable (true, false, false);
    setColour (juce::Label::backgroundColourId, juce::Colour (backgroundColour));
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
    // The look and feel is a member, so the destructor detaches it before it is destroyed.
    setLookAndFeel (&look);
}

Console::Input::~Input() { setLookAndFeel (nullptr); }

juce::TextEditor* Console::Input::createEditorComponent()
{
    auto* editor = new Editor (getName());
    editor->setIndents (textIndent, 4);
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*editor);

    const auto copy = [&] (int labelId, int editorId) {
        // Only colours set on the label or its look and feel are copied; others keep the editor's
        // defaults.
        if (isColourSpecified (labelId) || getLookAndFeel().isColourSpecified (labelId))
            editor->setColour (editorId, findColour (labelId));
    };

    copy (juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId);
    copy (juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId);
    copy (juce::TextEditor::highlightColourId, juce::TextEditor::highlightColourId);
    return editor;
}

void Console::Input::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onCtrlWheel == nullptr || ! onCtrlWheel (e, wheel))
        juce::Label::mouseWheelMove (e, wheel);
}

void Console::Input::LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto font = getLabelFont (label);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto textColour = label.findColour (juce::Label::textColourId);
    // Lets the fitted text wrap to as many lines as the label's height holds, at least one.
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

    g.setFont (font);
    g.setColour (textColour.withMultipliedAlpha (0.5f));
    g.drawFittedText (prompt, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());

    // While editing, the editor draws the text itself, so only the prompt is painted underneath.
    if (! label.isBeingEdited())
    {
        g.setColour (textColour.withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.drawFittedText (label.getText(), area.withTrimmedLeft (textIndent), label.getJustificationType(), lines,
                          label.getMinimumHorizontalScale());
    }

    if (! label.isBeingEdited() || label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
        g.drawRect (label.getLocalBounds());
    }
}
} // namespace Code
