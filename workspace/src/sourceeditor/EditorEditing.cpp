// Keys, brace-aware indentation, the block-comment toggle and bracket matching of the
// source editor.
#include "workspace/sourceeditor/Editor.h"

#include "sourceeditor/CompletionTrigger.h"
#include "workspace/codeeditor/SourceMask.h"

namespace Code
{
namespace
{
// Copies the text into one char32_t per code point, so that an index into the result is a
// character position of the document, which is how handleReturnKey and insertTextAtCaret index it.
std::u32string toCodePoints (const juce::String& text)
{
    std::u32string result;
    result.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());
    return result;
}

juce::String fromCodePoints (std::u32string_view text)
{
    juce::String result;
    result.preallocateBytes (text.size());
    for (auto c : text)
        result << juce::String::charToString ((juce::juce_wchar) c);
    return result;
}

// Counts only spaces and tabs; for example "  \tx" gives 3, and a line that is all blanks gives
// its full length.
int leadingWhitespaceLength (const juce::String& line)
{
    int n = 0;
    while (n < line.length() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return n;
}

bool isBracket (juce::juce_wchar c) noexcept
{
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}
} // namespace

// Gives the whole document as code points after maskCommentsAndStrings, which is the input for the
// bracket table.
std::u32string Editor::maskedText() const
{
    return maskCommentsAndStrings (toCodePoints (getDocument().getAllContent()));
}

//==============================================================================
bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Ctrl+/ and Ctrl+Space only fire with Ctrl alone, so Ctrl+Shift or Ctrl+Alt with the same
    // keys reach the base editor.
    const bool ctrlOnly = mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown();

    // When toggleBlockComment declines by returning false, the key continues on to the base
    // handler.
    if (! isReadOnly() && ctrlOnly && key.getKeyCode() == '/' && toggleBlockComment())
        return true;

    if (ctrlOnly && key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        requestCompletion (CompletionRequests::explicitRequest);
        return true;
    }

    // The base handler runs first, so the typed character is already in the document when the
    // completion trigger is checked.
    if (! CodeEditorComponent::keyPressed (key))
        return false;

    const auto typed = key.getTextCharacter();
    if (typed == '.' || typed == ':' || typed == '>')
    {
        const auto caret = getCaretPos();
        // The text before the caret on its line decides whether "obj.", "a->" or "ns::" should
        // open completion on its own.
        if (shouldAutoComplete (caret.getLineText().substring (0, caret.getIndexInLine())))
            requestCompletion (CompletionRequests::automaticRequest);
    }
    return true;
}

bool Editor::toggleBlockComment()
{
    if (! isHighlightActive())
        return false;

    auto& document = getDocument();
    const auto start = getSelectionStart(), end = getSelectionEnd();
    if (start.getLineNumber() != end.getLineNumber())
        return false;

    const auto a = start.getPosition(), b = end.getPosition();
    // Remembers which end the caret was on, so select puts it back on the same end after the edit.
    const bool caretAtStart = getCaretPos() == start;
    const auto line = start.getLineText();
    const auto selected = document.getTextBetween (start, end);
    // The selection counts as the whole line when it starts at or before the indentation and ends
    // at or after the last non-blank character; for "  foo();  " that means a start index of at
    // most 2 and an end of at least 8.
    const bool wholeLine = start.getIndexInLine() <= leadingWhitespaceLength (line)
        && end.getIndexInLine() >= line.trimEnd().length();

    auto select = [&] (int from, int to) {
        if (caretAtStart)
            selectRegion ({ document, to }, { document, from });
        else
            selectRegion ({ document, from }, { document, to });
    };

    auto textAt = [&] (int from, int to) {
        return document.getTextBetween ({ document, juce::jmax (0, from) }, { document, to });
    };

    if (a >= 2 && textAt (a - 2, a) == "/*" && textAt (b, b + 2) == "*/")
    {
        // A new transaction makes a single undo restore both markers.
        document.newTransaction();
        document.deleteSection ({ document, b }, { document, b + 2 });
        document.deleteSection ({ document, a - 2 }, { document, a });
        select (a - 2, b - 2);
        return true;
    }

    auto replaceSelection = [&] (const juce::String& text, int from, int to) {
        document.newTransaction();
        document.deleteSection ({ document, a }, { document, b });
        document.insertText ({ document, a }, text);
        select (from, to);
    };

    if (selected.length() >= 4 && selected.startsWith ("/*") && selected.endsWith ("*/"))
    {
        replaceSelection (selected.substring (2, selected.length() - 2), a, b - 4);
        return true;
    }

    if (wholeLine)
        return false;

    // A selection that already holds a lone marker is left unchanged, but the key is still
    // consumed; otherwise the new selection, a + 2 to b + 2, is the original text inside the
    // markers.
    if (! selected.contains ("/*") && ! selected.contains ("*/"))
        replaceSelection ("/*" + selected + "*/", a + 2, b + 2);
    return true;
}

