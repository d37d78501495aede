// The Errors view: real clang-14 output laid out as rows with location pills, a click on
// a pill that jumps to the file, line and UTF-8 byte column in a real code editor, and a
// log that arrives print by print laid out as if it came at once.
#include "ConsoleFixture.h"
#include "GuiEnvironment.h"

#include "support/OwnDisplay.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "workspace/codeeditor/SourceColumn.h"

#include <gtest/gtest.h>

namespace
{
// The folder of source files that fail to compile, under the source tree.
const auto brokenFixtures = TestSupport::sourceFolder() / "tests" / "toolchain" / "fixtures" / "broken";

// Only the tool's output is returned, and the exit code is not checked. Template trees are on so
// the output includes their diagnostics.
std::string compilerOutput (const char* source)
{
    return TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-Wall",
                                   "-fdiagnostics-show-template-tree", (brokenFixtures / source).string() })
        .output;
}

// A console 900 by 400 in errors mode, so writes are laid out as rows of the diagnostics list.
struct ErrorsView : ConsoleFixture
{
    ErrorsView() : ConsoleFixture (900, 400) { console.setMode (Code::Console::errorsMode); }

    Code::Diagnostics& list() { return console.getDiagnostics(); }

    // Advances the fixture's clock before each write, then flushes. Unlike the colour test, the
    // result of `flush` is not checked.
    void show (const std::string& log)
    {
        clock.now += 20.0;
        console.write (log.c_str());
        console.flush();
    }

    // The index of the first entry whose message contains `text`, or -1 if none does.
    int find (const char* text)
    {
        for (int i = 0; i < list().getNumEntries(); ++i)
            if (list().getEntry (i).message.contains (text))
                return i;
        return -1;
    }

    /** A left click through the window, as the host's event loop delivers it. */
    void click (juce::Point<int> inList, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto* peer = console.getPeer();
        // An `ASSERT` in a void helper returns only from `click`, and the test then goes on. The
        // console must already be on the desktop.
        ASSERT_NE (peer, nullptr);
        // Points are given in the list's coordinates but delivered to the console's window, so
        // they are converted into the console's coordinates.
        const auto at = console.getLocalPoint (&list(), inList).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now);
        // The timestamps rise by one per event so the press and release are ordered after the
        // move.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button, 0.0f, 0.0f, now + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now + 2);
        dispatchPendingMessages();
    }
};
} // namespace

