/*
 * Drives Code::CodeEditorComponent in a desktop window of its own by feeding mouse and wheel
 * events to its peer and keys to keyPressed. It checks caret keys, Shift selection, the clipboard
 * and undo keys, deletion, clicks, drags and multi-clicks, the context menu and command info, and
 * scrolling by wheel, typing and long lines. The fixture keeps a fake event clock: click and drag
 * advance it by chosen amounts, so it decides whether presses count as one multi-click. setMarked
 * and getMarked write and read the text with the caret as '|', with a selection bracketed by two
 * escaped marker sequences.
 */
#include "EditorFixture.h"

#include <algorithm>
#include <iterator>

namespace WorkspaceTest
{
namespace
{
using Key = juce::KeyPress;
// Modifier sets for building Shift and Ctrl key presses in the tables below.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);
} // namespace

// The editor in a window of its own, driven through its peer as the windowing system
// would drive it.
class CodeEditorBehaviour : public EditorFixture
{
protected:
    void SetUp() override
    {
        // 400 by 160 pixels: enough for a few lines, so the scrolling tests can push text out of
        // view. addToDesktop gives the editor the peer that every mouse helper uses.
        editor.setBounds (100, 100, 400, 160);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
    }

    void TearDown() override { editor.removeFromDesktop(); }

    Code::CodeEditorComponent editor { document, &tokeniser };
    // Timestamp for every synthetic mouse and wheel event.
    juce::int64 clock = juce::Time::currentTimeMillis();

    // The middle of a character cell, in editor coordinates.
    juce::Point<float> cell (int line, int index)
    {
        // Takes a zero-based line, unlike caretTo in the document tests.
        return editor.getCharacterBounds ({ document, line, index }).toFloat().getCentre();
    }

    void mouse (juce::Point<float> where, juce::ModifierKeys mods)
    {
        // The window system's peer keeps the keyboard modifiers up to date the same way.
        juce::ModifierKeys::currentModifiers = mods;
        // Uses the default pressure, zero orientation and the fixture clock as the event's time.
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f, clock);
    }

