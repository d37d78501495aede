// The list of completions beside the caret: section headers and coloured items, the item's
// scope right-aligned in grey. It never takes the keyboard focus, which stays in the source
// editor: the editor's completion routes the navigation keys here, every other key goes on
// into the text. A click on an item chooses it.
#pragma once

#include "workspace/sourceeditor/CompletionList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Code
{
class CompletionPopup : public juce::Component
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff404040, highlightColour = 0xff264f78,
                                  headerColour = 0xff202020, secondaryColour = 0xff808080;

    /** A popup drawing its items in `font` (the editor's). */
    explicit CompletionPopup (const juce::Font& font);
    ~CompletionPopup() override;

    /** Shows the rows on the desktop below the caret area (screen coordinates), above it
        when there is no room below; the first item is highlighted. */
    void show (std::vector<CompletionList::Entry> rows, juce::Rectangle<int> caretArea);

    const std::vector<CompletionList::Entry>& getRows() const noexcept { return rows; }

    /** The highlighted item's id; 0 when none. */
    int getHighlightedId() const;

    /** Moves the highlight by `delta` items (headers are passed over), scrolling to it. */
    void moveHighlight (int delta);

    /** Called with an item's id when it is clicked. */
    std::function<void (int)> onClick;

    int getRowHeight() const noexcept { return rowHeight; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    juce::Font font;
    std::vector<CompletionList::Entry> rows;
    int highlighted = -1, firstRow = 0, visibleRows = 0, rowHeight = 16;

    int rowAt (juce::Point<int> position) const;
    void scrollTo (int row);
    void paintRow (juce::Graphics&, const CompletionList::Entry&, juce::Rectangle<int> area, bool isHighlighted) const;

    JUCE_DECLARE_NON_COPYABLE (CompletionPopup)
};
} // namespace Code
