// Caret movement, selection, editing operations and keys of the code editor.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
namespace
{
// Typing that pauses longer than this starts a new undo step.
constexpr juce::uint32 typingTransactionMs = 600;

// Counts the spaces and tabs at the start of a line; for example "\t  x" gives 3, and a line of
// blanks only gives its full length.
int leadingWhitespaceLength (const juce::String& line)
{
    int n = 0;
    while (n < line.length() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return n;
}

// Line comments are recognised after blanks, tabs and stray carriage returns.
int commentMarkerIndex (const juce::String& line)
{
    int n = 0;
    while (n < line.length() && (line[n] == ' ' || line[n] == '\t' || line[n] == '\r'))
        ++n;
    // Returns the index of a "//" that follows only blanks, or -1; "  // a" gives 2 and "  x // a"
    // gives -1. substring stops at the line's end, so a short line cannot read past it.
    return line.substring (n, n + 2) == "//" ? n : -1;
}

// A selection end at the start of a line stays there when text is inserted at that
// line's start, so that whole-line selections keep covering whole lines.
struct KeptSelection
{
    // Turns on position maintenance so the copy follows the document through later inserts and
    // deletes; atLineStart is recorded before any edit.
    KeptSelection (const CodeEditorComponent::Position& p) : position (p), atLineStart (p.getIndexInLine() == 0)
    {
        position.setPositionMaintained (true);
    }

    CodeEditorComponent::Position get (const juce::CodeDocument& document) const
    {
        // For an end that began at a line start, this returns index 0 of the line it has moved to,
        // which undoes any drift caused by text inserted at that position.
        return atLineStart ? CodeEditorComponent::Position (document, position.getLineNumber(), 0) : position;
    }

    CodeEditorComponent::Position position;
    bool atLineStart;
};
} // namespace

// Closes the document's current undo step and restarts the typing clock, so the next insertText
// joins the fresh step instead of opening another one.
void CodeEditorComponent::newTransaction()
{
    document.newTransaction();
    lastTypingTime = juce::Time::getMillisecondCounter();
}

bool CodeEditorComponent::isHighlightActive() const noexcept { return selectionStart != selectionEnd; }

// Orders the two ends before storing them, so callers may pass the anchor after the caret. It
// repaints only when either stored end has changed.
void CodeEditorComponent::setSelection (const Position& anchor, const Position& end)
{
    const auto oldStart = selectionStart.getPosition(), oldEnd = selectionEnd.getPosition();
    const auto from = juce::jmin (anchor.getPosition(), end.getPosition());
    const auto to = juce::jmax (anchor.getPosition(), end.getPosition());
    selectionStart.setPosition (from);
    selectionEnd.setPosition (to);

    if (oldStart != selectionStart.getPosition() || oldEnd != selectionEnd.getPosition())
        repaintText();
}

// Moves the caret and either stretches the selection from its fixed end or collapses the selection
// onto the caret.
void CodeEditorComponent::moveCaretTo (const Position& newPos, bool selecting)
{
    const auto oldCaret = caretPos.getPosition();
    const bool hadSelection = isHighlightActive();
    // Rebuilt from a character offset, so a Position given by line and index reaches the caret as
    // a plain offset.
    const Position target (document, newPos.getPosition());

    if (selecting)
    {
        // The fixed end is the selection end the caret was not on.
        Position anchor (document, oldCaret);
        if (hadSelection)
            anchor = oldCaret == selectionStart.getPosition() ? selectionEnd : selectionStart;
        caretPos.setPosition (target.getPosition());
        setSelection (anchor, caretPos);
    }
    else
    {
        caretPos.setPosition (target.getPosition());
        setSelection (caretPos, caretPos);
    }

    // A plain move forgets the column memory; moveLineDelta puts it back after its own call.
    columnToTryToMaintain = -1;
    updateCaretPosition();
    scrollToKeepCaretOnScreen();
}

// Start becomes the anchor and the caret ends on end; callers pass the ends reversed to leave the
// caret at the selection's start.
void CodeEditorComponent::selectRegion (const Position& start, const Position& end)
{
    moveCaretTo (start, false);
    moveCaretTo (end, true);
}

bool CodeEditorComponent::selectAll()
{
    newTransaction();
    selectRegion ({ document, 0 }, { document, document.getNumCharacters() });
    return true;
}

void CodeEditorComponent::deselectAll() { setSelection (caretPos, caretPos); }

bool CodeEditorComponent::moveCaretLeft (bool moveInWholeWordSteps, bool selecting)
{
    newTransaction();
    // A plain Left with a selection only collapses it to its start, without moving one more
    // character.
    if (isHighlightActive() && ! selecting && ! moveInWholeWordSteps)
        moveCaretTo (selectionStart, false);
    else if (moveInWholeWordSteps)
        moveCaretTo (document.findWordBreakBefore (caretPos), selecting);
    else
        moveCaretTo (caretPos.movedBy (-1), selecting);
    return true;
}

bool CodeEditorComponent::moveCaretRight (bool moveInWholeWordSteps, bool selecting)
{
    newTransaction();
    if (isHighlightActive() && ! selecting && ! moveInWholeWordSteps)
        moveCaretTo (selectionEnd, false);
    else if (moveInWholeWordSteps)
        moveCaretTo (document.findWordBreakAfter (caretPos), selecting);
    else
        moveCaretTo (caretPos.movedBy (1), selecting);
    return true;
}

// Moves the caret by whole lines, keeping a visual column. Going past the first line sends the
// caret to the document's start, and going past the last line sends it to the end.
void CodeEditorComponent::moveLineDelta (int delta, bool selecting)
{
    const auto line = caretPos.getLineNumber() + delta;
    if (line < 0)
    {
        moveCaretToTop (selecting);
        return;
    }
    if (line >= document.getNumLines())
    {
        moveCaretToEnd (selecting);
        return;
    }

    // The column is remembered on the first vertical move. For example, from column 10 through a
    // 3-character line the caret stops at index 3, and on the next long line it comes back to
    // column 10.
    if (columnToTryToMaintain < 0)
        columnToTryToMaintain = indexToColumn (caretPos.getLineNumber(), caretPos.getIndexInLine());

    const auto column = columnToTryToMaintain;
    moveCaretTo ({ document, line, columnToIndex (line, column) }, selecting);
    // moveCaretTo cleared the memory, so it is restored to keep it across consecutive up or down
    // moves.
    columnToTryToMaintain = column;
}

bool CodeEditorComponent::moveCaretUp (bool selecting)
{
    newTransaction();
    moveLineDelta (-1, selecting);
    return true;
}

bool CodeEditorComponent::moveCaretDown (bool selecting)
{
    newTransaction();
    moveLineDelta (1, selecting);
    return true;
}

// JUCE's key mapper calls scrollUp for Ctrl+Down and scrollDown for Ctrl+Up: the names say
// which way the text moves. So Ctrl+Down shows the next line of the document, as in JUCE's
// own editor; the caret is pulled back onto the screen when it would leave it.
bool CodeEditorComponent::scrollUp()
{
    newTransaction();
    scrollBy (1);
    // After the view moves down one line, a caret left above the first visible line is pulled down
    // onto it.
    if (caretPos.getLineNumber() < firstLineOnScreen)
        moveLineDelta (firstLineOnScreen - caretPos.getLineNumber(), false);
    return true;
}

bool CodeEditorComponent::scrollDown()
{
    newTransaction();
    scrollBy (-1);
    if (caretPos.getLineNumber() >= firstLineOnScreen + linesOnScreen)
        moveLineDelta (firstLineOnScreen + linesOnScreen - 1 - caretPos.getLineNumber(), false);
    return true;
}

bool CodeEditorComponent::pageUp (bool selecting)
{
    newTransaction();
    scrollBy (-linesOnScreen);
    moveLineDelta (-linesOnScreen, selecting);
    return true;
}

bool CodeEditorComponent::pageDown (bool selecting)
{
    newTransaction();
    scrollBy (juce::jlimit (0, linesOnScreen, document.getNumLines() - 1 - firstLineOnScreen - linesOnScreen));
    moveLineDelta (linesOnScreen, selecting);
    return true;
}

bool CodeEditorComponent::moveCaretToTop (bool selecting)
{
    newTransaction();
    moveCaretTo ({ document, 0, 0 }, selecting);
    return true;
}

bool CodeEditorComponent::moveCaretToStartOfLine (bool selecting)
{
    newTransaction();
    // The first press goes to the line's first non-blank character, the next to column 0.
    const auto indent = leadingWhitespaceLength (caretPos.getLineText());
    const auto index = caretPos.getIndexInLine();
    // For "    foo": from index 6 the caret goes to 4, from 4 to 0, and from 0 back to 4. A line
    // without indent always goes to 0.
    const auto target = (index <= indent && index > 0) ? 0 : indent;
    moveCaretTo ({ document, caretPos.getLineNumber(), target }, selecting);
    return true;
}

bool CodeEditorComponent::moveCaretToEnd (bool selecting)
{
    newTransaction();
    moveCaretTo ({ document, document.getNumCharacters() }, selecting);
    return true;
}

bool CodeEditorComponent::moveCaretToEndOfLine (bool selecting)
{
    newTransaction();
    // The int maximum is clamped by Position to the end of the line's text, before any line break.
    moveCaretTo ({ document, caretPos.getLineNumber(), std::numeric_limits<int>::max() }, selecting);
    return true;
}

//==============================================================================
void CodeEditorComponent::deleteRange (const Position& start, const Position& end)
{
    // Does nothing for an empty or reversed range, so callers need not check for the document's
    // start or end.
    if (start.getPosition() < end.getPosition())
        document.deleteSection (start, end);
}

void CodeEditorComponent::insertText (const juce::String& text)
{
    if (readOnly)
        return;

    // Keys typed less than 600 ms apart share one undo step, and a longer pause starts a new one.
    // The unsigned subtraction still gives the elapsed time when the millisecond counter wraps.
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastTypingTime > typingTransactionMs)
        document.newTransaction();
    lastTypingTime = now;

