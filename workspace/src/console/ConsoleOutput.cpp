/*
 * A read-only multi-line text editor that appends printed text line by line, colouring each line
 * by its content. Lines that are only the debugger prompt are dropped. The scroll helpers reach
 * the editor's own child viewport so the console can keep or restore the view around each print.
 */
#include "workspace/console/ConsoleOutput.h"

#include "toolchain/LineBreaks.h"

namespace Code
{
namespace
{
const juce::String prompt (Console::debuggerPrompt);
} // namespace

Console::Output::Output()
{
    setMultiLine (true, true);
    setReadOnly (true);
    setCaretVisible (false);
    setScrollbarsShown (true);
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
}

juce::Colour Console::Output::colourOfLine (const juce::String& line)
{
    // A line that is only the prompt gets a transparent colour, which print treats as "skip"; a
    // prompt followed by text is an echoed command.
    if (line.startsWith (prompt))
        return line.length() > prompt.length() ? juce::Colour (commandColour) : juce::Colours::transparentBlack;

    if (line.contains (": error: "))
        return juce::Colour (errorColour);

    if (line.contains (": warning: "))
        return juce::Colour (warningColour);

    return juce::Colour (plainColour);
}

void Console::Output::print (const juce::String& text)
{
    // At most printLimit characters of one call are shown; the rest is dropped.
    const auto shown = text.substring (0, printLimit);
    auto p = shown.getCharPointer();

    while (! p.isEmpty())
    {
        const auto start = p;
        // Each piece includes its own line break, so inserting pieces in order rebuilds the text.
        p = Toolchain::skipLineBreak (Toolchain::findLineBreak (p));
        const juce::String line (start, p);
        const auto colour = colourOfLine (line);

        if (colour.isTransparent())
            continue;

        // The colour set here applies to the text inserted next, so each line keeps its own
        // colour.
        moveCaretToEnd();
        setColour (juce::TextEditor::textColourId, colour);
        insertTextAtCaret (line);
    }
}

juce::Viewport* Console::Output::findViewport() const
{
    // Returns the first child viewport, the one inside the editor that scrolls the text.
    for (auto* child : getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport;

    return nullptr;
}

bool Console::Output::isScrolledToEnd() const
{
    auto* viewport = findViewport();
    // With no viewport the output counts as at the end, so callers fall back to scrolling to the
    // end.
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return true;

    return viewport->getViewPositionY() + viewport->getViewHeight() >= viewport->getViewedComponent()->getHeight();
}

juce::Point<int> Console::Output::getViewPosition() const
{
    auto* viewport = findViewport();
    return viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();
}

void Console::Output::setViewPosition (juce::Point<int> position)
{
    if (auto* viewport = findViewport())
        viewport->setViewPosition (position);
}

void Console::Output::scrollToEnd()
{
    if (auto* viewport = findViewport())
        if (auto* viewed = viewport->getViewedComponent())
            viewport->setViewPosition (viewport->getViewPositionX(),
                                       juce::jmax (0, viewed->getHeight() - viewport->getViewHeight()));
}

void Console::Output::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onCtrlWheel == nullptr || ! onCtrlWheel (e, wheel))
        juce::TextEditor::mouseWheelMove (e, wheel);
}
} // namespace Code
