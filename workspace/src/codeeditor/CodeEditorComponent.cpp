// Construction, layout, scrolling, positions and the mouse of the code editor; the editing
// operations and keys are in CodeEditorComponentEditing.cpp, painting in
// CodeEditorComponentPaint.cpp, the commands and the text-input target in
// CodeEditorComponentCommands.cpp, the gutter in CodeEditorComponentGutter.cpp.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
// Forwards every insertion and deletion in the document to codeDocumentChanged as a character
// range. It registers on construction and unregisters on destruction.
class CodeEditorComponent::DocumentListener : public juce::CodeDocument::Listener
{
public:
    explicit DocumentListener (CodeEditorComponent& e) : editor (e) { editor.document.addListener (this); }
    ~DocumentListener() override { editor.document.removeListener (this); }

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override
    {
        // For an insertion the range is the new text's span, from insertIndex to insertIndex plus
        // its length, in the already changed document.
        editor.codeDocumentChanged (insertIndex, insertIndex + newText.length());
    }

    void codeDocumentTextDeleted (int startIndex, int endIndex) override
    {
        editor.codeDocumentChanged (startIndex, endIndex);
    }

private:
    CodeEditorComponent& editor;
};

namespace
{
constexpr juce::uint32 scrollBarThumbColour = 0x80808080;
} // namespace

CodeEditorComponent::CodeEditorComponent (CodeDocument& doc, juce::CodeTokeniser* codeTokeniser)
    : document (doc), tokeniser (codeTokeniser), caretPos (doc, 0, 0), selectionStart (doc, 0, 0),
      selectionEnd (doc, 0, 0)
{
    // Maintained positions shift with edits made elsewhere in the document, so the caret and
    // selection stay on the same text.
    caretPos.setPositionMaintained (true);
    selectionStart.setPositionMaintained (true);
    selectionEnd.setPositionMaintained (true);

    setOpaque (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus (true);
    // A click takes the focus in mouseDown, where the window's own focus is handled too.
    setMouseClickGrabsKeyboardFocus (false);

    // The bars lie over the text: transparent tracks and a half-transparent thumb, so
    // text scrolled under them stays readable.
    for (auto* bar : { &verticalScrollBar, &horizontalScrollBar })
    {
        addAndMakeVisible (*bar);
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (scrollBarThumbColour));
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        bar->setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
        bar->setOpaque (false);
        bar->setSingleStepSize (1.0);
        bar->addListener (this);
    }

    // The look-and-feel makes the caret; lookAndFeelChanged replaces it when the look changes.
    caret.reset (getLookAndFeel().createCaretComponent (this));
    addAndMakeVisible (caret.get());

    // setFont sets charWidth and lineHeight, which resized turns into the counts of visible lines
    // and columns.
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    setColourScheme (tokeniser != nullptr ? tokeniser->getDefaultColourScheme() : ColourScheme());
    setLineNumbersShown (true);

    // The listener is created last, after the positions, caret and scroll bars that its callbacks
    // update.
    documentListener = std::make_unique<DocumentListener> (*this);
}

// The listener is removed first, so no document callback reaches an editor whose members are being
// destroyed.
CodeEditorComponent::~CodeEditorComponent() { documentListener.reset(); }

// Drops the undo history and marks the document saved, so freshly loaded text is neither undoable
// nor modified. Caret and selection return to the start, and the view to the first line.
void CodeEditorComponent::loadContent (const juce::String& newContent)
{
    document.replaceAllContent (newContent);
    document.clearUndoHistory();
    document.setSavePoint();
    caretPos.setPosition (0);
    selectionStart.setPosition (0);
    selectionEnd.setPosition (0);
    scrollToLine (0);
}

//==============================================================================
void CodeEditorComponent::setLineNumbersShown (bool shouldBeShown)
{
    // Turning numbers off removes the gutter component; getGutterSize still reserves a narrower
    // margin.
    showLineNumbers = shouldBeShown;
    installGutter (shouldBeShown ? std::make_unique<GutterComponent> (*this) : nullptr);
}