    if (isHighlightActive())
    {
        // The ends are copied before the caret moves and the text is deleted, so the deletion uses
        // the selection as it was.
        const Position start (selectionStart), end (selectionEnd);
        caretPos.setPosition (start.getPosition());
        deleteRange (start, end);
    }

    if (text.isNotEmpty())
        document.insertText (caretPos, text);

    // Collapses any selection onto the caret and clears the column memory, as any typed edit ends
    // a vertical move.
    setSelection (caretPos, caretPos);
    columnToTryToMaintain = -1;
    updateCaretPosition();
    scrollToKeepCaretOnScreen();
}

void CodeEditorComponent::insertTextAtCaret (const juce::String& textToInsert) { insertText (textToInsert); }

bool CodeEditorComponent::deleteBackwards (bool moveInWholeWordSteps)
{
    if (readOnly)
        return false;

    if (isHighlightActive())
    {
        newTransaction();
        insertText ({});
        return true;
    }

    // Word deletion goes back to the previous word break. Otherwise one character is deleted,
    // unless the tab-stop rule below widens the range.
    auto start = moveInWholeWordSteps ? document.findWordBreakBefore (caretPos) : caretPos.movedBy (-1);
    if (! moveInWholeWordSteps && useSpacesForTabs)
    {
        // Inside leading blanks, Backspace removes blanks back to the previous tab stop.
        const auto line = caretPos.getLineText();
        const auto index = caretPos.getIndexInLine();
        // For example, with 4 spaces per tab and the caret at index 6 of a line of spaces, the
        // start becomes 4 and two spaces go; at index 4 it becomes 0. The rule applies only when
        // the caret is within a run of spaces from column 0.
        if (index > 0 && index <= leadingWhitespaceLength (line) && line.substring (0, index).containsOnly (" "))
            start = Position (document, caretPos.getLineNumber(), ((index - 1) / spacesPerTab) * spacesPerTab);
    }

    // At the document's start, movedBy(-1) cannot go lower, so the range is empty and nothing is
    // deleted.
    deleteRange (start, caretPos);
    scrollToKeepCaretOnScreen();
    return true;
}