TEST (Diagnostics, AClickOnAPillJumpsToTheFileLineAndByteColumnOfTheMistake)
{
    const auto source = brokenFixtures / "Accented.cpp";
    juce::CodeDocument document;
    document.replaceAllContent (juce::File (source.string()).loadFileAsString());
    juce::CodeEditorComponent editor (document, nullptr);
    editor.setSize (600, 200);

    ErrorsView f;
    f.list().isDocumentOpen = [] (const juce::String& file) { return file.endsWith ("/Accented.cpp"); };
    // Turns clang's line and byte column into a caret position, so the check below tests
    // `positionForByteColumn` in a real editor.
    f.list().jumpToSource = [&] (const juce::String&, int line, int column) {
        editor.moveCaretTo (Code::positionForByteColumn (document, line, column), false);
    };
    f.console.addToDesktop (0);
    f.console.setVisible (true);

    f.show (compilerOutput ("Accented.cpp"));
    const int index = f.find ("undeclared identifier 'notDeclaredHere'");
    ASSERT_GE (index, 0) << f.list().getText();
    const auto& entry = f.list().getEntry (index);
    // Column 43 counts bytes: the accented characters before the identifier take more than one
    // byte each.
    EXPECT_EQ (entry.location, "Accented.cpp:2:43") << "clang counts the column in bytes";
    EXPECT_EQ (f.list().getTooltipAt (entry.locationBounds.getCentre()), entry.file + ":2:43\nClick to jump to source");
    EXPECT_EQ (f.list().getTooltipAt (entry.messageBounds.getCentre()), "") << "no tooltip away from a pill";

    f.click (entry.locationBounds.getCentre());
    const auto caret = editor.getCaretPos();
    EXPECT_EQ (caret.getLineNumber(), 1);
    EXPECT_TRUE (document.getTextBetween (caret, caret.movedBy (15)) == "notDeclaredHere")
        << document.getTextBetween (caret, caret.movedBy (15));
    EXPECT_EQ (caret.getIndexInLine(), 38) << "42 bytes before it are 38 characters";

    // The painted pill is red where the text is not; a pill of a file that is not open does
    // nothing and says so.
    const auto image = f.console.createComponentSnapshot (f.console.getLocalBounds());
    // Three pixels inside the pill's left edge at half its height, a spot the pill's text does not
    // reach.
    const auto inPill = f.console.getLocalPoint (
        &f.list(), entry.locationBounds.getTopLeft() + juce::Point<int> (3, entry.locationBounds.getHeight() / 2));
    EXPECT_EQ (image.getPixelAt (inPill.x, inPill.y), juce::Colour (Code::Diagnostics::errorPillColour));
    saveScreenshot (image, "diagnostics.png");

    // With the document reported closed, the click must leave the caret at 0, and the tooltip says
    // why.
    f.list().isDocumentOpen = [] (const juce::String&) { return false; };
    editor.moveCaretTo ({ document, 0, 0 }, false);
    f.click (entry.locationBounds.getCentre());
    EXPECT_EQ (editor.getCaretPos().getPosition(), 0);
    EXPECT_EQ (f.list().getTooltipAt (entry.locationBounds.getCentre()), entry.file + ":2:43\nDocument is not open");

    f.console.removeFromDesktop();
}

TEST (Diagnostics, RowsOfRealOutputHavePillsOnlyForLocationsAndLongNamesAreCut)
{
    ErrorsView f;
    EXPECT_EQ (f.list().getNumEntries(), 0);
    // Even with no rows, the list is as tall as the viewport can show.
    EXPECT_EQ (f.list().getHeight(), f.console.getErrorsViewport().getMaximumVisibleHeight())
        << "an empty list fills the view";

    const auto log = compilerOutput ("Mistakes.cpp");
    f.show (log);
    ASSERT_GT (f.list().getNumEntries(), 20);

    // The text width: the list's width less 16, but never under 80. A pill is capped at max(30,
    // w/2); for example, w = 600 allows 300.
    const int w = juce::jmax (f.list().getWidth() - 16, 80);
    // Starting at 4 with a 4-pixel gap puts the first row at y 8, the same as the first row after
    // `clear`.
    int previousBottom = 4;
    for (int i = 0; i < f.list().getNumEntries(); ++i)
    {
        const auto& e = f.list().getEntry (i);
        SCOPED_TRACE (e.message);
        EXPECT_EQ (e.row.getY(), previousBottom + 4) << "rows follow each other 4 pixels apart";
        previousBottom = e.row.getBottom();

        // A row without a file has no pill and its message starts 8 pixels in. With a file, the
        // pill starts at 8 and the message starts the pill's width plus 16 in.
        if (e.file.isEmpty())
        {
            EXPECT_TRUE (e.locationBounds.isEmpty());
            EXPECT_EQ (e.messageBounds.getX(), 8);
        }
        else
        {
            EXPECT_EQ (e.locationBounds.getX(), 8);
            EXPECT_LE (e.locationBounds.getWidth(), juce::jmax (30, w / 2));
            EXPECT_EQ (e.messageBounds.getX(), e.locationBounds.getWidth() + 16);
        }
    }
    // The list reaches at least 4 pixels past its last row.
    EXPECT_GE (f.list().getHeight(), previousBottom + 4);

    const int longName = f.find ("candidate constructor not viable");
    ASSERT_GE (longName, 0);
    // The pill shows only the file's name, not the long library path clang printed.
    EXPECT_EQ (f.list().getEntry (longName).location, "stl_map.h:217:7");

    // A file name wider than half the list is cut inside a pill of half its width.
    const juce::String wide = "/src/" + juce::String::repeatedString ("VeryLongName", 20) + ".cpp:3:4: warning: wide\n";
    f.show (wide.toStdString());
    const auto& last = f.list().getEntry (f.list().getNumEntries() - 1);
    // Since w is at least 80, w/2 is at least 40 and above 30, so a cut pill is exactly w/2 wide.
    EXPECT_EQ (last.locationBounds.getWidth(), w / 2);
    const auto image = f.list().createComponentSnapshot (f.list().getLocalBounds());
    // Three pixels in from the pill's right end must still show the pill colour.
    const auto pillEnd = last.locationBounds.getTopRight() + juce::Point<int> (-3, last.locationBounds.getHeight() / 2);
    EXPECT_EQ (image.getPixelAt (pillEnd.x, pillEnd.y), juce::Colour (Code::Diagnostics::warningPillColour))
        << "the name stops 6 pixels short of the pill's end";
}

