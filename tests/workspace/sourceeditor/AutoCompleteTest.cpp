// Code completion in a source editor over the template effect and the real SDK headers,
// answered by the system's libclang on its own thread: the popup's sections and items,
// the keys that narrow, choose and close it, and answers that come too late.
#include "CompletionProject.h"
#include "GuiEnvironment.h"

#include "toolchain/Folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace WorkspaceTest
{
namespace
{
// Each test gets a fresh project, editor and completion object because the fixture is also the
// CompletionProject. Keys go straight to the completion's and the editor's keyPressed, not through
// the window system, so a test's outcome rests only on those two handlers and on libclang's
// answers.
class AutoCompleteTest : public ::testing::Test, public CompletionProject
{
protected:
    // waitForAnswers takes a running total rather than a step. After the first request a test
    // waits for 1, after its second for 2, and after two back-to-back requests on top of two
    // earlier ones for 4.
    bool answered (int count) { return waitForAnswers (count); }

    /** Types the "." of a member access in the template effect's process and waits for the
        popup it opens. */
    void openMemberPopup()
    {
        // Afterwards the caret's line reads "    parameters". Every later lineAtCaret check in the
        // tests is that text plus whatever they typed.
        caretAfter ("const float gain", "    parameters");
        type (".");
        // An ASSERT inside a void helper only returns from the helper. A test that calls
        // openMemberPopup still runs on after this fails, and its own checks then fail against a
        // missing popup.
        ASSERT_TRUE (answered (1));
        ASSERT_NE (completion().getPopup(), nullptr);
    }

    // When the completion takes the key, the editor never sees it. When it declines, the editor
    // handles the key, so a letter is both inserted and, with the popup open, used to narrow.
    void press (const juce::KeyPress& key)
    {
        // As the window delivers it: the key listeners first, then the editor.
        if (! completion().keyPressed (key, editor.get()))
            editor->keyPressed (key);
    }

    void type (const juce::String& text)
    {
        // Each character becomes a key with its own code, its own text and no modifiers. So type
        // (" ") is a plain space, unlike the Ctrl+Space presses built by hand with no text
        // character.
        for (auto c : text)
            press (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

    void key (int code) { press (juce::KeyPress (code)); }

    // Headers come back as "# NAME" and items as their plain text, so a whole popup can be
    // compared with one vector. With no popup the vector is empty.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> shown;
        if (auto* popup = completion().getPopup())
            for (const auto& row : popup->getRows())
                shown.push_back (row.isHeader ? "# " + row.header.toStdString() : row.text.getText().toStdString());
        return shown;
    }

    // Trimming the line ending keeps comparisons independent of whether the document stores "\n"
    // or "\r\n".
    std::string lineAtCaret() const
    {
        return editor->getCaretPos().getLineText().trimCharactersAtEnd ("\r\n").toStdString();
    }
};

TEST_F (AutoCompleteTest, AMemberAccessOpensTheSectionsOfTheMembersAtTheCaret)
{
    openMemberPopup();

    const auto shown = rows();
    ASSERT_GE (shown.size(), 4u);
    EXPECT_EQ (shown[0], "# VARIABLES");
    // A row that is absent gives shown.size(). An ordering check between two missing rows
    // therefore compares equal values and fails, rather than passing by accident.
    const auto at = [&shown] (const std::string& row) {
        return std::find (shown.begin(), shown.end(), row) - shown.begin();
    };
    EXPECT_LT (at ("count std::uint32_t"), at ("# FUNCTIONS"));
    EXPECT_LT (at ("# FUNCTIONS"), at ("add(...) > void"));
    EXPECT_LT (at ("add(...) > void"), at ("clear() > void"));
    EXPECT_LT (at ("clear() > void"), at ("# OPERATORS"));
    // Against shown.size() this only checks that the OPERATORS header is present at all.
    EXPECT_LT (at ("# OPERATORS"), (std::ptrdiff_t) shown.size());
    EXPECT_EQ (std::count (shown.begin(), shown.end(), "add(...) > void"), 1) << "the overloads are one item";
    for (const auto& row : shown)
        EXPECT_EQ (row.find ("~"), std::string::npos) << "no destructor: " << row;

    // The item's scope stands beside it.
    for (const auto& row : completion().getPopup()->getRows())
    {
        if (row.text.getText() == "clear() > void")
        {
            // The secondary text holds the item's scope, here the class that declares clear.
            EXPECT_TRUE (row.secondary.startsWith ("MiniPlugin::")) << row.secondary;
        }
    }
}

TEST_F (AutoCompleteTest, LettersNarrowBackspaceDoesNotWidenAndClosesOnAnEmptyPrefix)
{
    openMemberPopup();

    type ("c");
    EXPECT_EQ (completion().getPrefix(), "c");
    const auto narrowed = rows();
    for (const auto& row : narrowed)
        EXPECT_TRUE (row[0] == '#' || row[0] == 'c') << row;
    // After "c" the popup holds only the "c" items and their headers, at most eight rows.
    ASSERT_LE (narrowed.size(), 8u);

    type ("l");
    EXPECT_EQ (rows(), (std::vector<std::string> { "clear() > void" }));
    // Trace of the three backspaces: "cl" becomes "c" and the list stays at clear alone; "c"
    // becomes empty and the popup stays open; the third deletes the "." and closes the popup.
    key (juce::KeyPress::backspaceKey);
    EXPECT_EQ (rows(), (std::vector<std::string> { "clear() > void" })) << "no widening";
    EXPECT_EQ (lineAtCaret(), "    parameters.c");
    key (juce::KeyPress::backspaceKey);
    ASSERT_NE (completion().getPopup(), nullptr);
    key (juce::KeyPress::backspaceKey);
    EXPECT_EQ (completion().getPopup(), nullptr) << "backspace with nothing typed closes it";
    EXPECT_EQ (lineAtCaret(), "    parameters");

    // Letters that match nothing close it too.
    type (".");
    ASSERT_TRUE (answered (2));
    // No member starts with "zq", so the popup closes instead of showing an empty list.
    type ("zq");
    EXPECT_EQ (completion().getPopup(), nullptr);
}

TEST_F (AutoCompleteTest, ReturnInsertsTheRestAndAParenthesisThenTheParameterListsCloseTheCall)
{
    openMemberPopup();
    type ("ad");
    ASSERT_EQ (rows(), (std::vector<std::string> { "add(...) > void" }));

    key (juce::KeyPress::returnKey);
    EXPECT_EQ (lineAtCaret(), "    parameters.add(");
    const auto lists = rows();
    ASSERT_EQ (lists.size(), 4u) << "each parameter list once, no headers";
    // rfind at position 0 returns 0 only when the row starts with "add(".
    EXPECT_EQ (lists[0].rfind ("add(", 0), 0u);
    EXPECT_NE (std::find (lists.begin(), lists.end(), "add(const Parameter &parameter) > void"), lists.end());

    // The list without parameters is chosen with the cursor keys.
    int empty = -1;
    for (size_t i = 0; i < lists.size(); ++i)
        if (lists[i] == "add() > Parameter *")
            empty = (int) i;
    ASSERT_GE (empty, 0);
    // Pressing down as many times as the row's index assumes the highlight starts on the first row
    // and that this mode has no header rows to step over.
    for (int i = 0; i < empty; ++i)
        key (juce::KeyPress::downKey);
    key (juce::KeyPress::returnKey);
    // Choosing the list with no parameters also writes the ")" and closes the popup.
    EXPECT_EQ (lineAtCaret(), "    parameters.add()");
    EXPECT_EQ (completion().getPopup(), nullptr);
}

TEST_F (AutoCompleteTest, EscapeClosesAndTheSpaceBarTypesASpace)
{
    openMemberPopup();
    type (" ");
    EXPECT_EQ (lineAtCaret(), "    parameters. ");
    ASSERT_NE (completion().getPopup(), nullptr) << "the space bar chooses nothing";
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (completion().getPopup(), nullptr);
    EXPECT_EQ (lineAtCaret(), "    parameters. ");
}

TEST_F (AutoCompleteTest, CtrlSpaceAfterPartOfANameCompletesTheRestOfIt)
{
    caretAfter ("const float gain", "    parameters.cap");
    // Ctrl with spaceKey and a null text character, so the editor would insert no space if the key
    // reached it.
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    ASSERT_TRUE (answered (1));
    EXPECT_EQ (completion().getPrefix(), "cap");
    EXPECT_EQ (rows(), (std::vector<std::string> { "capacity() > std::uint32_t" }));
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (lineAtCaret(), "    parameters.capacity(");
}

TEST_F (AutoCompleteTest, AnAnswerForTextOrACaretThatHaveSinceChangedIsDropped)
{
    caretAfter ("const float gain", "    parameters");
    type (".");
    // The "x" changes the text after the request was made. The answer for "parameters." must then
    // be dropped.
    type ("x"); // before the answer came
    ASSERT_TRUE (answered (1));
    EXPECT_EQ (completion().getPopup(), nullptr);

    key (juce::KeyPress::backspaceKey);
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    // The request is made at "parameters.", then the caret moves left before its answer, so this
    // answer is dropped too.
    key (juce::KeyPress::leftKey);
    ASSERT_TRUE (answered (2));
    EXPECT_EQ (completion().getPopup(), nullptr);

    // Two requests in a row: only the later one opens a popup.
    key (juce::KeyPress::rightKey);
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    // The two requests bring the total to 4. Waiting for both shows that the earlier answer,
    // arriving first, opened nothing that stayed while the later one opened the popup.
    ASSERT_TRUE (answered (4));
    EXPECT_NE (completion().getPopup(), nullptr);
}

TEST_F (AutoCompleteTest, AnAnswerForAnEditorHiddenMeanwhileOpensNothing)
{
    caretAfter ("const float gain", "    parameters");
    type (".");
    // The answer reaches an editor that is not showing, and no popup may open for it.
    editor->setVisible (false); // its tab switched away before the answer came
    ASSERT_TRUE (answered (1));
    EXPECT_EQ (completion().getPopup(), nullptr);
}

TEST_F (AutoCompleteTest, AnEditorClosedWhileItsRequestRunsIsLeftAlone)
{
    caretAfter ("const float gain", "    parameters");
    type (".");
    // Destroying the editor while its request runs. The loop then pumps messages for about a
    // second, fifty times twenty milliseconds, so a late answer would be delivered within it.
    editor.reset();
    // The answer, had it arrived at a gone editor, would have crashed here.
    for (int i = 0; i < 50; ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (20);
    }
    SUCCEED();
}

TEST_F (AutoCompleteTest, ACompletionLeavesTheProcesssWorkingFolderAsItWas)
{
    const auto before = std::filesystem::current_path();
    openMemberPopup();
    EXPECT_EQ (std::filesystem::current_path(), before);
}

TEST_F (AutoCompleteTest, ArgumentsNameTheDriverTheProjectFolderAndTheSdk)
{
    // The arguments are the driver path inside the toolchain folder, then the language and
    // front-end flags, then the project folder and the SDK headers as include paths, in that
    // order.
    const auto folder = projectFolder().getFullPathName().toStdString();
    EXPECT_EQ (
        completion().getArguments(),
        (std::vector<std::string> {
            Toolchain::getToolchainFolder().getChildFile ("vemra").getFullPathName().toStdString(), "-std=c++17",
            "-cc1", "-xc++", "-O0", "-I" + folder, std::string ("-I") + VEMRA_TEST_SDK_INCLUDE, "-fexceptions" }));
}
} // namespace
} // namespace WorkspaceTest