// resized runs after each change so the text area, gutter and scroll bars are laid out again.
void CodeEditorComponent::installGutter (std::unique_ptr<GutterComponent> newGutter)
{
    gutter = std::move (newGutter);
    if (gutter != nullptr)
        addAndMakeVisible (gutter.get());

    resized();
}

// Hooks with empty bodies.
void CodeEditorComponent::handleGutterClick (int) {}
void CodeEditorComponent::editorViewportPositionChanged() {}

// Gutter width in pixels: wider when line numbers are shown.
int CodeEditorComponent::getGutterSize() const noexcept { return showLineNumbers ? 25 : 5; }

//==============================================================================
void CodeEditorComponent::setTabSize (int numSpacesPerTab, bool insertSpacesInsteadOfTabCharacters)
{
    jassert (numSpacesPerTab > 0); // a tab must be at least one space wide
    useSpacesForTabs = insertSpacesInsteadOfTabCharacters;
    // A new width re-lays out and repaints, because the columns of tabbed text move; changing only
    // the spaces flag needs neither.
    if (numSpacesPerTab != spacesPerTab)
    {
        spacesPerTab = numSpacesPerTab;
        resized();
        repaint();
    }
}

// Fills numSpaces columns with whole tabs, then spaces for the remainder. Example: with 4 spaces
// per tab, 10 columns become two tabs and two spaces.
juce::String CodeEditorComponent::getTabString (int numSpaces) const
{
    if (useSpacesForTabs)
        return juce::String::repeatedString (" ", numSpaces);

    return juce::String::repeatedString ("\t", numSpaces / spacesPerTab)
        + juce::String::repeatedString (" ", numSpaces % spacesPerTab);
}

void CodeEditorComponent::setFont (const juce::Font& newFont)
{
    font = newFont;
    // The width of "0" serves as the column width for every character, so columns assume a
    // monospaced font; lineHeight is rounded to whole pixels.
    charWidth = font.getStringWidthFloat ("0");
    lineHeight = juce::roundToInt (font.getHeight());
    resized();
}

void CodeEditorComponent::setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }

void CodeEditorComponent::setColourScheme (const ColourScheme& scheme)
{
    colourScheme = scheme;
    repaint();
}

juce::Colour CodeEditorComponent::getColourForTokenType (int tokenType) const
{
    // Token types outside the scheme fall back to the default text colour.
    return juce::isPositiveAndBelow (tokenType, colourScheme.types.size())
        ? colourScheme.types.getReference (tokenType).colour
        : findColour (defaultTextColourId);
}

void CodeEditorComponent::setScrollbarThickness (int thickness)
{
    if (scrollbarThickness != thickness)
    {
        scrollbarThickness = thickness;
        resized();
    }
}

void CodeEditorComponent::lookAndFeelChanged()
{
    // The new look makes a new caret; a colour given to the old one stays.
    std::unique_ptr<juce::CaretComponent> newCaret (getLookAndFeel().createCaretComponent (this));
    if (caret != nullptr && caret->isColourSpecified (juce::CaretComponent::caretColourId))
        newCaret->setColour (juce::CaretComponent::caretColourId,
                             caret->findColour (juce::CaretComponent::caretColourId));

    caret = std::move (newCaret);
    addAndMakeVisible (caret.get());
    updateCaretPosition();
}

