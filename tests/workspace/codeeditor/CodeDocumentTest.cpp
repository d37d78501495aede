/*
 * Tests how Code::CodeDocument keeps breakpoint flags on one-based lines. It covers setting,
 * toggling and listing them, and how they follow their lines through typing, inserted or deleted
 * lines, line merges, undo and redo, and CRLF breaks. It checks that other listeners read the
 * flags already moved, and how replacing the content from a stream treats the undo history and the
 * save point. The helpers marks and listed turn the flags into a comma-separated string, so each
 * expectation compares text.
 */
#include "EditorFixture.h"

namespace WorkspaceTest
{
namespace
{
// Starts from an empty array because getBreakpoints appends to what the array already holds, as
// the test with the leading 9 shows.
juce::Array<int> marks (const Code::CodeDocument& document)
{
    juce::Array<int> lines;
    document.getBreakpoints (lines);
    return lines;
}

// Turns the line numbers into text in array order, e.g. {1, 2, 5} becomes "1,2,5".
std::string listed (const juce::Array<int>& lines)
{
    juce::StringArray texts;
    for (auto line : lines)
        texts.add (juce::String (line));
    return texts.joinIntoString (",").toStdString();
}

juce::KeyPress key (int code) { return juce::KeyPress (code); }
} // namespace

class CodeDocumentBreakpoints : public EditorFixture
{
protected:
    void SetUp() override
    {
        editor.setBounds (0, 0, 400, 300);
        editor.loadContent ("one\ntwo\nthree\nfour\nfive");
        document.setBreakpoint (3);
    }

    // The document and tokeniser live in the EditorFixture base, which is constructed before this
    // member, so the editor can bind to them.
    Code::CodeEditorComponent editor { document, &tokeniser };

