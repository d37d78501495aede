// The console's output text: each printed line is appended in a colour that says what it
// is (an error, a warning, a debugger command, anything else).
#pragma once

#include "workspace/console/Console.h"

namespace Code
{
class Console::Output : public juce::TextEditor
{
public:
    /** Characters of one print that are shown; the rest is ignored. */
    static constexpr int printLimit = 100000;

    static constexpr juce::uint32 commandColour = 0xff000000;
    static constexpr juce::uint32 errorColour = 0xffc00000;
    static constexpr juce::uint32 warningColour = 0xffc06000;
    static constexpr juce::uint32 plainColour = 0xff808080;

    Output();

    /** The line filter: appends the text's lines (each keeping its terminator) at the end,
        each in its colour; a bare debugger prompt is dropped. */
    void print (const juce::String& text);

    /** The colour of a line, or transparent when it is not shown. */
    static juce::Colour colourOfLine (const juce::String& line);

    /** Whether the visible range ends where the scrollable range ends. */
    bool isScrolledToEnd() const;
    juce::Point<int> getViewPosition() const;
    void setViewPosition (juce::Point<int> position);
    void scrollToEnd();

    std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onCtrlWheel;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    juce::Viewport* findViewport() const;
};
} // namespace Code