TEST (Diagnostics, ALogThatArrivesPrintByPrintIsLaidOutAsIfItCameAtOnce)
{
    const auto log = compilerOutput ("Mistakes.cpp");

    ErrorsView once;
    once.show (log);

    ErrorsView pieces;
    // Pieces of 37 bytes cut lines at arbitrary points, and each piece is written and flushed on
    // its own.
    for (size_t start = 0; start < log.size(); start += 37)
        pieces.show (log.substr (start, 37));

    // Counts, texts, locations and every rectangle must match the single write, as must the list's
    // height.
    ASSERT_EQ (pieces.list().getNumEntries(), once.list().getNumEntries());
    for (int i = 0; i < once.list().getNumEntries(); ++i)
    {
        const auto& a = once.list().getEntry (i);
        const auto& b = pieces.list().getEntry (i);
        EXPECT_EQ (b.message, a.message) << i;
        EXPECT_EQ (b.location, a.location) << i;
        EXPECT_EQ (b.row, a.row) << i;
        EXPECT_EQ (b.messageBounds, a.messageBounds) << i;
    }
    EXPECT_EQ (pieces.list().getHeight(), once.list().getHeight());

    // After `clear`, a new row starts again at y 8 rather than below the old rows.
    pieces.console.clear();
    EXPECT_EQ (pieces.list().getNumEntries(), 0);
    pieces.show ("other.cpp:1:1: error: a new build\n");
    ASSERT_EQ (pieces.list().getNumEntries(), 1);
    EXPECT_EQ (pieces.list().getEntry (0).row.getY(), 8);
}

// The keyboard focus a click takes is the display's X input focus: other test programs'
// windows take it whenever they like on a shared display.
TEST (DiagnosticsOnItsOwnDisplay, CtrlCCopiesTheWholeConsoleText)
{
    // Skipped unless this process runs on a display of its own, as the comment above the test
    // explains.
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    ErrorsView f;
    f.console.addToDesktop (0);
    f.console.setVisible (true);
    const std::string log = "a.cpp:1:2: error: first\nnot a location\n";
    f.show (log);

    // A click near the list's top-left corner is enough to give the list the keyboard focus.
    f.click ({ 4, 4 });
    ASSERT_TRUE (f.list().hasKeyboardFocus (false)) << "a click takes the keyboard focus";
    // Seeding the clipboard makes a copy that did nothing show as "before" instead of passing by
    // chance.
    juce::SystemClipboard::copyTextToClipboard ("before");
    f.console.getPeer()->handleKeyPress (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0));
    // The copied text is the whole log, including the line with no location.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String (log));
    f.console.removeFromDesktop();
}

TEST (Diagnostics, CtrlCCopiesTheWholeConsoleText)
{
    // Reruns this test program on a display of its own at 1024x768x24, filtered to the test above.
    // It must exit with 0 and report exactly one passed test.
    const auto run = TestSupport::runSelfOnOwnDisplay ("DiagnosticsOnItsOwnDisplay.*", {}, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (1)), std::string::npos) << run.output;
}