    // Takes a one-based line like the breakpoint calls and subtracts one for the zero-based
    // Position; false moves the caret without selecting.
    void caretTo (int line, int index) { editor.moveCaretTo ({ document, line - 1, index }, false); }
};

TEST_F (CodeDocumentBreakpoints, FlagOperationsAddressOneBasedLinesAndIgnoreLinesOutside)
{
    EXPECT_TRUE (document.hasBreakpoint (3));
    EXPECT_FALSE (document.hasBreakpoint (0));
    EXPECT_FALSE (document.hasBreakpoint (6));

    EXPECT_TRUE (document.toggleBreakpoint (1));
    EXPECT_FALSE (document.toggleBreakpoint (3));
    EXPECT_FALSE (document.toggleBreakpoint (99));
    document.setBreakpoint (-1);
    document.setBreakpoint (6);
    document.setBreakpoints ({ 5, 2, 17, 0 });
    EXPECT_EQ (listed (marks (document)), "1,2,5");

    document.clearBreakpoint (2);
    document.clearBreakpoint (42);
    EXPECT_EQ (listed (marks (document)), "1,5");

    // The flags are appended after the 9 that is already there.
    juce::Array<int> appended { 9 };
    document.getBreakpoints (appended);
    EXPECT_EQ (listed (appended), "9,1,5");

    document.clearBreakpoints();
    EXPECT_TRUE (marks (document).isEmpty());
}

TEST_F (CodeDocumentBreakpoints, MarkFollowsItsLineThroughTypingAndLinesInsertedOrDeletedElsewhere)
{
    struct Step
    {
        const char* what;
        std::function<void()> edit;
        const char* expected;
    };

    const std::vector<Step> steps {
        { "typing on the marked line",
          [&] {
        caretTo (3, 2);
        type (editor, "xyz");
         },
          "3" },
        { "Return on the marked line's end",
          [&] {
        caretTo (3, 8);
        editor.keyPressed (key (juce::KeyPress::returnKey));
         },
          "3" },
        { "a line inserted above",
          [&] {
        caretTo (1, 0);
        editor.keyPressed (key (juce::KeyPress::returnKey));
         },
          "4" },
        { "lines pasted above", [&] { document.insertText (0, "a\nb\nc\n"); }, "7" },
        { "lines inserted below", [&] { document.insertText (document.getNumCharacters(), "\nsix\nseven"); }, "7" },
        { "two lines deleted above", [&] { document.deleteSection (0, 4); }, "5" },
        { "lines deleted below",
          [&] {
        document.deleteSection (juce::CodeDocument::Position (document, 6, 0),
                                juce::CodeDocument::Position (document, 8, 0));
         },
          "5" },
        { "Return at the start of the marked line keeps the mark on the emptied line",
          [&] {
        caretTo (5, 0);
        editor.keyPressed (key (juce::KeyPress::returnKey));
         },
          "5" },
        };

    for (const auto& step : steps)
    {
        // Labels any failure with the step's name, and the failing expectation also prints the
        // whole text.
        SCOPED_TRACE (step.what);
        step.edit();
        EXPECT_EQ (listed (marks (document)), step.expected) << document.getAllContent();
    }
    EXPECT_EQ (document.getLine (4), "\n");
}

TEST_F (CodeDocumentBreakpoints, MergingTheMarkedLineIntoTheOneAboveDropsItsMark)
{
    caretTo (3, 0);
    // Backspace at column 0 joins "three" onto "two"; the joined line keeps no mark.
    editor.keyPressed (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (document.getAllContent(), "one\ntwothree\nfour\nfive");
    EXPECT_TRUE (marks (document).isEmpty());

    // Merging the line below into the marked one keeps the mark.
    document.setBreakpoint (2);
    caretTo (2, 8);
    editor.keyPressed (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (document.getAllContent(), "one\ntwothreefour\nfive");
    EXPECT_EQ (listed (marks (document)), "2");
}

TEST_F (CodeDocumentBreakpoints, UndoAndRedoFollowTheSameRulesAsTheEditsTheyReplay)
{
    // Deleting lines 2..3 whole moves the mark with the deletion's start (line 2).
    document.clearBreakpoints();
    document.setBreakpoint (2);
    document.setBreakpoint (4);
    // Starts a new transaction so the next undo reverses exactly this deletion.
    document.newTransaction();
    document.deleteSection (juce::CodeDocument::Position (document, 1, 3),
                            juce::CodeDocument::Position (document, 3, 4));
    EXPECT_EQ (document.getAllContent(), "one\ntwo\nfive");
    EXPECT_EQ (listed (marks (document)), "2");

    // Undo inserts the text again: the lines it recreates come back without marks.
    document.undo();
    EXPECT_EQ (document.getAllContent(), "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ (listed (marks (document)), "2");

    document.setBreakpoint (5);
    document.redo();
    EXPECT_EQ (document.getAllContent(), "one\ntwo\nfive");
    EXPECT_EQ (listed (marks (document)), "2,3");

    // The flags stay one per line whatever was replayed.
    document.undo();
    document.setBreakpoint (5);
    EXPECT_TRUE (document.hasBreakpoint (5));
    EXPECT_FALSE (document.hasBreakpoint (6));
}

TEST_F (CodeDocumentBreakpoints, CarriageReturnLineBreaksCountAsOneLineEach)
{
    editor.loadContent ("a\r\nb\r\nc");
    document.setBreakpoint (2);
    caretTo (1, 1);
    editor.keyPressed (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (document.getAllContent(), "ab\r\nc");
    EXPECT_TRUE (marks (document).isEmpty());

    document.setBreakpoint (2);
    document.insertText (juce::CodeDocument::Position (document, 1, 0), "x\r\n");
    EXPECT_EQ (listed (marks (document)), "2");
    EXPECT_EQ (document.getNumLines(), 3);
}

// Whatever else listens to the document (the editor, the source, a derived editor's
// codeDocumentChanged) reads the flags where the edit has already moved them.
TEST (CodeDocumentListeners, EveryOtherListenerSeesTheFlagsAlreadyMoved)
{
    // Records the breakpoint list at every insert and delete notification, separating the entries
    // with ';'.
    struct Spy : juce::CodeDocument::Listener
    {
        Code::CodeDocument& document;
        std::string seen;
        explicit Spy (Code::CodeDocument& d) : document (d) { document.addListener (this); }
        ~Spy() override { document.removeListener (this); }
        void note() { seen += listed (marks (document)) + ";"; }
        void codeDocumentTextInserted (const juce::String&, int) override { note(); }
        void codeDocumentTextDeleted (int, int) override { note(); }
    };

    Code::CodeDocument document;
    document.replaceAllContent ("a\nb\nc\n");
    // first is registered before the mark exists and second after it, so both orders of
    // registration are covered.
    Spy first (document);
    document.setBreakpoint (2);
    Spy second (document);

    // "new line\n" is 9 characters, so deleteSection(0, 9) below removes exactly this text.
    document.insertText (0, "new line\n"); // "b" moves from line 2 to 3
    document.newTransaction();
    document.deleteSection (0, 9); // and back
    document.undo();               // and down again

    // One entry per notification (the insert, the delete and the undo's re-insert), each already
    // showing where "b" went.
    for (auto* spy : { &first, &second })
        EXPECT_EQ (spy->seen, "3;2;3;");
}

class CodeDocumentReplacement : public EditorFixture
{};

TEST_F (CodeDocumentReplacement, ReplacementFromAStreamIsNotUndoableAndSetsTheSavePoint)
{
    document.replaceAllContent ("old\ntext");
    document.newTransaction();
    document.insertText (0, "edited ");
    document.setBreakpoint (1);
    document.setBreakpoint (2);

    // The block's 16 bytes are exactly the text, without a terminator.
    juce::MemoryInputStream stream (juce::MemoryBlock ("new\ncontent\nhere", 16), true);
    document.replaceAllContent (stream, true);

    EXPECT_EQ (document.getAllContent(), "new\ncontent\nhere");
    EXPECT_FALSE (document.hasChangedSinceSavePoint());
    EXPECT_FALSE (document.getUndoManager().canUndo());
    document.undo();
    EXPECT_EQ (document.getAllContent(), "new\ncontent\nhere");
    EXPECT_EQ (listed (marks (document)), "1");
}

TEST_F (CodeDocumentReplacement, UnchangedTextKeepsTheUndoHistoryOnlyWhenAskedTo)
{
    // Runs the same scenario with the history kept and then cleared; each pass first resets the
    // text and history.
    for (const bool keep : { true, false })
    {
        SCOPED_TRACE (keep ? "kept" : "cleared");
        document.replaceAllContent ("text");
        document.clearUndoHistory();
        document.newTransaction();
        document.insertText (4, "!");

        // The stream holds exactly the current text "text!", so only the second argument decides
        // whether the typed "!" can still be undone.
        juce::MemoryInputStream stream (juce::MemoryBlock ("text!", 5), true);
        document.replaceAllContent (stream, keep);
        EXPECT_FALSE (document.hasChangedSinceSavePoint());
        EXPECT_EQ (document.getUndoManager().canUndo(), keep);
    }
}
} // namespace WorkspaceTest