    void click (juce::Point<float> where, juce::ModifierKeys mods = {})
    {
        // Down and up come 20 ms apart, so repeated clicks at one spot arrive close enough to
        // count as double or triple clicks.
        clock += 20;
        mouse (where, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        clock += 20;
        mouse (where, mods);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        // The 1000 ms gap keeps the press from joining an earlier click as a multi-click.
        clock += 1000;
        mouse (from, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        // Four moves reach the target in quarters, then the button is released there.
        for (int step = 1; step <= 4; ++step)
        {
            clock += 20;
            mouse (from + (to - from) * ((float) step / 4.0f),
                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        }
        clock += 20;
        mouse (to, {});
    }
};

TEST_F (CodeEditorBehaviour, ArrowHomeEndAndWordKeysMoveTheCaretAsJucesEditorDoes)
{
    struct Move
    {
        const char* what;
        Key key;
        const char* after;
    };

    // Each move starts where the previous one left the caret, so the order of the entries matters.
    const Move moves[] {
        { "Right", Key (Key::rightKey), "  int a|lpha = beta;\n\tx\nlast" },
        { "Ctrl+Right past the word and the blanks after it", Key (Key::rightKey, ctrl, 0),
          "  int alpha |= beta;\n\tx\nlast" },
        { "Down keeps the column across a tab", Key (Key::downKey), "  int alpha = beta;\n\tx|\nlast" },
        { "Down again goes as near the remembered column as possible", Key (Key::downKey),
          "  int alpha = beta;\n\tx\nlast|" },
        { "Up returns to the remembered column", Key (Key::upKey), "  int alpha = beta;\n\tx|\nlast" },
        { "Home goes to the first non-blank", Key (Key::homeKey), "  int alpha = beta;\n\t|x\nlast" },
        { "Home again goes to column 0", Key (Key::homeKey), "  int alpha = beta;\n|\tx\nlast" },
        { "End goes to the line's end", Key (Key::endKey), "  int alpha = beta;\n\tx|\nlast" },
        { "Ctrl+Home goes to the start", Key (Key::homeKey, ctrl, 0), "|  int alpha = beta;\n\tx\nlast" },
        { "Ctrl+End goes to the end", Key (Key::endKey, ctrl, 0), "  int alpha = beta;\n\tx\nlast|" },
        { "Ctrl+Left to the previous word break", Key (Key::leftKey, ctrl, 0), "  int alpha = beta;\n\tx\n|last" },
    };

    setMarked (editor, "  int a|lpha = beta;\n\tx\nlast");
    // Moves the caret back one character, so the table's first Right returns it to where setMarked
    // put it.
    editor.keyPressed (Key (Key::leftKey));
    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.what);
        EXPECT_TRUE (editor.keyPressed (move.key));
        EXPECT_EQ (str (getMarked (editor)), move.after);
    }
}

TEST_F (CodeEditorBehaviour, ShiftKeysSelectAndTheSelectionKeepsItsFixedEnd)
{
    setMarked (editor, "ab|cd\nef");
    editor.keyPressed (Key (Key::rightKey, shift, 0));
    editor.keyPressed (Key (Key::rightKey, shift, 0));
    EXPECT_EQ (str (getMarked (editor)),
               "ab\xc2\xab"
               "cd\xc2\xbb\nef");

    // The anchor stays at index 2: three presses move the caret from 4 to 1, so the selection
    // flips to "b" on the other side of it.
    editor.keyPressed (Key (Key::leftKey, shift, 0));
    editor.keyPressed (Key (Key::leftKey, shift, 0));
    editor.keyPressed (Key (Key::leftKey, shift, 0));
    EXPECT_EQ (str (getMarked (editor)),
               "a\xc2\xab"
               "b\xc2\xbb"
               "cd\nef");
    EXPECT_EQ (editor.getCaretPos().getPosition(), 1);

    // Left without Shift drops the selection at its start.
    editor.keyPressed (Key (Key::rightKey, shift, 0));
    editor.keyPressed (Key (Key::rightKey, shift, 0));
    // Down from column 3 onto "ef", which has only 2 characters, stops at its end, extending the
    // selection from the anchor at 2.
    editor.keyPressed (Key (Key::downKey, shift, 0));
    EXPECT_EQ (str (getMarked (editor)),
               "ab\xc2\xab"
               "cd\nef\xc2\xbb");
    editor.keyPressed (Key (Key::leftKey));
    EXPECT_EQ (str (getMarked (editor)), "ab|cd\nef");

    editor.keyPressed (Key ('a', ctrl, 0));
    EXPECT_EQ (str (getMarked (editor)),
               "\xc2\xab"
               "abcd\nef\xc2\xbb");
}

TEST_F (CodeEditorBehaviour, ClipboardKeysCutCopyAndPasteTheSelection)
{
    setMarked (editor,
               juce::CharPointer_UTF8 ("one \xc2\xab"
                                       "two\xc2\xbb three"));
    // Writes to the real system clipboard.
    editor.keyPressed (Key ('c', ctrl, 0));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "two");

    editor.keyPressed (Key ('x', ctrl, 0));
    EXPECT_EQ (str (getMarked (editor)), "one | three");

    editor.keyPressed (Key (Key::endKey));
    // Ctrl+V and Shift+Insert both paste "two" at the end.
    editor.keyPressed (Key ('v', ctrl, 0));
    editor.keyPressed (Key (Key::insertKey, shift, 0));
    EXPECT_EQ (str (getMarked (editor)), "one  threetwotwo|");
}

TEST_F (CodeEditorBehaviour, UndoAndRedoKeysReplayEditsAndPutTheCaretAtTheChange)
{
    setMarked (editor, "start|");
    type (editor, " typed");
    editor.keyPressed (Key (Key::homeKey));
    editor.keyPressed (Key (Key::deleteKey));

    EXPECT_EQ (str (getMarked (editor)), "|tart typed");
    editor.keyPressed (Key ('z', ctrl, 0));
    // Undo restores the deleted "s" and puts the caret just after it; the next undo removes all
    // six typed characters in one step.
    EXPECT_EQ (str (getMarked (editor)), "s|tart typed");
    editor.keyPressed (Key ('z', ctrl, 0));
    EXPECT_EQ (str (getMarked (editor)), "start|");
    editor.keyPressed (Key ('y', ctrl, 0));
    EXPECT_EQ (str (getMarked (editor)), "start typed|");
    // Ctrl+Shift+Z redoes like Ctrl+Y, here replaying the deletion of the 's'.
    editor.keyPressed (
        Key ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 0));
    EXPECT_EQ (str (getMarked (editor)), "|tart typed");
}