//==============================================================================
void CodeEditorComponent::resized()
{
    const auto visibleWidth = getWidth() - getGutterSize();
    // Both counts are at least 1, and the divisors are clamped to at least 1, so a zero line
    // height or character width cannot divide by zero. Example: height 300 with line height 14
    // gives 21 lines.
    linesOnScreen = juce::jmax (1, getHeight() / juce::jmax (1, lineHeight));
    columnsOnScreen = juce::jmax (1, (int) ((float) visibleWidth / juce::jmax (1.0f, charWidth)));

    updateCaretPosition();

    if (gutter != nullptr)
        gutter->setBounds (0, 0, getGutterSize() - 2, getHeight());

    // The vertical bar spans the full height at the right edge; the horizontal one starts after
    // the gutter.
    verticalScrollBar.setBounds (getWidth() - scrollbarThickness, 0, scrollbarThickness, getHeight());
    horizontalScrollBar.setBounds (getGutterSize(), getHeight() - scrollbarThickness, visibleWidth, scrollbarThickness);
    updateScrollBars();
}

void CodeEditorComponent::updateScrollBars()
{
    // Each range reaches whichever is larger, the document or the current view, so a view scrolled
    // past the content stays representable. dontSendNotification keeps these updates from calling
    // back into scrollBarMoved.
    verticalScrollBar.setRangeLimits (0, juce::jmax (document.getNumLines(), firstLineOnScreen + linesOnScreen));
    verticalScrollBar.setCurrentRange (firstLineOnScreen, linesOnScreen, juce::dontSendNotification);

    horizontalScrollBar.setRangeLimits (
        0, juce::jmax ((double) document.getMaximumLineLength(), xOffset + columnsOnScreen));
    horizontalScrollBar.setCurrentRange (xOffset, columnsOnScreen, juce::dontSendNotification);
}

void CodeEditorComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Any bar other than the vertical one is taken as the horizontal one.
    if (bar == &verticalScrollBar)
        scrollToLineInternal ((int) newRangeStart);
    else
        scrollToColumnInternal (newRangeStart);
}

void CodeEditorComponent::scrollToLineInternal (int line)
{
    // The line is clamped to the last line, so the top line never passes the end; jmax keeps the
    // upper bound at least 0. An unchanged line returns before repainting or calling the viewport
    // hook.
    line = juce::jlimit (0, juce::jmax (0, document.getNumLines() - 1), line);
    if (line == firstLineOnScreen)
        return;

    firstLineOnScreen = line;
    updateCaretPosition();
    updateScrollBars();
    repaint();
    editorViewportPositionChanged();
}

void CodeEditorComponent::scrollToColumnInternal (double column)
{
    // Negative columns are clamped to 0. Columns are fractional, so approximatelyEqual filters out
    // changes too small to matter.
    column = juce::jmax (0.0, column);
    if (juce::approximatelyEqual (column, xOffset))
        return;

    xOffset = column;
    updateCaretPosition();
    updateScrollBars();
    repaint();
    editorViewportPositionChanged();
}

void CodeEditorComponent::scrollToLine (int newFirstLineOnScreen)
{
    // scrollToLineInternal returns early when the line is unchanged, so the bars are refreshed
    // here regardless.
    scrollToLineInternal (newFirstLineOnScreen);
    updateScrollBars();
}

void CodeEditorComponent::scrollBy (int deltaLines) { scrollToLine (firstLineOnScreen + deltaLines); }

void CodeEditorComponent::scrollToColumn (int newFirstColumnOnScreen)
{
    scrollToColumnInternal (newFirstColumnOnScreen);
}

void CodeEditorComponent::scrollToKeepCaretOnScreen()
{
    // With no size yet, there is no view to scroll.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto line = caretPos.getLineNumber();
    if (line < firstLineOnScreen)
        scrollToLine (line);
    else if (line >= firstLineOnScreen + linesOnScreen)
        scrollToLine (line - linesOnScreen + 1);

    // The same rule for columns, measured with tabs expanded.
    const auto column = indexToColumn (line, caretPos.getIndexInLine());
    if (column < xOffset)
        scrollToColumn (column);
    else if (column >= xOffset + columnsOnScreen)
        scrollToColumn (column + 1 - columnsOnScreen);
}

