/*
 * A floating list that shows CompletionList entries next to the caret and tracks a highlighted
 * row, without taking keyboard focus. show sizes and places the window and starts the highlight on
 * the first non-header row. moveHighlight and scrollTo keep the highlighted row inside the
 * visibleRows rows starting at firstRow, the state that paint, rowAt and the mouse handlers all
 * read. Header rows are never highlighted or clicked, and a click reaches onClick asynchronously,
 * carrying the row's id.
 */
#include "workspace/sourceeditor/CompletionPopup.h"

namespace Code
{
namespace
{
float widthOf (const juce::AttributedString& text)
{
    juce::TextLayout layout;
    // The very wide limit keeps the layout on one line, so its width is the text's natural width.
    layout.createLayout (text, 10000.0f);
    return layout.getWidth();
}
} // namespace

CompletionPopup::CompletionPopup (const juce::Font& f) : font (f)
{
    setOpaque (true);
    // Keys stay with the editor; the popup only reacts to the mouse.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAlwaysOnTop (true);
    // Rows are a tenth taller than the font: a 14 px font gives round(15.4) = 15.
    rowHeight = juce::roundToInt (font.getHeight() * 1.1f);
}

CompletionPopup::~CompletionPopup() = default;

void CompletionPopup::show (std::vector<CompletionList::Entry> newRows, juce::Rectangle<int> caretArea)
{
    rows = std::move (newRows);
    firstRow = 0;
    // Starting at -1 lets the single step below land on the first non-header row; if every row is
    // a header, nothing is highlighted.
    highlighted = -1;
    moveHighlight (1);

    // The same smaller font paintRow uses for the secondary text.
    const auto secondaryFont = font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f);
    float width = 50.0f;
    for (const auto& row : rows)
    {
        // Headers are measured in the bold font paintRow draws them with, plus 3 px each side;
        // items get two row heights extra, one of them the left indent paintRow leaves.
        const float textWidth = row.isHeader
            ? juce::Font ("DejaVu Sans", font.getHeight(), juce::Font::bold).getStringWidthFloat (row.header) + 6.0f
            : widthOf (row.text) + (float) (2 * rowHeight);
        // A 12 px gap is allowed between item text and secondary text.
        const float secondaryWidth = row.secondary.isEmpty()
            ? 0.0f
            : secondaryFont.getStringWidthFloat (row.secondary) + 12.0f;
        width = std::max (width, textWidth + secondaryWidth);
    }

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (caretArea);
    // Without a display for the caret, a 1600 by 1200 area is assumed.
    const auto screen = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1600, 1200);
    const int below = screen.getBottom() - caretArea.getBottom(), above = caretArea.getY() - screen.getY();
    // Opens below when that room fits all rows, up to eight, or is no smaller than the room above:
    // with 15 px rows, 20 rows, 100 px below and 400 above, 100 < 120 and 100 < 400, so it opens
    // above and shows min(20, 400 / 15) = 20 rows.
    const bool opensBelow = below >= std::min ((int) rows.size() * rowHeight, 8 * rowHeight) || below >= above;
    // At least one row is kept even when neither side has room for one.
    visibleRows = std::max (1, std::min ((int) rows.size(), (opensBelow ? below : above) / rowHeight));

    const int w = std::min (juce::roundToInt (width) + 4, screen.getWidth()), h = visibleRows * rowHeight;
    // Keeps the popup's right edge on screen and its left edge no further left than the screen;
    // the inner max keeps the range valid when the width fills the screen.
    const int x = juce::jlimit (screen.getX(), std::max (screen.getX(), screen.getRight() - w), caretArea.getX());
    setBounds (x, opensBelow ? caretArea.getBottom() : caretArea.getY() - h, w, h);

    // Added only once; later show calls reuse the same window, which ignores key presses.
    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible (true);
    repaint();
}

int CompletionPopup::getHighlightedId() const
{
    // 0 means nothing is highlighted.
    return juce::isPositiveAndBelow (highlighted, (int) rows.size()) ? rows[(size_t) highlighted].id : 0;
}

void CompletionPopup::moveHighlight (int delta)
{
    const int step = delta < 0 ? -1 : 1;
    // Each move skips over headers; if a step finds no row, moving stops and the highlight stays
    // at the last row reached. With rows header, a, b, header, c and b highlighted, a delta of 1
    // lands on c.
    for (int moves = std::abs (delta), row = highlighted; moves > 0; --moves)
    {
        int next = row + step;
        while (juce::isPositiveAndBelow (next, (int) rows.size()) && rows[(size_t) next].isHeader)
            next += step;
        if (! juce::isPositiveAndBelow (next, (int) rows.size()))
            break;
        row = highlighted = next;
    }
    if (highlighted >= 0)
        scrollTo (highlighted);
    repaint();
}

