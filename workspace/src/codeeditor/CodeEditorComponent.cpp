// Construction, layout, painting, scrolling, mouse and commands of the code editor; the
// editing operations and keys are in CodeEditorComponentEditing.cpp, the gutter in
// CodeEditorComponentGutter.cpp.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
class CodeEditorComponent::DocumentListener : public juce::CodeDocument::Listener
{
public:
    explicit DocumentListener (CodeEditorComponent& e) : editor (e) { editor.document.addListener (this); }
    ~DocumentListener() override { editor.document.removeListener (this); }

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override
    {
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

// The editing commands, in the order of the context menu; each is offered only when it
// could do something.
enum class Needs
{
    nothing,
    selection,
    writable,
    writableSelection,
    undoStep,
    redoStep
};

struct EditCommand
{
    juce::CommandID id;
    const char* name;
    const char* description;
    char key; // with the command modifier; 0: none
    bool withShift;
    Needs needs;
    bool startsGroup;
};

namespace Ids = juce::StandardApplicationCommandIDs;

constexpr EditCommand editCommands[] {
    { Ids::cut, "Cut", "Moves the selection to the clipboard.", 'x', false, Needs::writableSelection, true },
    { Ids::copy, "Copy", "Puts a copy of the selection on the clipboard.", 'c', false, Needs::selection, false },
    { Ids::paste, "Paste", "Puts the clipboard's text at the caret.", 'v', false, Needs::writable, false },
    { Ids::del, "Delete", "Removes the selection.", 0, false, Needs::writableSelection, false },
    { Ids::selectAll, "Select All", "Selects the whole document.", 'a', false, Needs::nothing, true },
    { Ids::undo, "Undo", "Takes back the last edit.", 'z', false, Needs::undoStep, true },
    { Ids::redo, "Redo", "Makes the last undone edit again.", 'z', true, Needs::redoStep, false },
};

bool isEditCommandUsable (Needs needs, bool writable, bool selected, juce::UndoManager& undo)
{
    switch (needs)
    {
        case Needs::nothing: return true;
        case Needs::selection: return selected;
        case Needs::writable: return writable;
        case Needs::writableSelection: return writable && selected;
        case Needs::undoStep: return writable && undo.canUndo();
        case Needs::redoStep: return writable && undo.canRedo();
    }
    return false;
}
} // namespace

CodeEditorComponent::CodeEditorComponent (CodeDocument& doc, juce::CodeTokeniser* codeTokeniser)
    : document (doc), tokeniser (codeTokeniser), caretPos (doc, 0, 0), selectionStart (doc, 0, 0),
      selectionEnd (doc, 0, 0)
{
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

    caret.reset (getLookAndFeel().createCaretComponent (this));
    addAndMakeVisible (caret.get());

    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    setColourScheme (tokeniser != nullptr ? tokeniser->getDefaultColourScheme() : ColourScheme());
    setLineNumbersShown (true);

    documentListener = std::make_unique<DocumentListener> (*this);
}

CodeEditorComponent::~CodeEditorComponent() { documentListener.reset(); }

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
    showLineNumbers = shouldBeShown;
    installGutter (shouldBeShown ? std::make_unique<GutterComponent> (*this) : nullptr);
}

void CodeEditorComponent::installGutter (std::unique_ptr<GutterComponent> newGutter)
{
    gutter = std::move (newGutter);
    if (gutter != nullptr)
        addAndMakeVisible (gutter.get());

    resized();
}

void CodeEditorComponent::handleGutterClick (int) {}
void CodeEditorComponent::editorViewportPositionChanged() {}

int CodeEditorComponent::getGutterSize() const noexcept { return showLineNumbers ? 25 : 5; }

//==============================================================================
void CodeEditorComponent::setTabSize (int numSpacesPerTab, bool insertSpacesInsteadOfTabCharacters)
{
    jassert (numSpacesPerTab > 0);
    useSpacesForTabs = insertSpacesInsteadOfTabCharacters;
    if (numSpacesPerTab != spacesPerTab)
    {
        spacesPerTab = numSpacesPerTab;
        resized();
        repaint();
    }
}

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
    linesOnScreen = juce::jmax (1, getHeight() / juce::jmax (1, lineHeight));
    columnsOnScreen = juce::jmax (1, (int) ((float) visibleWidth / juce::jmax (1.0f, charWidth)));

    updateCaretPosition();

    if (gutter != nullptr)
        gutter->setBounds (0, 0, getGutterSize() - 2, getHeight());

    verticalScrollBar.setBounds (getWidth() - scrollbarThickness, 0, scrollbarThickness, getHeight());
    horizontalScrollBar.setBounds (getGutterSize(), getHeight() - scrollbarThickness, visibleWidth, scrollbarThickness);
    updateScrollBars();
}