bool CodeEditorComponent::deleteForwards (bool moveInWholeWordSteps)
{
    if (readOnly)
        return false;

    if (isHighlightActive())
    {
        newTransaction();
        insertText ({});
        return true;
    }

    const auto end = moveInWholeWordSteps ? document.findWordBreakAfter (caretPos) : caretPos.movedBy (1);
    deleteRange (caretPos, end);
    scrollToKeepCaretOnScreen();
    return true;
}

// With no selection the clipboard keeps its old text; the call still closes the current undo step.
bool CodeEditorComponent::copyToClipboard()
{
    newTransaction();
    const auto selection = document.getTextBetween (selectionStart, selectionEnd);
    if (selection.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (selection);
    return true;
}

// A read-only editor or an empty selection makes Cut behave as Copy. The closing transaction keeps
// later typing out of the cut's undo step.
bool CodeEditorComponent::cutToClipboard()
{
    copyToClipboard();
    if (! readOnly && isHighlightActive())
    {
        insertText ({});
        newTransaction();
    }
    return true;
}

// Closing the undo step on both sides makes the paste a step of its own, apart from the typing
// before and after it.
bool CodeEditorComponent::pasteFromClipboard()
{
    newTransaction();
    const auto clip = juce::SystemClipboard::getTextFromClipboard();
    if (clip.isNotEmpty())
        insertText (clip);
    newTransaction();
    return true;
}

bool CodeEditorComponent::undo()
{
    if (readOnly)
        return false;

    // followDocumentChanges is true only while the undo runs and goes back to its old value when
    // the setter leaves scope, even on an early exit.
    const juce::ScopedValueSetter<bool> following (followDocumentChanges, true);
    document.undo();
    scrollToKeepCaretOnScreen();
    return true;
}

bool CodeEditorComponent::redo()
{
    if (readOnly)
        return false;

    const juce::ScopedValueSetter<bool> following (followDocumentChanges, true);
    document.redo();
    scrollToKeepCaretOnScreen();
    return true;
}

//==============================================================================
void CodeEditorComponent::insertTabAtCaret()
{
    if (readOnly)
        return;

    // Tab typed among the blanks inside a line indents the text that follows them: the caret
    // goes to the end of the run before the tab goes in.
    auto runEnd = caretPos;
    const auto line = caretPos.getLineNumber();
    while (runEnd.getLineNumber() == line && (runEnd.getCharacter() == ' ' || runEnd.getCharacter() == '\t'))
        runEnd.moveBy (1);
    if (runEnd != caretPos)
        moveCaretTo (runEnd, false);

    if (! useSpacesForTabs)
    {
        insertTextAtCaret ("\t");
        return;
    }

    // Spaces up to the next tab stop, as a tab character would reach.
    const auto column = indexToColumn (caretPos.getLineNumber(), caretPos.getIndexInLine());
    // Fills up to the next tab stop. For example, with 4 spaces per tab, column 6 gets 2 spaces
    // and column 8 gets 4.
    const auto nextStop = (column / spacesPerTab + 1) * spacesPerTab;
    insertTextAtCaret (juce::String::repeatedString (" ", nextStop - column));
}

// Shifts the indentation of every selected line by a signed column count and rewrites each indent
// with getTabString. The work is one undo step, with transactions before and after.
void CodeEditorComponent::indentSelectedLines (int spacesToAdd)
{
    if (readOnly)
        return;

    newTransaction();
    const KeptSelection start (selectionStart), end (selectionEnd);
    const bool caretAtEnd = caretPos == selectionEnd;

    const auto firstLine = selectionStart.getLineNumber();
    auto lastLine = selectionEnd.getLineNumber();
    if (lastLine > firstLine && selectionEnd.getIndexInLine() == 0)
        --lastLine;

    for (int line = firstLine; line <= lastLine; ++line)
    {
        const auto text = document.getLine (line);
        const auto indent = leadingWhitespaceLength (text);
        // Blank lines are left alone so that indenting does not add trailing whitespace.
        if (indent == 0 && text.trim().isEmpty())
            continue;

        const auto columns = indexToColumn (line, indent);
        // Unindenting clamps at column 0. With 4 spaces per tab, an indent of 6 columns becomes 2
        // and an indent of 2 becomes 0; a line already at 0 is skipped.
        const auto newColumns = juce::jmax (0, columns + spacesToAdd);
        if (newColumns == columns)
            continue;

        const Position wsStart (document, line, 0), wsEnd (document, line, indent);
        deleteRange (wsStart, wsEnd);
        document.insertText (wsStart, getTabString (newColumns));
    }

    // Restores the selection through the kept ends and leaves the caret on the same side it was on
    // before.
    const auto newStart = start.get (document), newEnd = end.get (document);
    if (caretAtEnd)
        selectRegion (newStart, newEnd);
    else
        selectRegion (newEnd, newStart);
    newTransaction();
}

void CodeEditorComponent::indentSelection() { indentSelectedLines (spacesPerTab); }

void CodeEditorComponent::unindentSelection() { indentSelectedLines (-spacesPerTab); }

void CodeEditorComponent::commentSelection()
{
    if (readOnly)
        return;

    newTransaction();
    const KeptSelection start (selectionStart), end (selectionEnd);
    const bool caretAtEnd = caretPos == selectionEnd;
    const auto firstLine = selectionStart.getLineNumber(), lastLine = selectionEnd.getLineNumber();

    for (int line = firstLine; line <= lastLine; ++line)
    {
        // When a multi-line selection ends on a blank last line, that line gets no marker.
        if (line == lastLine && lastLine > firstLine && document.getLine (line).trim().isEmpty())
            continue;
        // The marker goes at column 0, in front of any indentation, so the indent keeps its column
        // count after the two characters.
        document.insertText (Position (document, line, 0), "//");
    }

    const auto newStart = start.get (document), newEnd = end.get (document);
    caretAtEnd ? selectRegion (newStart, newEnd) : selectRegion (newEnd, newStart);
    newTransaction();
}

void CodeEditorComponent::uncommentSelection()
{
    if (readOnly)
        return;

    newTransaction();
    const KeptSelection start (selectionStart), end (selectionEnd);
    const bool caretAtEnd = caretPos == selectionEnd;
    const auto firstLine = selectionStart.getLineNumber(), lastLine = selectionEnd.getLineNumber();

    for (int line = firstLine; line <= lastLine; ++line)
    {
        // Removes only the first "//" after leading blanks, so "////x" becomes "//x", and lines
        // without one are left unchanged.
        const auto marker = commentMarkerIndex (document.getLine (line));
        if (marker >= 0)
            deleteRange (Position (document, line, marker), Position (document, line, marker + 2));
    }

    const auto newStart = start.get (document), newEnd = end.get (document);
    caretAtEnd ? selectRegion (newStart, newEnd) : selectRegion (newEnd, newStart);
    newTransaction();
}

void CodeEditorComponent::insertIndentedNewLine()
{
    if (readOnly)
        return;

    // The selection is deleted in its own undo step, and the caret moves to where it began before
    // the line break goes in.
    if (isHighlightActive())
    {
        const Position start (selectionStart), end (selectionEnd);
        newTransaction();
        deleteRange (start, end);
        moveCaretTo (start, false);
    }

    const auto line = caretPos.getLineText();
    // The new line copies the leading blanks of the whole current line, even when the caret sits
    // inside them; for example, Return in "    if" starts the next line with four spaces.
    insertTextAtCaret (document.getNewLineCharacters() + line.substring (0, leadingWhitespaceLength (line)));
    scrollToKeepCaretOnScreen();
}

void CodeEditorComponent::handleReturnKey() { insertIndentedNewLine(); }

void CodeEditorComponent::handleTabKey() { insertTabAtCaret(); }

// Escape only closes the current undo step, so the next typing cannot be merged with the earlier
// text.
void CodeEditorComponent::handleEscapeKey() { newTransaction(); }

//==============================================================================
bool CodeEditorComponent::keyPressed (const juce::KeyPress& key)
{
    // JUCE's text-editor key mapper handles caret movement, deletion and clipboard keys first; the
    // keys below are tried only when it did not handle the key.
    if (! juce::TextEditorKeyMapper<CodeEditorComponent>::invokeKeyFunction (*this, key))
    {
        if (readOnly)
            return false;

        const auto mods = key.getModifiers();
        // Shift+Tab without a selection does nothing, but the key is still reported as handled.
        if (key == juce::KeyPress (juce::KeyPress::tabKey) || key.getTextCharacter() == '\t')
        {
            if (! isHighlightActive())
            {
                if (! mods.isShiftDown())
                    handleTabKey();
            }
            else if (mods.isShiftDown())
            {
                unindentSelection();
            }
            else
            {
                indentSelection();
            }
        }
        else if (key == juce::KeyPress ('/', juce::ModifierKeys::ctrlModifier, 0))
        {
            // Whether to comment or uncomment depends on the first selected line alone; a mixed
            // selection follows that line.
            const auto firstLine = isHighlightActive() ? selectionStart.getLineNumber() : caretPos.getLineNumber();
            if (commentMarkerIndex (document.getLine (firstLine)) >= 0)
                uncommentSelection();
            else
                commentSelection();
        }
        else if (key == juce::KeyPress (juce::KeyPress::returnKey))
        {
            handleReturnKey();
        }
        else if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            handleEscapeKey();
        }
        else if (key == juce::KeyPress ('[', juce::ModifierKeys::ctrlModifier, 0))
        {
            unindentSelection();
        }
        else if (key == juce::KeyPress (']', juce::ModifierKeys::ctrlModifier, 0))
        {
            indentSelection();
        }
        else if (key.getTextCharacter() >= ' ')
        {
            insertTextAtCaret (juce::String::charToString (key.getTextCharacter()));
        }
        else
        {
            return false;
        }
    }

    // Every handled key refreshes the scroll bars, since an edit can change the line count and the
    // line lengths.
    updateScrollBars();
    return true;
}
} // namespace Code