void CompletionPopup::scrollTo (int row)
{
    // Scrolls as little as possible: 5 visible rows, firstRow 0 and row 7 give firstRow 3.
    if (row < firstRow)
        firstRow = row;
    else if (visibleRows > 0 && row >= firstRow + visibleRows)
        firstRow = row - visibleRows + 1;
    // A header just above the highlighted item stays in view with it.
    if (firstRow > 0 && firstRow == row && rows[(size_t) firstRow - 1].isHeader)
        --firstRow;
}

int CompletionPopup::rowAt (juce::Point<int> position) const
{
    // Integer division rounds toward zero, so a y just above the top would map to firstRow; the y
    // >= 0 test rejects it.
    const int row = firstRow + position.y / rowHeight;
    return position.y >= 0 && juce::isPositiveAndBelow (row, (int) rows.size()) ? row : -1;
}

void CompletionPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    // Stops at the last row when fewer rows remain than fit.
    for (int i = 0; i < visibleRows && firstRow + i < (int) rows.size(); ++i)
    {
        const int row = firstRow + i;
        paintRow (g, rows[(size_t) row], { 0, i * rowHeight, getWidth(), rowHeight }, row == highlighted);
    }

    // Marks of the rows scrolled out of view, above and below.
    g.setColour (juce::Colour (secondaryColour));
    // The marks are triangles a quarter row high, centred across the width.
    const float cx = (float) getWidth() / 2.0f, s = (float) rowHeight * 0.25f;
    if (firstRow > 0)
    {
        juce::Path up;
        up.addTriangle (cx - s, s * 1.5f, cx + s, s * 1.5f, cx, s * 0.5f);
        g.fillPath (up);
    }
    if (firstRow + visibleRows < (int) rows.size())
    {
        const float b = (float) getHeight();
        juce::Path down;
        down.addTriangle (cx - s, b - s * 1.5f, cx + s, b - s * 1.5f, cx, b - s * 0.5f);
        g.fillPath (down);
    }
}

void CompletionPopup::paintRow (juce::Graphics& g, const CompletionList::Entry& row, juce::Rectangle<int> area,
                                bool isHighlighted) const
{
    if (row.isHeader)
    {
        g.setColour (juce::Colour (headerColour));
        g.setFont (juce::Font ("DejaVu Sans", font.getHeight(), juce::Font::bold));
        g.drawFittedText (row.header, area.reduced (3, 0), juce::Justification::centredLeft, 1);
        return;
    }

    if (isHighlighted)
    {
        g.setColour (juce::Colour (highlightColour));
        g.fillRect (area);
    }

    // Item text starts one row height in from the left.
    auto textArea = area.withTrimmedLeft (rowHeight).withTrimmedRight (3);
    if (row.secondary.isNotEmpty())
    {
        g.setColour (juce::Colour (secondaryColour));
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        // The secondary text is drawn first, so the item text paints over it where the two meet.
        g.drawText (row.secondary, textArea, juce::Justification::centredRight, true);
    }
    row.text.draw (g, textArea.toFloat());
}

void CompletionPopup::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // Repaints only when the highlight actually changes, and never onto a header.
    if (row >= 0 && ! rows[(size_t) row].isHeader && row != highlighted)
    {
        highlighted = row;
        repaint();
    }
}

void CompletionPopup::mouseUp (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // The id is captured now, since the rows may change before the callback runs.
    if (row >= 0 && ! rows[(size_t) row].isHeader && onClick != nullptr)
    {
        // The receiver may delete this popup; it is told once the click has been handled.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<CompletionPopup> (this), id = rows[(size_t) row].id] {
            // The SafePointer turns null if the popup was deleted meanwhile.
            if (safe != nullptr && safe->onClick != nullptr)
                safe->onClick (id);
        });
    }
}

void CompletionPopup::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Each wheel event scrolls one row, whatever its size, without moving the highlight; firstRow
    // stays between 0 and the last start that still fills the window.
    const int last = std::max (0, (int) rows.size() - visibleRows);
    firstRow = juce::jlimit (0, last, firstRow + (wheel.deltaY < 0 ? 1 : -1));
    repaint();
}
} // namespace Code