//==============================================================================
void Editor::handleReturnKey()
{
    if (isReadOnly())
        return;

    auto& document = getDocument();
    // Everything this key inserts goes into one transaction, so a single undo removes the whole
    // newline and its indentation.
    document.newTransaction();

    const auto p = getSelectionStart().getPosition();
    const auto e = getSelectionEnd().getPosition();
    const auto text = toCodePoints (document.getAllContent());
    const auto masked = maskCommentsAndStrings (text);
    const auto nl = document.getNewLineCharacters();
    const auto step = areSpacesInsertedForTabs() ? juce::String::repeatedString (" ", getTabSize()) : "\t";
    // The indentation defaults to what leadingWhitespaceOfLine gives for the caret position, and
    // is replaced below when a block is opened or closed here.
    std::u32string indent (leadingWhitespaceOfLine (text, p));

    // A "}" that follows the caret (after blanks) is closed on its own line.
    auto closer = (size_t) e;
    while (closer < text.size() && (text[closer] == ' ' || text[closer] == '\t'))
        ++closer;
    // Only a '}' that survives masking counts, so a brace inside a comment or string does not pull
    // the caret line into a closing line.
    const bool hasCloser = closer < text.size() && text[closer] == '}' && masked[closer] == '}';

    // The masked text before the caret, with trailing whitespace removed; afterOpening is true
    // when the last code character before the caret is '{'.
    auto before = std::u32string_view (masked).substr (0, (size_t) p);
    while (! before.empty() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) before.back()))
        before.remove_suffix (1);

    const auto brace = findUnclosedBrace (masked, p);
    const bool afterOpening = ! before.empty() && before.back() == '{';
    // When a block is opened before the caret or closed after it, the new line takes the
    // indentation of the line holding the brace from findUnclosedBrace instead of the caret
    // line's.
    if (brace >= 0 && (afterOpening || hasCloser))
        indent = leadingWhitespaceOfLine (text, brace);

    const auto indentText = fromCodePoints (indent);
    if (afterOpening)
    {
        const auto opened = nl + indentText + step;
        if (hasCloser)
        {
            // Replaces everything from the caret to the '}', including the blanks between them.
            // For "if (x) {|}" with a four-space step, this inserts newline, four spaces, newline,
            // and the '}' ends up on its own line with the caret on the indented middle line.
            selectRegion ({ document, p }, { document, (int) closer });
            insertTextAtCaret (opened + nl + indentText);
            moveCaretTo ({ document, p + opened.length() }, false);
        }
        else
        {
            insertTextAtCaret (opened);
        }
    }
    else
    {
        // With no opening brace before the caret, this is a plain newline carrying either the
        // caret line's indentation or, when a '}' follows, that of the brace's line.
        insertTextAtCaret (nl + indentText);
    }

    scrollToKeepCaretOnScreen();
}

void Editor::insertTextAtCaret (const juce::String& textToInsert)
{
    // Only a lone "}" typed with no selection and nothing but blanks before the caret gets
    // re-indented, before it is inserted.
    if (textToInsert == "}" && ! isReadOnly() && ! isHighlightActive())
    {
        auto& document = getDocument();
        const auto caret = getCaretPos();
        const auto lineStart = Position (document, caret.getLineNumber(), 0);
        const auto beforeCaret = caret.getLineText().substring (0, caret.getIndexInLine());

        if (beforeCaret.trim().isEmpty())
        {
            // The prefix from the start of the document gets the new '}' appended, so the mask and
            // findUnclosedBrace see it as real code; if the mask changes that '}' (inside a
            // comment or string), nothing is re-indented.
            auto text = toCodePoints (document.getTextBetween ({ document, 0 }, caret));
            text.push_back ('}');
            const auto masked = maskCommentsAndStrings (text);
            const auto brace = masked.back() == '}' ? findUnclosedBrace (masked, (int) masked.size() - 1) : -1;

            if (brace >= 0)
            {
                const auto indent = fromCodePoints (leadingWhitespaceOfLine (text, brace));
                // For example, eight spaces before the caret inside a block opened on a line
                // indented by four are replaced by four, and the caret moves to the end of the new
                // indentation before the '}' goes in.
                if (indent != beforeCaret)
                {
                    document.newTransaction();
                    document.deleteSection (lineStart, caret);
                    document.insertText (lineStart, indent);
                    moveCaretTo ({ document, lineStart.getPosition() + indent.length() }, false);
                }
            }
        }
    }

    CodeEditorComponent::insertTextAtCaret (textToInsert);
}

//==============================================================================
void Editor::buildBracketTable()
{
    // Rebuilds the table from the masked text; matchBrackets calls this only while
    // bracketTableStale is set.
    bracketTable = Code::buildBracketTable (maskedText());
    bracketTableStale = false;
}

void Editor::repaintBracketPair()
{
    // A value of -1 means no bracket; each highlighted cell is repainted with a 2-pixel margin so
    // the old highlight is fully cleared.
    for (auto position : { bracketPair.first, bracketPair.second })
        if (position >= 0)
            repaint (getCharacterBounds ({ getDocument(), position }).expanded (2));
}

void Editor::updateCaretPosition()
{
    CodeEditorComponent::updateCaretPosition();
    matchBrackets();
}

void Editor::matchBrackets()
{
    // The old pair is repainted before it is reset, so its highlight disappears even when no new
    // pair is found.
    repaintBracketPair();
    bracketPair = { -1, -1 };

    if (isHighlightActive())
        return;

    const auto& document = getDocument();
    const auto caret = getCaretPos().getPosition();
    const auto size = document.getNumCharacters();

    // The character at the caret is tried before the one just behind it, so with the caret between
    // ")(" the '(' after it wins.
    for (auto position : { caret, caret - 1 })
    {
        if (position < 0 || position >= size)
            continue;
        if (! isBracket (Position (document, position).getCharacter()))
            continue;

        if (bracketTableStale)
            buildBracketTable();

        // The bounds check covers a table shorter than the document; a negative entry means the
        // bracket has no partner.
        if (juce::isPositiveAndBelow (position, (int) bracketTable.size()) && bracketTable[(size_t) position] >= 0)
        {
            bracketPair = { position, bracketTable[(size_t) position] };
            repaintBracketPair();
            return;
        }
    }
}
} // namespace Code
