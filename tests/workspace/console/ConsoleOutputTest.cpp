// What the console shows: the lines of real clang-14 output in their colours (probed in the
// painted pixels), the debugger's output without its bare prompts, a view the user scrolled
// up that stays put, and the debugger's command line driven by mouse and keys.
#include "ConsoleFixture.h"
#include "GuiEnvironment.h"

#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "workspace/console/ConsoleInput.h"

#include <gtest/gtest.h>

namespace
{
// The light grey the probes measure against, and the colour `darkestPixel` returns when nothing in
// its area is darker.
const juce::Colour background (0xfff5f5f5);

/** The darkest pixel inside the rectangles: for text of one colour on a light background,
    a pixel the glyphs cover fully, so the text's own colour. */
juce::Colour darkestPixel (const juce::Image& image, const juce::RectangleList<int>& area)
{
    // Starting from the background means an area holding only background returns it, and that
    // fails `near` against every line colour, so a line drawn nowhere cannot pass.
    juce::Colour darkest = background;
    for (auto r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Darkness is the sum of the three channels, and alpha is ignored. For example,
                // (40,40,40) sums to 120 and beats (200,10,10) at 220. On a tie the pixel found
                // first is kept.
                if (c.getRed() + c.getGreen() + c.getBlue() < darkest.getRed() + darkest.getGreen() + darkest.getBlue())
                    darkest = c;
            }
    return darkest;
}

// Each channel must be within `tolerance` on its own. With 24, (200,0,0) is near (220,10,0) but
// not near (230,0,0).
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Written without alpha, so failure messages show only the channels `near` compares.
juce::String describe (juce::Colour c) { return c.toDisplayString (false); }
} // namespace

