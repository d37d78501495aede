/*
 * Drives the code editor with single key presses and checks the resulting text, caret and
 * selection, written in EditorFixture's marked notation through setMarked and getMarked. The key
 * table holds one row per behaviour of Tab, Shift+Tab, Ctrl+[, Ctrl+], Ctrl+/, Return, Escape and
 * printable keys, and each row builds a fresh editor over the fixture's document and tokeniser.
 * Further tests cover undo steps of the comment toggle, Ctrl+Up and Ctrl+Down scrolling, tabs as
 * spaces, read-only refusal, the document's line break, and typing through the overridable
 * handlers.
 */
#include "EditorFixture.h"

#include <functional>
#include <vector>

namespace WorkspaceTest
{
namespace
{
using Key = juce::KeyPress;
const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);

// One row of the key table: what labels the trace, before and after are marked text, and consumed
// is what keyPressed must return; only the last row expects false.
struct KeyCase
{
    const char* what;
    const char* before;
    Key key;
    const char* after;
    bool consumed = true;
};

// Notation: "|" caret, "«»" selection with the caret at "»" (see EditorFixture).
std::vector<KeyCase> keyCases()
{
    // Tab keys carry a tab as their text character, while the Ctrl shortcuts, Return and Escape
    // carry 0, so whatever edit they make must come from key code and modifiers.
    const Key tab (Key::tabKey, none, '\t'), shiftTab (Key::tabKey, shift, '\t');
    const Key slash ('/', ctrl, 0), open ('[', ctrl, 0), close (']', ctrl, 0);
    const Key enter (Key::returnKey, none, 0), escape (Key::escapeKey, none, 0);

    // Worked cases: Ctrl+/ follows the first selected line, so «//a\nb» only uncomments while
    // «a\n//b» comments both into ////b; Shift+Tab strips at most one level per line, so two
    // spaces go entirely but only one of two tabs.
    return {
        { "Tab without a selection inserts a tab character", "ab|c", tab, "ab\t|c" },
        { "Tab on blanks inside a line first moves to the next word", "a|  b", tab, "a  \t|b" },
        { "Tab with a selection indents the lines instead of replacing it", "«a\nb»", tab, "«\ta\n\tb»" },
        { "Tab with a selection inside one line indents that line", "x«ab»c", tab, "\tx«ab»c" },
        { "a selection ending in column 0 leaves its last line alone", "«a\n»b", tab, "«\ta\n»b" },
        { "blank lines are not indented", "«a\n\nb»", tab, "«\ta\n\n\tb»" },
        { "Shift+Tab with a selection unindents the lines", "«\ta\n    b»", shiftTab, "«a\nb»" },
        { "Shift+Tab never unindents below column 0", "«  a\n\t\tb»", shiftTab, "«a\n\tb»" },
        { "Shift+Tab without a selection changes nothing", "\ta|b", shiftTab, "\ta|b" },
        { "Ctrl+] indents the caret's line", "a|b", close, "\ta|b" },
        { "Ctrl+] indents every selected line", "«a\nb»", close, "«\ta\n\tb»" },
        { "Ctrl+[ unindents the caret's line", "\t\ta|b", open, "\ta|b" },
        { "Ctrl+[ on an unindented line changes nothing", "a|b", open, "a|b" },
        { "Ctrl+/ comments the caret's line at column 0", "  a|b", slash, "//  a|b" },
        { "Ctrl+/ comments three selected lines", "«a\n  b\nc»", slash, "«//a\n//  b\n//c»" },
        { "Ctrl+/ uncomments lines, also after indentation", "«//a\n  //b\n//c»", slash, "«a\n  b\nc»" },
        { "Ctrl+/ over a commented then an uncommented line only uncomments", "«//a\nb»", slash, "«a\nb»" },
        { "Ctrl+/ over an uncommented then a commented line comments both", "«a\n//b»", slash, "«//a\n////b»" },
        { "Ctrl+/ skips a blank last line of a selection", "«a\n  »", slash, "«//a\n  »" },
        { "Ctrl+/ sees a comment after blanks, tabs and carriage returns", "\t //a|", slash, "\t a|" },
        { "Return keeps the line's indentation", "\t  ab|c", enter, "\t  ab\n\t  |c" },
        { "Return replaces the selection", "  a«b»c", enter, "  a\n  |c" },
        { "Return on an unindented line indents nothing", "ab|", enter, "ab\n|" },
        { "Escape is consumed and changes nothing", "a|b", escape, "a|b" },
        { "a printable key is inserted", "a|b", Key ('x', none, 'x'), "ax|b" },
        { "a printable key replaces the selection", "a«bc»d", Key ('x', none, 'x'), "ax|d" },
        { "a control key without text is not consumed", "a|b", Key ('b', ctrl, 0), "a|b", false },
    };
}
} // namespace

