// The variables view of a source editor: the rows a dump gives, collapsing and expanding,
// and what it paints where it fixes a colour. The double click comes from the display's own
// pointer, in a child copy of this program on a display of its own, so no other test moves
// that pointer meanwhile; pixels are probed where the rows' marks lie and a screenshot kept.
#include "SourceEditorFixture.h"
#include "VariablesDoubleClick.h"
#include "VariablesDumpBytes.h"

#include "support/OwnDisplay.h"
#include "support/PointerAsUser.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

namespace WorkspaceTest
{
namespace
{
const juce::Colour debugColour (0xfff0d080);

// Builds a local this of class MySynth with one member, gain, and a compound s holding inner (with
// a) and b. With this expanded and s collapsed, the view shows four rows: the empty root row,
// this, gain and s.
std::string frameDump()
{
    return DumpBytes()
        .scope (4)
        .text ("this")
        .text ("vemra::MySynth *")
        .compound (1)
        .leaf ("gain", "float", "0.5")
        .text ("s")
        .text ("Outer")
        .compound (2)
        .text ("inner")
        .text ("Inner")
        .compound (1)
        .leaf ("a", "int", "1")
        .leaf ("b", "int", "2")
        .bytes;
}

// Row 0, the root's empty row, is skipped. Each other row gives its level and its Name, which
// holds the reader's "+" or "-" mark.
std::vector<std::string> shownNames (Code::Editor::VariablesComponent& view)
{
    std::vector<std::string> names;
    for (int row = 1; row < view.getNumRows(); ++row)
    {
        const auto [element, level] = view.findVariableRow (row);
        names.push_back (std::to_string (level) + " " + element->getStringAttribute ("Name").toStdString());
    }
    return names;
}

// A pixel of a cell of the view's table, in the cell's own coordinates.
juce::Colour cellPixel (Code::Editor::VariablesComponent& view, const juce::Image& picture, int row, int x, int y)
{
    // getCellPosition with its last argument true gives column 1's cell in the table's
    // coordinates; adding the table's position moves it into the view's, where the snapshot's
    // pixels lie.
    const auto cell = view.getTable().getCellPosition (1, row, true) + view.getTable().getPosition();
    return picture.getPixelAt (cell.getX() + x, cell.getY() + y);
}

class VariablesViewFixture : public SourceEditorFixture
{
protected:
    Code::Editor::VariablesComponent& view = editor.getVariables();

    // Each test starts from frameDump freshly read, in an editor 1200 by 400.
    VariablesViewFixture()
    {
        editor.setBounds (0, 0, 1200, 400);
        const auto dump = frameDump();
        view.update (dump.data(), dump.size());
        view.setVisible (true);
    }