void CodeEditorComponent::updateScrollBars()
{
    verticalScrollBar.setRangeLimits (0, juce::jmax (document.getNumLines(), firstLineOnScreen + linesOnScreen));
    verticalScrollBar.setCurrentRange (firstLineOnScreen, linesOnScreen, juce::dontSendNotification);

    horizontalScrollBar.setRangeLimits (
        0, juce::jmax ((double) document.getMaximumLineLength(), xOffset + columnsOnScreen));
    horizontalScrollBar.setCurrentRange (xOffset, columnsOnScreen, juce::dontSendNotification);
}

void CodeEditorComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &verticalScrollBar)
        scrollToLineInternal ((int) newRangeStart);
    else
        scrollToColumnInternal (newRangeStart);
}

void CodeEditorComponent::scrollToLineInternal (int line)
{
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
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto line = caretPos.getLineNumber();
    if (line < firstLineOnScreen)
        scrollToLine (line);
    else if (line >= firstLineOnScreen + linesOnScreen)
        scrollToLine (line - linesOnScreen + 1);

    const auto column = indexToColumn (line, caretPos.getIndexInLine());
    if (column < xOffset)
        scrollToColumn (column);
    else if (column >= xOffset + columnsOnScreen)
        scrollToColumn (column + 1 - columnsOnScreen);
}

//==============================================================================
int CodeEditorComponent::indexToColumn (int line, int index) const
{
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
    const auto column = indexToColumn (pos.getLineNumber(), pos.getIndexInLine());
    return { juce::roundToInt ((column - xOffset) * charWidth) + getGutterSize(),
             (pos.getLineNumber() - firstLineOnScreen) * lineHeight, juce::roundToInt (charWidth), lineHeight };
}

