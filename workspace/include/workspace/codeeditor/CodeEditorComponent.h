// The text editor under every source tab: JUCE's document and tokeniser drawn, edited and
// scrolled by a component of our own, so that the gutter, the overlay scroll bars and the
// key handling can be what the source editor needs while everything else behaves as a
// user of JUCE's code editor expects.
#pragma once

#include "workspace/codeeditor/CodeDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

namespace Code
{
class CodeEditorComponent : public juce::Component,
                            public juce::ApplicationCommandTarget,
                            public juce::TextInputTarget,
                            private juce::ScrollBar::Listener
{
public:
    using Position = juce::CodeDocument::Position;
    using ColourScheme = juce::CodeEditorComponent::ColourScheme;

    /** Colours looked up on the component and its look, with JUCE's code editor's ids so
        that looks which know those ids colour this editor too. */
    enum ColourIds
    {
        backgroundColourId = juce::CodeEditorComponent::backgroundColourId,
        highlightColourId = juce::CodeEditorComponent::highlightColourId,
        defaultTextColourId = juce::CodeEditorComponent::defaultTextColourId,
        lineNumberBackgroundId = juce::CodeEditorComponent::lineNumberBackgroundId,
        lineNumberTextId = juce::CodeEditorComponent::lineNumberTextId
    };

    /** The line-number strip at the left edge. It paints the numbers and takes no clicks;
        a derived strip can add marks between background and numbers and report clicks
        through handleGutterClick(). */
    class GutterComponent : public juce::Component
    {
    public:
        explicit GutterComponent (CodeEditorComponent& owner);
        void paint (juce::Graphics&) override;

    protected:
        CodeEditorComponent& editor;

        /** The 1-based document line beside the given y (may lie beyond the document). */
        int lineAt (int y) const;
        /** The top of a 0-based document line in this component. */
        int lineTop (int line) const;
        void paintBackground (juce::Graphics&);
        void paintLineNumbers (juce::Graphics&);
    };

    /** An editor of the document, coloured by the tokeniser (null: one colour); neither is
        owned and both must outlive the editor. */
    CodeEditorComponent (CodeDocument& document, juce::CodeTokeniser* tokeniser);
    ~CodeEditorComponent() override;

    CodeDocument& getDocument() const noexcept { return document; }

    /** Replaces the text, clears the undo history and puts the caret at the start. */
    void loadContent (const juce::String& newContent);

    //==============================================================================
    // Overridable operations, in the order derived editors rely on.

    /** Shows or hides the line-number gutter (a fresh stock gutter) and lays out again. */
    virtual void setLineNumbersShown (bool shouldBeShown);
    /** Called by a gutter that reports clicks, with the 1-based line; does nothing here. */
    virtual void handleGutterClick (int line);
    virtual bool copyToClipboard();
    virtual bool cutToClipboard();
    virtual bool pasteFromClipboard();
    /** Return: insertIndentedNewLine(). */
    virtual void handleReturnKey();
    /** Tab without a selection: insertTabAtCaret(). */
    virtual void handleTabKey();
    virtual void handleEscapeKey();
    /** Called after the first visible line or column changed. */
    virtual void editorViewportPositionChanged();
    virtual void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClickEvent);
    virtual void performPopupMenuAction (int menuItemID);

protected:
    /** Reaction to an insertion or deletion of the characters start..end of the document:
        retokenise, repaint, keep caret and selection sensible, update the scroll bars. */
    virtual void codeDocumentChanged (int startIndex, int endIndex);
    /** Puts the caret component on the caret's character. */
    virtual void updateCaretPosition();

public:
    //==============================================================================
    float getCharWidth() const noexcept { return charWidth; }
    int getLineHeight() const noexcept { return lineHeight; }
    int getNumLinesOnScreen() const noexcept { return linesOnScreen; }
    int getFirstLineOnScreen() const noexcept { return firstLineOnScreen; }
    int getNumColumnsOnScreen() const noexcept { return columnsOnScreen; }
    bool areLineNumbersShown() const noexcept { return showLineNumbers; }

    Position getCaretPos() const { return caretPos; }
    Position getSelectionStart() const { return selectionStart; }
    Position getSelectionEnd() const { return selectionEnd; }

    /** Moves the caret; with selecting, the selection runs from its fixed end to the caret. */
    void moveCaretTo (const Position& newPos, bool selecting);
    /** The character's box relative to this component's top left. */
    juce::Rectangle<int> getCharacterBounds (const Position& pos) const;
    /** The document position nearest to a point of this component. */
    Position getPositionAt (int x, int y) const;

    bool moveCaretLeft (bool moveInWholeWordSteps, bool selecting);
    bool moveCaretRight (bool moveInWholeWordSteps, bool selecting);
    bool moveCaretUp (bool selecting);
    bool moveCaretDown (bool selecting);
    bool scrollDown();
    bool scrollUp();
    bool pageUp (bool selecting);
    bool pageDown (bool selecting);
    bool moveCaretToTop (bool selecting);
    bool moveCaretToStartOfLine (bool selecting);
    bool moveCaretToEnd (bool selecting);
    bool moveCaretToEndOfLine (bool selecting);
    bool deleteBackwards (bool moveInWholeWordSteps);
    bool deleteForwards (bool moveInWholeWordSteps);
    bool undo();
    bool redo();
    bool selectAll();
    void deselectAll();
    void selectRegion (const Position& start, const Position& end);