//==============================================================================
int CodeEditorComponent::indexToColumn (int line, int index) const
{
    // Expands each tab to the next multiple of spacesPerTab, and stops at the end of the text if
    // index runs past it. Example: with 4 spaces per tab, in "ab\tc" index 3 ("c") is column 4.
    const auto text = document.getLine (line);
    auto t = text.getCharPointer();
    int column = 0;
    for (int i = 0; i < index && ! t.isEmpty(); ++i)
    {
        if (t.getAndAdvance() == '\t')
            column += spacesPerTab - (column % spacesPerTab);
        else
            ++column;
    }
    return column;
}

// The inverse of indexToColumn for a clicked column. It walks the line until a line break and
// counts the characters whose midpoint the column reaches. Example: a tab spanning columns 0 to 4
// with 4 spaces per tab gives index 0 for columns 0 and 1, and index 1 from column 2 on.
int CodeEditorComponent::columnToIndex (int line, int column) const
{
    const auto text = document.getLine (line);
    auto t = text.getCharPointer();
    int index = 0, current = 0;
    while (! t.isEmpty())
    {
        const auto c = t.getAndAdvance();
        if (c == '\r' || c == '\n')
            break;

        const auto next = c == '\t' ? current + spacesPerTab - (current % spacesPerTab) : current + 1;
        // A click in the right half of a character puts the caret after it.
        if (column < current + (next - current + 1) / 2)
            break;

        current = next;
        ++index;
    }
    return index;
}

juce::Rectangle<int> CodeEditorComponent::getCharacterBounds (const Position& pos) const
{
    // The x position is the tab-expanded column minus xOffset, times charWidth, after the gutter;
    // y is the line's distance below the top line.
    const auto column = indexToColumn (pos.getLineNumber(), pos.getIndexInLine());
    return { juce::roundToInt ((column - xOffset) * charWidth) + getGutterSize(),
             (pos.getLineNumber() - firstLineOnScreen) * lineHeight, juce::roundToInt (charWidth), lineHeight };
}

CodeEditorComponent::Position CodeEditorComponent::getPositionAt (int x, int y) const
{
    // Adding 0.5 before the floor rounds the column to the nearest boundary. Points above the view
    // map to the document's start, and points below its last line to its end.
    const auto line = firstLineOnScreen + (int) std::floor ((double) y / juce::jmax (1, lineHeight));
    const auto column = (int) std::floor ((x - getGutterSize()) / juce::jmax (1.0f, charWidth) + xOffset + 0.5);

    if (line < 0)
        return { document, 0, 0 };

    if (line >= document.getNumLines())
        return { document, document.getNumCharacters() };

    return { document, line, columnToIndex (line, juce::jmax (0, column)) };
}

void CodeEditorComponent::updateCaretPosition()
{
    if (caret != nullptr)
        caret->setCaretPosition (getCharacterBounds (caretPos));
}

//==============================================================================
void CodeEditorComponent::codeDocumentChanged (int startIndex, int endIndex)
{
    // Tokens from startIndex on are coloured afresh.
    forgetTokensFrom (startIndex);
    const Position start (document, startIndex), end (document, endIndex);

    updateCaretPosition();
    columnToTryToMaintain = -1;

    // Any change that overlaps or meets the selection, ends included, collapses the selection onto
    // the caret.
    if (end.getPosition() >= selectionStart.getPosition() && start.getPosition() <= selectionEnd.getPosition())
        setSelection (caretPos, caretPos);

    // Undo and redo put the caret where the text changed.
    if (followDocumentChanges
        && (caretPos.getPosition() > end.getPosition() || caretPos.getPosition() < start.getPosition()))
        moveCaretTo (start, false);

    updateScrollBars();
    repaintText();
}