CodeEditorComponent::Position CodeEditorComponent::getPositionAt (int x, int y) const
{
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
void CodeEditorComponent::forgetTokensFrom (int position)
{
    // The tokeniser may have looked a few characters past a token's end, so entries on the
    // line before the change are dropped too.
    const Position changed (document, position);
    const auto safe = Position (document, juce::jmax (0, changed.getLineNumber() - 1), 0).getPosition();
    auto firstStale = std::upper_bound (tokenCache.begin() + 1, tokenCache.end(), safe - 1);
    tokenCache.erase (firstStale, tokenCache.end());
}

juce::CodeDocument::Iterator CodeEditorComponent::tokenIteratorBefore (int position)
{
    const auto targetLine = Position (document, position).getLineNumber();

    // Extend the cache until its last entry is within one step of the target line.
    juce::CodeDocument::Iterator it (Position (document, tokenCache.back()));
    while (it.getLine() + tokenCacheStep < targetLine && ! it.isEOF())
    {
        const auto stopLine = it.getLine() + tokenCacheStep;
        while (it.getLine() < stopLine && ! it.isEOF())
        {
            const auto before = it.getPosition();
            tokeniser->readNextToken (it);
            if (it.getPosition() == before)
                it.skip();
        }

        if (it.getPosition() <= tokenCache.back())
            break;

        tokenCache.push_back (it.getPosition());
    }

    auto entry = std::upper_bound (tokenCache.begin(), tokenCache.end(), position);
    return juce::CodeDocument::Iterator (Position (document, *std::prev (entry)));
}

void CodeEditorComponent::tokeniseLines (int firstLine, int lastLine, std::vector<std::vector<TokenRun>>& runs)
{
    runs.assign ((size_t) (lastLine - firstLine + 1), {});
    if (tokeniser == nullptr)
        return;

    const auto firstStart = Position (document, firstLine, 0).getPosition();
    const auto lastEnd = lastLine + 1 < document.getNumLines() ? Position (document, lastLine + 1, 0).getPosition()
                                                               : document.getNumCharacters();

    auto it = tokenIteratorBefore (firstStart);
    while (! it.isEOF() && it.getPosition() < lastEnd)
    {
        const auto start = it.getPosition();
        const auto startLine = it.getLine();
        const auto type = tokeniser->readNextToken (it);
        if (it.getPosition() == start)
            it.skip();

        const auto end = it.getPosition();
        if (end <= firstStart)
            continue;

        // A token may span lines (block comments, continued preprocessor lines).
        for (int line = juce::jmax (startLine, firstLine); line <= juce::jmin (it.getLine(), lastLine); ++line)
            runs[(size_t) (line - firstLine)].push_back ({ start, end, type });
    }
}

void CodeEditorComponent::paintSelection (juce::Graphics& g, int line, int y)
{
    if (! isHighlightActive())
        return;

    const auto startLine = selectionStart.getLineNumber();
    const auto endLine = selectionEnd.getLineNumber();
    if (line < startLine || line > endLine)
        return;

    const auto firstColumn = line == startLine ? indexToColumn (line, selectionStart.getIndexInLine()) : 0;
    // A selection that goes on past the line's end covers its line break as one column.
    const auto textEnd = Position (document, line, std::numeric_limits<int>::max()).getIndexInLine();
    const auto lastColumn = line == endLine ? indexToColumn (line, selectionEnd.getIndexInLine())
                                            : indexToColumn (line, textEnd) + 1;

    const auto x1 = (float) getGutterSize() + (float) ((firstColumn - xOffset) * charWidth);
    const auto x2 = (float) getGutterSize() + (float) ((lastColumn - xOffset) * charWidth);
    g.setColour (findColour (highlightColourId));
    g.fillRect (juce::Rectangle<float> (x1, (float) y, juce::jmax (0.0f, x2 - x1), (float) lineHeight));
}

void CodeEditorComponent::paintLine (juce::Graphics& g, int line, const std::vector<TokenRun>& runs, int y)
{
    const Position lineStart (document, line, 0);
    const auto text = document.getLine (line);
    const auto baseline = (float) y + font.getAscent();
    const auto left = (float) getGutterSize() - (float) (xOffset * charWidth);
    const auto lineStartPos = lineStart.getPosition();
    const auto textLength = text.trimCharactersAtEnd ("\r\n").length();

    auto drawPiece = [&] (int from, int to, juce::Colour colour) {
        from = juce::jmax (0, from);
        to = juce::jmin (textLength, to);
        if (to <= from)
            return;

        auto piece = text.substring (from, to);
        if (piece.containsOnly (" \t"))
            return;

        auto column = indexToColumn (line, from);
        if (piece.containsChar ('\t'))
        {
            // Expand tabs against the line's own tab stops.
            juce::String expanded;
            for (auto c : piece)
            {
                const auto width = c == '\t' ? spacesPerTab - ((column + expanded.length()) % spacesPerTab) : 1;
                expanded << (c == '\t' ? juce::String::repeatedString (" ", width) : juce::String::charToString (c));
            }
            piece = expanded;
        }

        g.setColour (colour);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, piece, left + (float) column * charWidth, baseline);
        glyphs.draw (g);
    };

    if (tokeniser == nullptr)
    {
        drawPiece (0, textLength, findColour (defaultTextColourId));
        return;
    }

    for (const auto& run : runs)
        drawPiece (run.start - lineStartPos, run.end - lineStartPos, getColourForTokenType (run.type));
}

void CodeEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // Text runs under both scroll bars, up to their outer edges.
    g.reduceClipRegion (getGutterSize(), 0, verticalScrollBar.getRight() - getGutterSize(),
                        horizontalScrollBar.getBottom());
    g.setFont (font);

    const auto clip = g.getClipBounds();
    const auto first = juce::jmax (firstLineOnScreen, firstLineOnScreen + clip.getY() / juce::jmax (1, lineHeight));
    const auto last = juce::jmin (document.getNumLines() - 1,
                                  firstLineOnScreen + clip.getBottom() / juce::jmax (1, lineHeight));
    if (last < first)
        return;

    std::vector<std::vector<TokenRun>> runs;
    tokeniseLines (first, last, runs);

    for (int line = first; line <= last; ++line)
    {
        const auto y = (line - firstLineOnScreen) * lineHeight;
        paintSelection (g, line, y);
        paintLine (g, line, runs[(size_t) (line - first)], y);
    }
}

void CodeEditorComponent::repaintText() { repaint(); }