TEST (ConsoleOutput, TheLinesOfRealCompilerOutputAreShownInTheirColours)
{
    // Real clang output is used, and the three asserts below require a failed run holding both an
    // error and a warning, so all the colour cases are present before anything is probed.
    const auto run = TestSupport::runTool (
        { TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-Wall", VEMRA_WORKSPACE_FIXTURES "/BrokenGain.cpp" });
    ASSERT_NE (run.exitCode, 0);
    ASSERT_NE (run.output.find (": error: "), std::string::npos) << run.output;
    ASSERT_NE (run.output.find (": warning: "), std::string::npos) << run.output;

    ConsoleFixture f (1500, 400);
    f.console.write (run.output.c_str());
    // The snapshot and the text are taken only after `flush` reports true, so they show everything
    // written.
    ASSERT_TRUE (f.console.flush());
    auto& output = f.console.getOutput();
    const auto image = output.createComponentSnapshot (output.getLocalBounds());

    // Each line is found in the editor's text and probed where the editor drew it.
    const auto text = output.getText();
    int start = 0, errors = 0, warnings = 0, plain = 0;
    juce::StringArray probes;
    // Splits the editor's text on '\n'. The last line may lack one, so its end falls back to the
    // text length. For example, "ab\ncd" is probed as [0,2) and then [3,5).
    while (start < text.length())
    {
        int end = text.indexOfChar (start, '\n');
        end = end < 0 ? text.length() : end;
        const auto line = text.substring (start, end);
        // The screen bounds of the line's character range, taken before `start` moves past the
        // newline.
        const auto bounds = output.getTextBounds ({ start, end });
        start = end + 1;

        // Carets and tildes are too thin to cover a whole pixel; lines with letters are probed.
        if (! line.containsAnyOf ("abcdefghijklmnopqrstuvwxyz") || bounds.isEmpty()
            || ! output.getLocalBounds().contains (bounds.getBounds()))
            continue;

        // An error marker takes precedence over a warning marker on the same line, and every other
        // line is expected in the plain colour.
        const auto expected = line.contains (": error: ") ? juce::Colour (Code::Console::Output::errorColour)
            : line.contains (": warning: ")               ? juce::Colour (Code::Console::Output::warningColour)
                                                          : juce::Colour (Code::Console::Output::plainColour);
        (expected == juce::Colour (Code::Console::Output::errorColour)         ? errors
             : expected == juce::Colour (Code::Console::Output::warningColour) ? warnings
                                                                               : plain)++;

        // A tolerance of 24 per channel leaves room for the blending of glyph edges into the
        // background.
        const auto seen = darkestPixel (image, bounds);
        EXPECT_TRUE (near (seen, expected, 24))
            << line << "\nexpected " << describe (expected) << ", painted " << describe (seen);
        probes.add (describe (seen) + "  " + line);
    }

    // Each of the three colours must actually be probed at least once, or the loop could pass
    // while checking only one kind of line.
    EXPECT_GE (errors, 1);
    EXPECT_GE (warnings, 1);
    EXPECT_GE (plain, 3) << "notes, source lines, carets and the summary are grey";
    saveScreenshot (image, "console-colours.png");
}

TEST (ConsoleOutput, DebuggerPromptsAreShownInBlackOnlyWithACommandOrALineEnd)
{
    struct Case
    {
        const char* line;
        juce::uint32 colour;
    };
    // A prompt followed by a command or a bare line end is black. A prompt with nothing after it
    // maps to colour 0. An error needs the driver's form of location first, and the first marker
    // on the line wins, so "error: x: warning" stays red.
    const Case cases[] = {
        { "(lldb) bt\n", Code::Console::Output::commandColour },
        { "(lldb) \n", Code::Console::Output::commandColour },
        { "(lldb) ", 0 },
        { "main.cpp:3:5: error: x: warning: y\n", Code::Console::Output::errorColour },
        { "main.cpp:3:5: warning: y\n", Code::Console::Output::warningColour },
        { "error: not in the driver's form\n", Code::Console::Output::plainColour },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Code::Console::Output::colourOfLine (c.line), juce::Colour (c.colour)) << c.line;

    ConsoleFixture f;
    // Holds a doubled prompt, CRLF line ends and a trailing bare prompt. Only one prompt with its
    // command survives, and the line ends become '\n'.
    f.console.printDebuggerOutput ("(lldb) (lldb) frame\r\nframe #0: process\r\n(lldb) ");
    EXPECT_EQ (f.shown(), "(lldb) frame\nframe #0: process\n");
}

TEST (ConsoleOutput, NewTextFollowsTheEndButLeavesAViewScrolledUpWhereItIs)
{
    // Forty lines are far more than a view 100 pixels high holds, so following the end must scroll
    // the view away from y 0.
    ConsoleFixture f (400, 100);
    auto& output = f.console.getOutput();
    for (int i = 0; i < 40; ++i)
    {
        f.clock.now += 20.0;
        f.console.print ("line " + juce::String (i) + "\n");
    }
    EXPECT_TRUE (output.isScrolledToEnd());
    EXPECT_GT (output.getViewPosition().y, 0);

    // Scrolling up to y 30 leaves the end, and the next print must then leave the view at 30.
    output.setViewPosition ({ 0, 30 });
    ASSERT_FALSE (output.isScrolledToEnd());
    f.clock.now += 20.0;
    f.console.print ("one more\n");
    EXPECT_EQ (output.getViewPosition().y, 30);

    // Returning to the end resumes following new text.
    output.scrollToEnd();
    f.clock.now += 20.0;
    f.console.print ("and another\n");
    EXPECT_TRUE (output.isScrolledToEnd());
}

TEST (ConsoleOutput, ACommandTypedIntoTheDebuggerLineGoesOutWithALineFeed)
{
    ConsoleFixture f;
    // In debug mode the command line is a 20-pixel strip along the console's bottom, and the
    // output ends exactly where it starts.
    f.console.setMode (Code::Console::debugMode);
    juce::StringArray sent;
    f.console.onDebuggerCommand = [&] (const juce::String& command) { sent.add (command); };
    auto& input = f.console.getInput();
    EXPECT_EQ (input.getHeight(), 20);
    EXPECT_EQ (input.getBottom(), f.console.getHeight());
    EXPECT_EQ (f.console.getOutput().getBottom(), input.getY());

    // The console is put on the desktop so it has a peer, and the mouse events then arrive as a
    // host's event loop delivers them.
    f.console.addToDesktop (0);
    f.console.setVisible (true);
    auto* peer = f.console.getPeer();
    ASSERT_NE (peer, nullptr);

    for (const char* typed : { "bt", "frame variable", "" })
    {
        const auto centre = input.getBounds().getCentre().toFloat();
        // Move without buttons, then press with the left button, then release: one click at the
        // input's centre.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());

        auto* editor = input.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << "a single click opens the command line";
        editor->insertTextAtCaret (typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Runs the messages the return key queued before the closed editor and the emptied line
        // are checked.
        dispatchPendingMessages();

        EXPECT_EQ (input.getCurrentTextEditor(), nullptr);
        EXPECT_EQ (input.getText(), "") << "the command line is emptied";
    }

    // Each command is sent with "\n" appended. The third, empty try sends nothing, so three tries
    // give two commands.
    EXPECT_EQ (sent, juce::StringArray ({ "bt\n", "frame variable\n" })) << "an empty line sends nothing";

    // The prompt is drawn at half the text's strength, the text itself 50 pixels in.
    input.setColour (juce::Label::textColourId, juce::Colours::black);
    input.setText ("bt", juce::dontSendNotification);
    const auto image = input.createComponentSnapshot (input.getLocalBounds());
    // The smallest red value in columns [x0, x1) over all rows, or 255 if the columns hold nothing
    // darker.
    const auto darkest = [&] (int x0, int x1) {
        int least = 255;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                least = juce::jmin (least, (int) image.getPixelAt (x, y).getRed());
        return least;
    };
    // The prompt is probed in columns 0 to 44 and the command in 50 to 69. The prompt's darkest
    // red must lie above 90, so it is dimmed, and below 0xd3, so it was drawn at all.
    const int prompt = darkest (0, 45), text = darkest (50, 70);
    EXPECT_LT (text, 60) << "the command in full black";
    EXPECT_GT (prompt, 90) << "the prompt dimmed";
    EXPECT_LT (prompt, 0xd3) << "the prompt is drawn";
    saveScreenshot (image, "console-command-line.png");
    f.console.removeFromDesktop();
}