//==============================================================================
void CodeEditorComponent::grabKeyboardFocusForClick()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // The plug-in's window lies inside the host's, and the X input focus is often elsewhere:
    // on the host's window, which a window manager focuses on every click, or wherever a
    // menu or dialog left it. The window asks the server for it (a no-op while it has it).
    peer->grabFocus();
    // If the server request alone gave this editor the focus, nothing more is needed.
    if (hasKeyboardFocus (false))
        return;

    grabKeyboardFocus();
    if (! hasKeyboardFocus (false))
        return;

    // When the server's focus change reaches the window, JUCE gives the keyboard back to
    // whatever held it as the window last lost the X focus (a button, the source box),
    // which undid the click. Recorded as that one, this editor keeps it; when no change
    // follows, only the record is new.
    peer->handleFocusLoss();
    grabKeyboardFocus();
}

void CodeEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocusForClick();
    // The click closes the current undo transaction.
    newTransaction();

    // A right-click inside the selection keeps it, so the menu can act on it; a click outside
    // moves the caret there first.
    if (e.mods.isPopupMenu())
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        const auto clicked = getPositionAt (e.x, e.y);
        if (! isHighlightActive() || clicked.getPosition() < selectionStart.getPosition()
            || clicked.getPosition() > selectionEnd.getPosition())
            moveCaretTo (clicked, false);

        juce::PopupMenu menu;
        addPopupMenuItems (menu, &e);
        // The menu is asynchronous: SafePointer lets the callback skip the action if the editor
        // was deleted meanwhile, and result 0 means the menu was dismissed.
        juce::Component::SafePointer<CodeEditorComponent> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result) {
            if (safeThis != nullptr && result != 0)
                safeThis->performPopupMenuAction (result);
        });
        return;
    }

    // Auto-repeat keeps mouseDrag arriving while the mouse is held still past the edge, so the
    // selection keeps extending; mouseUp stops it.
    beginDragAutoRepeat (100);
    moveCaretTo (getPositionAt (e.x, e.y), e.mods.isShiftDown());
}

void CodeEditorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        moveCaretTo (getPositionAt (e.x, e.y), true);
}

void CodeEditorComponent::mouseUp (const juce::MouseEvent&)
{
    newTransaction();
    beginDragAutoRepeat (0);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

void CodeEditorComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto clicked = getPositionAt (e.x, e.y);

    // A third click widens the word to its whole line, the line break included.
    if (e.getNumberOfClicks() >= 3)
    {
        const auto line = clicked.getLineNumber();
        selectRegion ({ document, line, 0 }, { document, line + 1, 0 });
        return;
    }

    // A double click selects the token that the document finds around the clicked position.
    Position wordStart (clicked), wordEnd (clicked);
    document.findTokenContaining (clicked, wordStart, wordEnd);
    selectRegion (wordStart, wordEnd);
}

void CodeEditorComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Each axis goes to its own bar only while that bar is visible, with the other axis zeroed, so
    // one bar never reacts to the other's delta. If neither bar takes the event, Component's
    // default passes it to the parent.
    const bool vertical = ! juce::approximatelyEqual (wheel.deltaY, 0.0f);
    const bool horizontal = ! juce::approximatelyEqual (wheel.deltaX, 0.0f);

    if (vertical && verticalScrollBar.isVisible())
        verticalScrollBar.mouseWheelMove (e.getEventRelativeTo (&verticalScrollBar),
                                          { 0.0f, wheel.deltaY, wheel.isReversed, wheel.isSmooth, wheel.isInertial });
    if (horizontal && horizontalScrollBar.isVisible())
        horizontalScrollBar.mouseWheelMove (e.getEventRelativeTo (&horizontalScrollBar),
                                            { wheel.deltaX, 0.0f, wheel.isReversed, wheel.isSmooth, wheel.isInertial });
    if (! (vertical && verticalScrollBar.isVisible()) && ! (horizontal && horizontalScrollBar.isVisible()))
        Component::mouseWheelMove (e, wheel);
}

void CodeEditorComponent::focusGained (FocusChangeType) { updateCaretPosition(); }

void CodeEditorComponent::focusLost (FocusChangeType) { updateCaretPosition(); }
} // namespace Code