//==============================================================================
void CodeEditorComponent::codeDocumentChanged (int startIndex, int endIndex)
{
    forgetTokensFrom (startIndex);
    const Position start (document, startIndex), end (document, endIndex);

    updateCaretPosition();
    columnToTryToMaintain = -1;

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
    newTransaction();

    if (e.mods.isPopupMenu())
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        const auto clicked = getPositionAt (e.x, e.y);
        if (! isHighlightActive() || clicked.getPosition() < selectionStart.getPosition()
            || clicked.getPosition() > selectionEnd.getPosition())
            moveCaretTo (clicked, false);

        juce::PopupMenu menu;
        addPopupMenuItems (menu, &e);
        juce::Component::SafePointer<CodeEditorComponent> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result) {
            if (safeThis != nullptr && result != 0)
                safeThis->performPopupMenuAction (result);
        });
        return;
    }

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

    Position wordStart (clicked), wordEnd (clicked);
    document.findTokenContaining (clicked, wordStart, wordEnd);
    selectRegion (wordStart, wordEnd);
}

void CodeEditorComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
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

//==============================================================================
bool CodeEditorComponent::isTextInputActive() const { return ! readOnly; }

juce::Range<int> CodeEditorComponent::getHighlightedRegion() const
{
    return { selectionStart.getPosition(), selectionEnd.getPosition() };
}

void CodeEditorComponent::setHighlightedRegion (const juce::Range<int>& newRange)
{
    selectRegion ({ document, newRange.getStart() }, { document, newRange.getEnd() });
}

juce::String CodeEditorComponent::getTextInRange (const juce::Range<int>& range) const
{
    return document.getTextBetween ({ document, range.getStart() }, { document, range.getEnd() });
}

juce::Rectangle<int> CodeEditorComponent::getCaretRectangleForCharIndex (int index) const
{
    return getCharacterBounds ({ document, index });
}

int CodeEditorComponent::getCharIndexForPoint (juce::Point<int> point) const
{
    return getPositionAt (point.x, point.y).getPosition();
}

juce::RectangleList<int> CodeEditorComponent::getTextBounds (juce::Range<int> textRange) const
{
    juce::RectangleList<int> result;
    const Position start (document, textRange.getStart()), end (document, textRange.getEnd());

    for (int line = start.getLineNumber(); line <= end.getLineNumber(); ++line)
    {
        const Position from (document, line, line == start.getLineNumber() ? start.getIndexInLine() : 0);
        const Position to (document, line,
                           line == end.getLineNumber() ? end.getIndexInLine() : std::numeric_limits<int>::max());
        const auto a = getCharacterBounds (from), b = getCharacterBounds (to);
        result.add (a.withRight (juce::jmax (a.getRight(), b.getX())));
    }
    return result;
}

//==============================================================================
juce::ApplicationCommandTarget* CodeEditorComponent::getNextCommandTarget() { return findFirstTargetParentComponent(); }

void CodeEditorComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& command : editCommands)
        commands.add (command.id);
}

void CodeEditorComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    for (const auto& command : editCommands)
    {
        if (command.id != commandID)
            continue;

        result.setInfo (TRANS (command.name), TRANS (command.description), "Editing", 0);
        result.setActive (
            isEditCommandUsable (command.needs, ! readOnly, isHighlightActive(), document.getUndoManager()));
        if (command.key != 0)
            result.addDefaultKeypress (command.key,
                                       juce::ModifierKeys::commandModifier
                                           | (command.withShift ? juce::ModifierKeys::shiftModifier : 0));
        return;
    }
}

bool CodeEditorComponent::perform (const InvocationInfo& info) { return performCommand (info.commandID); }

bool CodeEditorComponent::performCommand (juce::CommandID commandID)
{
    switch (commandID)
    {
        case juce::StandardApplicationCommandIDs::cut: cutToClipboard(); break;
        case juce::StandardApplicationCommandIDs::copy: copyToClipboard(); break;
        case juce::StandardApplicationCommandIDs::paste: pasteFromClipboard(); break;
        case juce::StandardApplicationCommandIDs::del: insertText ({}); break;
        case juce::StandardApplicationCommandIDs::selectAll: selectAll(); break;
        case juce::StandardApplicationCommandIDs::undo: undo(); break;
        case juce::StandardApplicationCommandIDs::redo: redo(); break;
        default: return false;
    }
    return true;
}

void CodeEditorComponent::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent*)
{
    for (const auto& command : editCommands)
    {
        if (command.startsGroup && menu.getNumItems() > 0)
            menu.addSeparator();
        menu.addItem (command.id, TRANS (command.name),
                      isEditCommandUsable (command.needs, ! readOnly, isHighlightActive(), document.getUndoManager()));
    }
}

void CodeEditorComponent::performPopupMenuAction (int menuItemID) { performCommand (menuItemID); }
} // namespace Code