// An empty subclass so that TEST_F has the suite name CodeEditorKeys while using EditorFixture's
// document, tokeniser and helpers.
class CodeEditorKeys : public EditorFixture
{};

TEST_F (CodeEditorKeys, EveryRowOfTheKeyTableEditsAsDescribed)
{
    for (const auto& row : keyCases())
    {
        SCOPED_TRACE (row.what);
        Code::CodeEditorComponent editor (document, &tokeniser);
        editor.setBounds (0, 0, 400, 200);
        setMarked (editor, juce::CharPointer_UTF8 (row.before));

        // The return value says whether the editor handled the key: Escape must be handled without
        // an edit, the text-less Ctrl+B must not be.
        EXPECT_EQ (editor.keyPressed (row.key), row.consumed);
        EXPECT_EQ (str (getMarked (editor)), str (juce::CharPointer_UTF8 (row.after)));
    }
}

TEST_F (CodeEditorKeys, CommentToggleTwiceRestoresTheLinesAndIsOneUndoStepEach)
{
    Code::CodeEditorComponent editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    // The literal is split after each hex escape because a C++ hex escape swallows every following
    // hex digit, so the leading a would otherwise join it.
    setMarked (editor,
               juce::CharPointer_UTF8 ("\xc2\xab"
                                       "a\n  b\nc"
                                       "\xc2\xbb"));
    const Key slash ('/', ctrl, 0);

    editor.keyPressed (slash);
    EXPECT_EQ (document.getAllContent(), "//a\n//  b\n//c");
    editor.keyPressed (slash);
    EXPECT_EQ (document.getAllContent(), "a\n  b\nc");

    // Ctrl+Z goes through keyPressed as undo; the first restores only the commented text, showing
    // the second toggle was one step, and the second undoes the first toggle.
    editor.keyPressed (Key ('z', ctrl, 0));
    EXPECT_EQ (document.getAllContent(), "//a\n//  b\n//c");
    editor.keyPressed (Key ('z', ctrl, 0));
    EXPECT_EQ (document.getAllContent(), "a\n  b\nc");
}

// As in JUCE's own code editor and most others: Ctrl+Down moves the view one line down the
// document, Ctrl+Up one line back, and the caret is kept on screen.
TEST_F (CodeEditorKeys, CtrlDownAndCtrlUpScrollTheViewByALineAndKeepTheCaretOnScreen)
{
    Code::CodeEditorComponent editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    juce::String text;
    for (int line = 0; line < 100; ++line)
        text << "line " << line << "\n";
    editor.loadContent (text);
    const auto visible = editor.getNumLinesOnScreen();
    ASSERT_GT (visible, 2);

    struct Step
    {
        int keyCode;
        int firstLine, caretLine;
    };
    const int last = visible - 1;
    const Step steps[] {
        { Key::downKey, 1, 1 }, // the caret on line 0 would leave the screen
        { Key::downKey, 2, 2 }, //
        { Key::upKey, 1, 2 },   // the caret is still on screen
        { Key::upKey, 0, 2 },   //
        { Key::upKey, 0, 2 },   // the top of the document stops the view
    };

    editor.moveCaretTo ({ document, 0, 0 }, false);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.keyCode == Key::downKey ? "Ctrl+Down" : "Ctrl+Up");
        EXPECT_TRUE (editor.keyPressed (Key (step.keyCode, ctrl, 0)));
        EXPECT_EQ (editor.getFirstLineOnScreen(), step.firstLine);
        EXPECT_EQ (editor.getCaretPos().getLineNumber(), step.caretLine);
    }

    // A caret on the last visible line moves up with it when the view goes back.
    editor.scrollToLine (10);
    // With 10 lines on screen, last is 9: the view shows 10 to 19 with the caret on 19, and after
    // Ctrl+Up it shows 9 to 18, pulling the caret to 18.
    editor.moveCaretTo ({ document, 10 + last, 0 }, false);
    EXPECT_TRUE (editor.keyPressed (Key (Key::upKey, ctrl, 0)));
    EXPECT_EQ (editor.getFirstLineOnScreen(), 9);
    EXPECT_EQ (editor.getCaretPos().getLineNumber(), 9 + last);
}