    // Takes a snapshot of the view alone at scale 1, so a pixel maps to one view coordinate.
    juce::Image picture() { return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST_F (VariablesViewFixture, ShowsThisExpandedAndCompoundsCollapsed)
{
    EXPECT_EQ (shownNames (view), (std::vector<std::string> { "1 -MySynth *", "2 gain", "1 +s" }));
    EXPECT_EQ (view.getNumRows(), 4) << "row 0 is the root's empty row";

    // Row 0 and a row past the end stay as they are.
    doubleClick (view, 0, 1);
    doubleClick (view, 9, 1);
    EXPECT_EQ (view.getNumRows(), 4);
}

TEST_F (VariablesViewFixture, DoubleClicksExpandAndCollapseOnlyCompoundRows)
{
    // Row 3 is s; a double click in column 2 expands it as well, showing inner (collapsed) and b
    // one level deeper.
    doubleClick (view, 3, 2);
    EXPECT_EQ (shownNames (view), (std::vector<std::string> { "1 -MySynth *", "2 gain", "1 -s", "2 +inner", "2 b" }));
    doubleClick (view, 2, 1);
    EXPECT_EQ (view.getNumRows(), 6) << "a plain row has nothing to expand";
    // Collapsing this hides gain, leaving five rows.
    doubleClick (view, 1, 1);
    EXPECT_EQ (shownNames (view), (std::vector<std::string> { "1 +MySynth *", "1 -s", "2 +inner", "2 b" }));

    // A new dump forgets what was expanded.
    const auto dump = frameDump();
    // Reading the same dump again brings back the starting rows.
    view.update (dump.data(), dump.size());
    EXPECT_EQ (shownNames (view), (std::vector<std::string> { "1 -MySynth *", "2 gain", "1 +s" }));
}

TEST_F (VariablesViewFixture, AnEmptyDumpLeavesOnlyTheEmptyRow)
{
    // Both an empty dump and one of four zero bytes leave the root row alone.
    view.update ("", 0);
    EXPECT_EQ (view.getNumRows(), 1);
    const std::string zero (4, '\0');
    view.update (zero.data(), zero.size());
    EXPECT_EQ (view.getNumRows(), 1);
}

TEST_F (VariablesViewFixture, ReadsItsLengthFromTheBlockClampedToTheTextArea)
{
    auto block = std::make_unique<Debug::State>();
    const auto dump = frameDump();
    std::memcpy (block->text, dump.data(), dump.size());
    // A textLength far beyond the text area must be clamped by update to the area's size.
    block->textLength = ~std::uint64_t (0);
    view.update (*block);
    EXPECT_EQ (view.getNumRows(), 4) << "the rest of the area is zeros, which end the dump";
}

TEST_F (VariablesViewFixture, PaintsTheMarksWhereTheRowsLevelsPutThem)
{
    auto before = picture();
    const auto white = juce::Colours::white;
    // Probes sit at fixed offsets in the cell: x 4 to 5 hold a level-1 row's triangle or a level-2
    // row's bar, and x 14 a level-2 row's triangle. A plain row's x 14 must match its own
    // background at y 1.
    EXPECT_EQ (cellPixel (view, before, 3, 4, 8), white) << "a collapsed row's triangle";
    EXPECT_EQ (cellPixel (view, before, 1, 5, 7), white) << "the expanded this row's triangle";
    EXPECT_EQ (cellPixel (view, before, 2, 5, 8), debugColour.withBrightness (0.5f)) << "a member's bar";
    EXPECT_EQ (cellPixel (view, before, 2, 14, 8), cellPixel (view, before, 2, 14, 1)) << "no triangle on a plain row";
    // Checks a pixel at mid-width, 5 above the bottom of the view.
    EXPECT_EQ (before.getPixelAt (view.getWidth() / 2, view.getHeight() - 5),
               debugColour.withMultipliedBrightness (0.25f));

    // Expanding s makes row 4 its member inner, a collapsed level-2 row.
    doubleClick (view, 3, 1);
    auto after = picture();
    EXPECT_EQ (cellPixel (view, after, 4, 5, 8), debugColour.withBrightness (0.5f)) << "the member's bar";
    EXPECT_EQ (cellPixel (view, after, 4, 14, 8), white) << "its triangle, 10 pixels to the right";
    EXPECT_EQ (cellPixel (view, after, 3, 5, 7), white) << "the expanded row's triangle";
}

TEST (VariablesViewOnItsOwnDisplay, DoubleClickingACollapsedRowShowsItsMembersOneLevelDeeper)
{
    // Runs only in the child copy on its own display; elsewhere it is skipped.
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    Code::Source source;
    Code::VemraCodeTokeniser tokeniser;
    Code::Editor editor (source, nullptr, &tokeniser);
    editor.setBounds (0, 0, 1200, 400);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& view = editor.getVariables();
    const auto dump = frameDump();
    view.update (dump.data(), dump.size());
    view.setVisible (true);

    // Pumps messages every 5 ms for up to 10 seconds and returns the condition's last result, so a
    // slow display fails the assertion rather than hanging.
    const auto until = [] (auto&& condition) {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
        return condition();
    };
    ASSERT_TRUE (until ([&] { return view.isShowing(); }));

    TestSupport::PointerAsUser user;
    const auto handle = (unsigned long) editor.getWindowHandle();
    // The centre of s's cell in column 2 is moved into the editor's coordinates, since the pointer
    // clicks relative to the editor's window.
    const auto row = view.getTable().getCellPosition (2, 3, true);
    const auto target = editor.getLocalPoint (&view.getTable(), row.getCentre());
    // Two clicks at the same point make the double click.
    user.click (handle, target.x, target.y);
    user.click (handle, target.x, target.y);
    // Expects six rows: root, this, gain, s, inner and b.
    ASSERT_TRUE (until ([&] { return view.getNumRows() == 6; })) << view.getNumRows();
    EXPECT_EQ (shownNames (view), (std::vector<std::string> { "1 -MySynth *", "2 gain", "1 -s", "2 +inner", "2 b" }));

    const auto picture = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    TestSupport::keepScreenshot (picture, "workspace", "variables-expanded");
    EXPECT_EQ (cellPixel (view, picture, 3, 5, 7), juce::Colours::white) << "the expanded row's triangle";
    EXPECT_EQ (cellPixel (view, picture, 4, 5, 8), debugColour.withBrightness (0.5f)) << "the member's bar";
    EXPECT_EQ (cellPixel (view, picture, 4, 14, 8), juce::Colours::white) << "its triangle, 10 pixels to the right";

    // The header's names are drawn in the debug colour by the editor's look.
    int debugPixels = 0;
    // Takes the header's bounds, moved from the table's coordinates into the view's.
    const auto header = view.getTable().getHeader().getBounds() + view.getTable().getPosition();
    for (int y = header.getY(); y < header.getBottom(); ++y)
        for (int x = header.getX(); x < header.getRight(); ++x)
            debugPixels += picture.getPixelAt (x, y) == debugColour ? 1 : 0;
    EXPECT_GT (debugPixels, 3);
    editor.removeFromDesktop();
}

TEST (VariablesViewPointer, WorksFromTheDisplaysOwnPointer)
{
    // Runs this program again, filtered to the own-display test, on a display of 1280 by 600 at 24
    // bits. It must exit with 0 and report its one test passed.
    const auto run = TestSupport::runSelfOnOwnDisplay ("VariablesViewOnItsOwnDisplay.*", {}, "1280x600x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (1)), std::string::npos) << run.output;
}
} // namespace WorkspaceTest