    void scrollToLine (int newFirstLineOnScreen);
    void scrollBy (int deltaLines);
    void scrollToColumn (int newFirstColumnOnScreen);
    void scrollToKeepCaretOnScreen();

    /** Inserts text at the caret, replacing the selection; every typed character and every
        line break of the Return key arrive here. */
    void insertTextAtCaret (const juce::String& textToInsert) override;
    /** A tab character (or blanks to the next tab stop when spaces are used for tabs). */
    void insertTabAtCaret();
    /** Indents, or unindents, the selected lines (or the caret's) by the tab width. */
    void indentSelection();
    void unindentSelection();
    /** Puts "//" at column 0 of each selected line (a trailing blank line of a selection
        over several lines is skipped). */
    void commentSelection();
    /** Removes the "//" that follows the leading whitespace of each selected line. */
    void uncommentSelection();
    /** Replaces the selection by a line break plus the caret line's leading whitespace. */
    void insertIndentedNewLine();

    bool isHighlightActive() const noexcept;

    /** Takes the keyboard for a click into the text or its gutter: asks the X server for the
        input focus when the window lacks it, and stays the focused component once the
        window's focus change arrives. Does nothing when the editor cannot be focused. */
    void grabKeyboardFocusForClick();

    //==============================================================================
    void setTabSize (int numSpacesPerTab, bool insertSpacesInsteadOfTabCharacters);
    int getTabSize() const noexcept { return spacesPerTab; }
    bool areSpacesInsertedForTabs() const noexcept { return useSpacesForTabs; }
    /** Leading whitespace that spans the given number of columns. */
    juce::String getTabString (int numSpaces) const;

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    void setReadOnly (bool shouldBeReadOnly) noexcept;
    bool isReadOnly() const noexcept { return readOnly; }

    void setColourScheme (const ColourScheme& scheme);
    const ColourScheme& getColourScheme() const noexcept { return colourScheme; }
    juce::Colour getColourForTokenType (int tokenType) const;

    void setScrollbarThickness (int thickness);
    int getScrollbarThickness() const noexcept { return scrollbarThickness; }

    juce::ScrollBar& getVerticalScrollBar() noexcept { return verticalScrollBar; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontalScrollBar; }
    GutterComponent* getGutter() const noexcept { return gutter.get(); }
    juce::CaretComponent* getCaretComponent() const noexcept { return caret.get(); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void lookAndFeelChanged() override;

    // TextInputTarget
    bool isTextInputActive() const override;
    juce::Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion (const juce::Range<int>& newRange) override;
    void setTemporaryUnderlining (const juce::Array<juce::Range<int>>&) override {}
    juce::String getTextInRange (const juce::Range<int>& range) const override;
    int getCaretPosition() const override { return caretPos.getPosition(); }
    juce::Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getTotalNumChars() const override { return document.getNumCharacters(); }
    int getCharIndexForPoint (juce::Point<int> point) const override;
    juce::RectangleList<int> getTextBounds (juce::Range<int> textRange) const override;

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

protected:
    /** Left edge of the text: 25 pixels with line numbers, 5 without. */
    int getGutterSize() const noexcept;
    /** Replaces the gutter (derived editors install their own kind) and lays out again. */
    void installGutter (std::unique_ptr<GutterComponent> newGutter);
    /** Visual column of a character index of a line, tabs expanded. */
    int indexToColumn (int line, int index) const;
    /** Index in the line of the character nearest to a visual column. */
    int columnToIndex (int line, int column) const;

private:
    class DocumentListener;
    struct TokenRun
    {
        int start, end, type;
    };

    CodeDocument& document;
    juce::CodeTokeniser* tokeniser;
    juce::Font font;
    int firstLineOnScreen = 0, spacesPerTab = 4;
    float charWidth = 0;
    int lineHeight = 0, linesOnScreen = 0, columnsOnScreen = 0;
    int scrollbarThickness = 16, columnToTryToMaintain = -1;
    bool readOnly = false, useSpacesForTabs = false, showLineNumbers = false, followDocumentChanges = false;
    double xOffset = 0;
    juce::uint32 lastTypingTime = 0;
    Position caretPos, selectionStart, selectionEnd;
    std::unique_ptr<juce::CaretComponent> caret;
    juce::ScrollBar verticalScrollBar { true }, horizontalScrollBar { false };
    std::unique_ptr<GutterComponent> gutter;
    std::unique_ptr<DocumentListener> documentListener;
    ColourScheme colourScheme;

    // Token starts at least every tokenCacheStep lines from the document's start, so that
    // painting a line tokenises only from the nearest one before it.
    static constexpr int tokenCacheStep = 16;
    std::vector<int> tokenCache { 0 };

    void setSelection (const Position& anchor, const Position& end);
    void insertText (const juce::String& text);
    void deleteRange (const Position& start, const Position& end);
    void newTransaction();
    void indentSelectedLines (int spacesToAdd);
    void moveLineDelta (int delta, bool selecting);
    void scrollToLineInternal (int line);
    void scrollToColumnInternal (double column);
    void updateScrollBars();
    void repaintText();

    void forgetTokensFrom (int position);
    juce::CodeDocument::Iterator tokenIteratorBefore (int position);
    void tokeniseLines (int firstLine, int lastLine, std::vector<std::vector<TokenRun>>& runs);
    void paintLine (juce::Graphics&, int line, const std::vector<TokenRun>& runs, int y);
    void paintSelection (juce::Graphics&, int line, int y);

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    bool performCommand (juce::CommandID);

    JUCE_DECLARE_NON_COPYABLE (CodeEditorComponent)
};
} // namespace Code