TEST_F (CodeEditorBehaviour, BackspaceAndDeleteRemoveCharactersWordsAndLineBreaks)
{
    setMarked (editor, "alpha beta|\r\ngamma");
    // Ctrl+Backspace removes the word "beta"; Delete then removes "\r\n" as one break.
    editor.keyPressed (Key (Key::backspaceKey, ctrl, 0));
    EXPECT_EQ (str (getMarked (editor)), "alpha |\r\ngamma");
    editor.keyPressed (Key (Key::deleteKey));
    EXPECT_EQ (str (getMarked (editor)), "alpha |gamma");
    editor.keyPressed (Key (Key::backspaceKey));
    EXPECT_EQ (str (getMarked (editor)), "alpha|gamma");
}

TEST_F (CodeEditorBehaviour, MouseClicksPlaceTheCaretAndDragsOrShiftClicksSelect)
{
    setMarked (editor, "first line\nsecond line|");

    // Nudged 2 px left of the cell's centre, so the click resolves to the position before that
    // character, as the expectations show.
    click (cell (0, 3).translated (-2.0f, 0.0f));
    EXPECT_EQ (str (getMarked (editor)), "fir|st line\nsecond line");

    click (cell (1, 2).translated (-2.0f, 0.0f), shift);
    EXPECT_EQ (str (getMarked (editor)),
               "fir\xc2\xabst line\nse\xc2\xbb"
               "cond line");

    // The caret ends at the drag's end point, index 6, with the selection anchored where the press
    // was.
    drag (cell (1, 7).translated (-2.0f, 0.0f), cell (0, 6).translated (-2.0f, 0.0f));
    EXPECT_EQ (str (getMarked (editor)), "first \xc2\xabline\nsecond \xc2\xbbline");
    EXPECT_EQ (editor.getCaretPos().getPosition(), 6);

    // Clicks past the text's end land at the end of the line, below it at the document end.
    click ({ 390.0f, cell (0, 0).y });
    EXPECT_EQ (str (getMarked (editor)), "first line|\nsecond line");
    click ({ 60.0f, 150.0f });
    EXPECT_EQ (str (getMarked (editor)), "first line\nsecond line|");
}

// The context menu and the command manager's view of the editing commands agree, and each
// command is offered only when it could do something.
TEST_F (CodeEditorBehaviour, TheMenuAndTheCommandsOfferOnlyWhatCanBeDone)
{
    namespace Ids = juce::StandardApplicationCommandIDs;
    // The menu order of the commands, matching the letters in "xcvdaur" by index.
    const juce::CommandID order[] { Ids::cut, Ids::copy, Ids::paste, Ids::del, Ids::selectAll, Ids::undo, Ids::redo };

    struct Case
    {
        const char* what;
        bool readOnly, selected;
        int edit;            // 0: none, 1: one edit, 2: one edit undone
        const char* offered; // one letter per command in menu order: x c v d a u r
    };
    const Case cases[] {
        { "fresh, nothing selected", false, false, 0, "--v-a--" },
        { "a selection", false, true, 0, "xcvda--" },
        { "after an edit", false, false, 1, "--v-au-" },
        { "after an undo", false, false, 2, "--v-a-r" },
        { "read-only after an edit, with a selection", true, true, 1, "-c--a--" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears read-only first, so the loading and the edit work even if the previous case left
        // the editor read-only.
        editor.setReadOnly (false);
        editor.loadContent ("one two\n");
        if (c.edit > 0)
            editor.insertTextAtCaret ("x");
        if (c.edit > 1)
            editor.undo();
        if (c.selected)
            editor.setHighlightedRegion ({ 0, 3 });
        editor.setReadOnly (c.readOnly);

        std::string fromInfo, fromMenu;
        for (size_t i = 0; i < std::size (order); ++i)
        {
            juce::ApplicationCommandInfo info (order[i]);
            editor.getCommandInfo (order[i], info);
            // One character per command: its letter if enabled, '-' if disabled.
            fromInfo += (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0 ? '-' : "xcvdaur"[i];
        }

        juce::PopupMenu menu;
        // Passes no mouse event, so the menu depends only on the editor's state.
        editor.addPopupMenuItems (menu, nullptr);
        std::string shape;
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            const auto& entry = item.getItem();
            if (entry.isSeparator)
            {
                shape += '|';
                continue;
            }
            // Maps the item's ID back to its index in order; the assertion fails on any item that
            // is not one of the seven commands.
            const auto index = (size_t) (std::find (std::begin (order), std::end (order), entry.itemID) - order);
            ASSERT_LT (index, std::size (order));
            fromMenu += entry.isEnabled ? "xcvdaur"[index] : '-';
            shape += "xcvdaur"[index];
        }

        EXPECT_EQ (fromInfo, c.offered);
        EXPECT_EQ (fromMenu, c.offered);
        // Separators are recorded as '|', so this checks the grouping: edit commands, then select
        // all, then undo and redo.
        EXPECT_EQ (shape, "xcvd|a|ur");
    }

    // The keys the command manager learns: the command modifier with X, C, V, A, Z, and Shift+Z.
    const std::pair<juce::CommandID, juce::KeyPress> keys[] {
        { Ids::cut, juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0) },
        { Ids::copy, juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0) },
        { Ids::paste, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0) },
        { Ids::selectAll, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0) },
        { Ids::undo, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0) },
        { Ids::redo, juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0) },
    };
    for (const auto& [id, key] : keys)
    {
        juce::ApplicationCommandInfo info (id);
        editor.getCommandInfo (id, info);
        // Each command must carry exactly this one default key press.
        EXPECT_EQ (info.defaultKeypresses, juce::Array<juce::KeyPress> { key }) << id;
        EXPECT_TRUE (info.shortName.isNotEmpty());
    }
}