TEST_F (CodeEditorKeys, TabWithSpacesForTabsFillsToTheNextTabStop)
{
    Code::CodeEditorComponent editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    editor.setTabSize (4, true);

    // Spaces fill to the next multiple of 4: in ab|c the caret is at column 2, so two spaces reach
    // 4; in abcd| it is at 4, so four spaces reach 8.
    const std::pair<const char*, const char*> cases[] {
        { "|a", "    |a" },       { "ab|c", "ab  |c" },
        { "abcd|", "abcd    |" }, { "\tx|", "\tx   |" }, // the tab character reaches column 4
        { "a|  b", "a   |b" },                           // the blanks are passed over first: column 3 to 4
    };
    for (const auto& [before, after] : cases)
    {
        SCOPED_TRACE (before);
        setMarked (editor, before);
        EXPECT_TRUE (editor.keyPressed (Key (Key::tabKey, none, '\t')));
        EXPECT_EQ (str (getMarked (editor)), after);
    }
}

TEST_F (CodeEditorKeys, ReadOnlyEditorMovesTheCaretButRefusesEdits)
{
    Code::CodeEditorComponent editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    setMarked (editor, "a|b");
    editor.setReadOnly (true);

    // Edits report the key as not consumed while the caret key is handled; the marked text then
    // shows the caret moved and the text unchanged.
    EXPECT_FALSE (editor.keyPressed (Key ('x', none, 'x')));
    EXPECT_FALSE (editor.keyPressed (Key (Key::returnKey)));
    EXPECT_FALSE (editor.keyPressed (Key (Key::backspaceKey)));
    EXPECT_TRUE (editor.keyPressed (Key (Key::rightKey)));
    EXPECT_EQ (str (getMarked (editor)), "ab|");
}

namespace
{
// Records what arrives at the overridable insertion, as a derived source editor would.
class RecordingEditor : public Code::CodeEditorComponent
{
public:
    using CodeEditorComponent::CodeEditorComponent;

    void insertTextAtCaret (const juce::String& text) override
    {
        inserted.add (text);
        CodeEditorComponent::insertTextAtCaret (text);
    }

    void handleReturnKey() override
    {
        ++returns;
        CodeEditorComponent::handleReturnKey();
    }

    void handleTabKey() override
    {
        ++tabs;
        CodeEditorComponent::handleTabKey();
    }

    juce::StringArray inserted;
    int returns = 0, tabs = 0;
};
} // namespace

TEST_F (CodeEditorKeys, TypedCharactersAndReturnReachTheOverridableOperations)
{
    RecordingEditor editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    setMarked (editor, "  x|");

    type (editor, "{}");
    editor.keyPressed (Key (Key::returnKey));
    editor.keyPressed (Key (Key::tabKey, none, '\t'));

    // Each typed character arrives as its own insertion, Return inserts the break plus the line's
    // two-space indentation as one string, and Tab arrives as a tab; each handler ran once.
    EXPECT_EQ (editor.inserted, juce::StringArray ({ "{", "}", "\n  ", "\t" }));
    EXPECT_EQ (editor.returns, 1);
    EXPECT_EQ (editor.tabs, 1);
    EXPECT_EQ (str (getMarked (editor)), "  x{}\n  \t|");
}

TEST_F (CodeEditorKeys, ReturnUsesTheDocumentsLineBreak)
{
    Code::CodeEditorComponent editor (document, &tokeniser);
    editor.setBounds (0, 0, 400, 200);
    setMarked (editor, "\tab|");
    document.setNewLineCharacters ("\r\n");

    editor.keyPressed (Key (Key::returnKey));
    // Return takes its break from the document's setting, changed here after the text was loaded,
    // and follows it with the line's tab indentation.
    EXPECT_EQ (document.getAllContent(), "\tab\r\n\t");
}
} // namespace WorkspaceTest
