// Key scripts on a real source editor: brace-aware Return and "}", the block-comment
// toggle, and the characters that open code completion by themselves.
#include "SourceEditorFixture.h"

namespace WorkspaceTest
{
namespace
{
// One key-script case for the parameterised test below. `what` is printed only when the case
// fails, so it should say which rule of the editor the case checks.
struct KeyCase
{
    const char* what;
    const char* before; // "|" caret, "«" "»" a selection with the caret at "»"
    const char* script; // "\n" Return, "^x" Ctrl+x, anything else typed
    // Written with the same markers as `before`, so one comparison checks the text, the caret and
    // any selection together.
    const char* after;
};

// clang-format off
const KeyCase braceCases[] = {
    { "Return after an opening brace indents one step more than the brace's line",
      "\tvoid f()\n\t{|", "\n", "\tvoid f()\n\t{\n\t\t|" },
    { "Return between braces puts the closing brace on its own line",
      "\tif (x) {|}", "\n", "\tif (x) {\n\t\t|\n\t}" },
    { "blanks between the caret and the closing brace go with the split",
      "\tif (x) {|   }", "\n", "\tif (x) {\n\t\t|\n\t}" },
    { "a comment after the opening brace does not hide it",
      "void f() { // starts|", "\n", "void f() { // starts\n\t|" },
    { "a brace inside a string is not an opening brace",
      "\tauto s = \"{|\";", "\n", "\tauto s = \"{\n\t|\";" },
    { "an ordinary line keeps its indentation",
      "{\n\t\tfoo();|\n}", "\n", "{\n\t\tfoo();\n\t\t|\n}" },
    { "Return before a closing brace takes the indentation of its opening brace",
      "  {\n\t\tfoo();|}", "\n", "  {\n\t\tfoo();\n  |}" },
    { "a closing brace inside a comment is no closer",
      "\t{\n\t\t/* foo();| } */", "\n", "\t{\n\t\t/* foo();\n\t\t| } */" },
    { "Return replaces a selection",
      "{\n\tint «abc»", "\n", "{\n\tint \n\t|" },
    { "typing a closing brace on a blank line moves it to its opening brace's indentation",
      "\tif (x)\n\t{\n\t\tfoo();\n\t\t\t|", "}", "\tif (x)\n\t{\n\t\tfoo();\n\t}|" },
    { "the closing brace finds the innermost open brace",
      "{\n\t{\n\t}\n\t\t|", "}", "{\n\t{\n\t}\n}|" },
    { "braces inside comments, strings and raw strings are not counted",
      "{\n\t// {\n\tauto a = \"{\";\n\tauto b = R\"x({)x\";\n\t\t\t|", "}",
      "{\n\t// {\n\tauto a = \"{\";\n\tauto b = R\"x({)x\";\n}|" },
    { "a closing brace typed inside a string stays where it is typed",
      "{\n\tauto s = \"\n\t\t|", "}", "{\n\tauto s = \"\n\t\t}|" },
    { "a closing brace typed inside a raw string stays where it is typed",
      "{\n\tauto s = R\"(\n\t\t|", "}", "{\n\tauto s = R\"(\n\t\t}|" },
    { "a closing brace after text on the line stays where it is typed",
      "{\n\t\tx |", "}", "{\n\t\tx }|" },
    { "Ctrl+/ on part of a line wraps it in a block comment",
      "int «value» = 1;", "^/", "int /*«value»*/ = 1;" },
    { "Ctrl+/ on a part wrapped by markers outside it unwraps it",
      "int /*«value»*/ = 1;", "^/", "int «value» = 1;" },
    { "Ctrl+/ on a part that holds its own markers unwraps it",
      "int «/*value*/» = 1;", "^/", "int «value» = 1;" },
    { "Ctrl+/ on a part holding half a comment changes nothing",
      "int «va/*lue» = 1;", "^/", "int «va/*lue» = 1;" },
    { "Ctrl+/ on a whole line toggles a line comment",
      "\t«int value = 1;»  \nnext", "^/", "//\t«int value = 1;»  \nnext" },
    { "Ctrl+/ on a whole commented line removes the line comment",
      "«//int value = 1;»\nnext", "^/", "«int value = 1;»\nnext" },
    { "Ctrl+/ over several lines comments each line",
      "«a\nb»", "^/", "«//a\n//b»" },
};
// clang-format on
} // namespace

// Each case runs on a fresh fixture, so the editor, its document and the recorded completions
// start empty every time.
class SourceEditorKeys : public SourceEditorFixture, public ::testing::WithParamInterface<KeyCase>
{};

TEST_P (SourceEditorKeys, ScriptGivesTheExpectedText)
{
    const auto& c = GetParam();
    // The scripts and marked texts hold « and », which are not ASCII, so every string here goes
    // through CharPointer_UTF8 rather than a plain char pointer.
    setMarked (editor, juce::CharPointer_UTF8 (c.before));
    keys (juce::CharPointer_UTF8 (c.script));
    // getMarked writes the caret and selection back as markers, so a caret left in the wrong
    // column fails here just as wrong text does.
    EXPECT_EQ (str (getMarked (editor)), str (juce::CharPointer_UTF8 (c.after))) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, SourceEditorKeys, ::testing::ValuesIn (braceCases));

TEST_F (SourceEditorFixture, ReturnIndentsWithBlanksWhenTheEditorUsesSpacesForTabs)
{
    // Tab size 4 with spaces inserted for tabs. The opening brace's line has two blanks, so the
    // new line gets 2 + 4 = 6 blanks and the closing brace goes back to the brace's two.
    editor.setTabSize (4, true);
    setMarked (editor, "  {|}");
    keys ("\n");
    EXPECT_EQ (str (getMarked (editor)), "  {\n      |\n  }");
}

TEST_F (SourceEditorFixture, BlockCommentToggleIsOneUndoStepAndKeepsACaretAtTheStart)
{
    setMarked (editor, "int value = 1;");
    // Selecting from offset 9 back to 4 leaves the caret at the selection's start, before "value".
    // The toggle inserts two characters in front of it, so the caret ends at 4 + 2 = 6 and the
    // selection's end at 9 + 2 = 11, still around just "value".
    editor.moveCaretTo ({ source.getDocument(), 9 }, false);
    editor.moveCaretTo ({ source.getDocument(), 4 }, true); // caret at the selection's start
    keys ("^/");
    EXPECT_EQ (str (source.getDocument().getAllContent()), "int /*value*/ = 1;");
    EXPECT_EQ (editor.getCaretPos().getPosition(), 6);
    EXPECT_EQ (editor.getSelectionEnd().getPosition(), 11);

    // One undo brings back the whole original line, which shows that both inserted markers form a
    // single undo step.
    editor.undo();
    EXPECT_EQ (str (source.getDocument().getAllContent()), "int value = 1;");
}

TEST_F (SourceEditorFixture, ReadOnlyEditorIgnoresReturnAndTheBlockCommentToggle)
{
    // The trailing "{" gives Return and the typed "}" a brace to act on. The expected text is the
    // start text without its markers, so the script must leave the document unchanged, including
    // the typed "}".
    setMarked (editor, juce::CharPointer_UTF8 ("int «value» = 1;{"));
    editor.setReadOnly (true);
    keys ("^/\n}");
    EXPECT_EQ (str (source.getDocument().getAllContent()), "int value = 1;{");
}

namespace
{
// The text typed after a tab, and the completion modes the editor must pass to RecordedCompletion,
// in order.
struct TriggerCase
{
    const char* typed;
    std::vector<int> requests; // modes, in order
};

// A ".", "->" or "::" after a name, ")" or "]" asks for mode 1. Numbers, a lone ".", "?:", "(" and
// ">" ask nothing. "a::b::" asks twice, once for each "::". The script "^ " is Ctrl+Space, which
// asks for mode 0.
const TriggerCase triggerCases[] = {
    { "voice.", { 1 } },
    { "voice->", { 1 } },
    { "std::", { 1 } },
    { "table[i].", { 1 } },
    { "make()->", { 1 } },
    { "make().", { 1 } },
    { "1.", {} },
    { "x = 1.5f;", {} },
    { "call(", {} },
    { "a > b", {} },
    { ".", {} },
    { "x ? a : b", {} },
    { "under_score9.", { 1 } },
    { "42->", {} },
    { "a::b::", { 1, 1 } },
    { "^ ", { 0 } },
};
} // namespace

class SourceEditorCompletionTriggers : public SourceEditorFixture, public ::testing::WithParamInterface<TriggerCase>
{};

TEST_P (SourceEditorCompletionTriggers, TypedTextAsksForTheExpectedCompletions)
{
    const auto& c = GetParam();
    // The tab keeps the typed text off column 0, where a full stop asks for nothing.
    setMarked (editor, "\t|");
    keys (c.typed);
    EXPECT_EQ (completions, c.requests) << c.typed;
}

INSTANTIATE_TEST_SUITE_P (Cases, SourceEditorCompletionTriggers, ::testing::ValuesIn (triggerCases));

TEST_F (SourceEditorFixture, CompletionLooksOnlyAtTheCaretLineUpToTheCaret)
{
    // The first "." has "x" after the caret and still asks, since only the text before the caret
    // counts. The second "." is at column 0 of a line below "voice" and asks nothing.
    // `completions` keeps filling across both setMarked calls, so a single entry proves both
    // cases.
    setMarked (editor, "voice|x\nnext");
    keys (".");
    setMarked (editor, "voice\n|");
    keys (".");
    EXPECT_EQ (completions, (std::vector<int> { 1 })) << "a full stop at column 0 asks for nothing";
}

TEST_F (SourceEditorFixture, WithoutACompletionReceiverTriggersAreDropped)
{
    // With no receiver, "." is still typed and Ctrl+Space inserts no character, as the text
    // checked below shows.
    editor.setCompletion (nullptr);
    setMarked (editor, "|");
    keys ("voice.^ ");
    EXPECT_EQ (str (source.getDocument().getAllContent()), "voice.");
}
} // namespace WorkspaceTest