TEST_F (CodeEditorBehaviour, DoubleClickSelectsTheWordAndTripleClickTheLine)
{
    setMarked (editor, "int value = other;\nnext");
    const auto where = cell (0, 6);

    // Three clicks at one spot, 20 ms apart: the second is a double click and selects the word,
    // the third a triple click and selects the line with its break.
    click (where);
    click (where);
    EXPECT_EQ (str (getMarked (editor)), "int \xc2\xabvalue\xc2\xbb = other;\nnext");

    click (where);
    EXPECT_EQ (str (getMarked (editor)), "\xc2\xabint value = other;\n\xc2\xbbnext");
}

TEST_F (CodeEditorBehaviour, MouseWheelScrollsTheLinesWithoutMovingTheCaret)
{
    juce::String text;
    for (int i = 0; i < 100; ++i)
        text << "line " << i << "\n";
    setMarked (editor, "|" + text);

    clock += 100;
    // A negative y delta scrolls down; pending messages are dispatched before the first visible
    // line is read.
    editor.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 50.0f }, clock,
                                        { 0.0f, -0.5f, false, false, false });
    dispatchPendingMessages();
    EXPECT_GT (editor.getFirstLineOnScreen(), 0);
    EXPECT_EQ (editor.getCaretPos().getPosition(), 0);

    const auto scrolled = editor.getFirstLineOnScreen();
    editor.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 50.0f }, clock + 100,
                                        { 0.0f, 0.5f, false, false, false });
    dispatchPendingMessages();
    EXPECT_LT (editor.getFirstLineOnScreen(), scrolled);
}

TEST_F (CodeEditorBehaviour, TypingAtTheBottomScrollsToKeepTheCaretVisible)
{
    setMarked (editor, "|");
    // Forty Returns in a 160-pixel editor carry the caret below the lines first in view.
    for (int i = 0; i < 40; ++i)
        editor.keyPressed (Key (Key::returnKey));

    const auto caretBounds = editor.getCharacterBounds (editor.getCaretPos());
    EXPECT_GT (editor.getFirstLineOnScreen(), 0);
    EXPECT_GE (caretBounds.getY(), 0);
    EXPECT_LE (caretBounds.getBottom(), editor.getHeight());
}
} // namespace WorkspaceTest

namespace WorkspaceTest
{
TEST_F (CodeEditorBehaviour, LongLinesScrollSidewaysToTheCaretAndClicksStillHitTheRightCharacter)
{
    // A single line of 200 characters, far wider than the editor.
    const auto line = juce::String::repeatedString ("abcdefghij", 20);
    setMarked (editor, "|" + line + "\nshort");

    editor.keyPressed (Key (Key::endKey));
    const auto caret = editor.getCharacterBounds (editor.getCaretPos());
    // 25 is the x at which column 0 appears after Home, as the last check shows, so the caret sits
    // in the text area after scrolling.
    EXPECT_GE (caret.getX(), 25);
    EXPECT_LE (caret.getRight(), editor.getWidth());
    EXPECT_GT (editor.getHorizontalScrollBar().getCurrentRangeStart(), 0.0);

    // Column 150 is clicked after the view has scrolled sideways, so hitting it shows that clicks
    // take the horizontal offset into account.
    click (cell (0, 150).translated (-2.0f, 0.0f));
    EXPECT_EQ (editor.getCaretPos().getPosition(), 150);

    editor.keyPressed (Key (Key::homeKey));
    EXPECT_EQ (editor.getCharacterBounds (editor.getCaretPos()).getX(), 25);
}
} // namespace WorkspaceTest
