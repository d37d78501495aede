// What a source editor shows: the dark scheme, bracket pairs, breakpoint marks set by real
// clicks, the debugger's current line, and picture documents. Pixels are probed where the
// editor fixes a colour; screenshots are kept beside the test output.
#include "SourceEditorFixture.h"
#include "support/TemporaryFolder.h"
#include "workspace/sourceeditor/EditorGutterComponent.h"
#include "workspace/sourceeditor/EditorLookAndFeel.h"
#include "workspace/sourceeditor/PictureDocument.h"

namespace WorkspaceTest
{
namespace
{
// The colours the editor is expected to paint: the text background, the gutter, and the debug-line
// and exception-line tints. Probes compare pixels with these or with blends of them.
const juce::Colour darkBackground (0xff1e1e1e), gutterBackground (0xff333333), debugColour (0xfff0d080),
    exceptionColour (0xfffa8072);

void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    // JUCE's FileOutputStream appends to a file that already exists, so the old screenshot is
    // deleted first; otherwise the new PNG would be written after it.
    const auto folder = juce::File (VEMRA_TEST_BINARY_DIR).getChildFile ("tests/workspace/screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The colour that a fill of `over` at `alpha` leaves on the opaque `under`. For example, the debug
// tint at 0.25 over the dark background.
juce::Colour blend (juce::Colour under, juce::Colour over, float alpha)
{
    return under.overlaidWith (over.withAlpha (alpha));
}

// Compares only red, green and blue, each within 2, to allow for rounding in the renderer's
// blending. Alpha is not checked.
void expectNear (juce::Colour got, juce::Colour expected, const char* where)
{
    EXPECT_NEAR (got.getRed(), expected.getRed(), 2) << where;
    EXPECT_NEAR (got.getGreen(), expected.getGreen(), 2) << where;
    EXPECT_NEAR (got.getBlue(), expected.getBlue(), 2) << where;
}
} // namespace

// getBracketPair gives the character offsets of the bracket beside the caret and of its partner,
// or (-1, -1). In "call(table[i], g(x))", a caret before the "(" at 4 pairs it with the ")" at 19.
// A caret after that ")" pairs 19 with 4, so a bracket just before the caret counts too. In the
// fourth case, the ")" inside the comment, the string, the raw string and the character literal
// are skipped, so the "(" at 1 pairs with the last ")" at 27.
TEST_F (SourceEditorFixture, CaretBesideABracketHighlightsItsPartnerIgnoringCommentsAndLiterals)
{
    struct Case
    {
        const char* marked;
        std::pair<int, int> pair;
    };
    const Case cases[] = {
        { "call|(table[i], g(x))", { 4, 19 } },
        { "call(table[i], g(x))|", { 19, 4 } },
        { "f(a|]b)", { -1, -1 } },
        { "f|(/* ) */ \")\" R\"x())x\" ')' )", { 1, 27 } },
        { "f(x|) y", { 3, 1 } },
        { "f(x) y|", { -1, -1 } },
    };
    for (const auto& c : cases)
    {
        setMarked (editor, c.marked);
        EXPECT_EQ (editor.getBracketPair(), c.pair) << c.marked;
    }

    // The "(" at 1 is next to the selection, yet a selection turns the pair off.
    setMarked (editor, juce::CharPointer_UTF8 ("f(«x») y"));
    EXPECT_EQ (editor.getBracketPair(), std::make_pair (-1, -1)) << "no pair while there is a selection";
}

TEST_F (SourceEditorFixture, BracketTableFollowsEdits)
{
    // The ")" at 3 is just before the caret and pairs with the "(" at 1.
    setMarked (editor, "f(x)|");
    EXPECT_EQ (editor.getBracketPair(), std::make_pair (3, 1));
    editor.moveCaretTo ({ source.getDocument(), 0 }, false);
    // "//f(x)" moves the ")" to offset 5, so the caret at 6 is beside it again. The pair now
    // vanishes only because the bracket table was rebuilt after the edit.
    editor.insertTextAtCaret ("//");
    editor.moveCaretTo ({ source.getDocument(), 6 }, false);
    EXPECT_EQ (editor.getBracketPair(), std::make_pair (-1, -1)) << "the brackets are now inside a comment";
}

TEST_F (SourceEditorFixture, BracketPairIsPaintedAsTranslucentBlueBoxes)
{
    setMarked (editor, "f(x)|");
    const auto image = snapshot();
    keepScreenshot (image, "source-editor-bracket-pair");
    // The "(" at 1 has a partner and "x" at 2 is no bracket. Their bounds give one probe point in
    // the box and one outside it, both on the top row of the character cell.
    const auto open = editor.getCharacterBounds ({ source.getDocument(), 1 });
    const auto unmatched = editor.getCharacterBounds ({ source.getDocument(), 2 });
    // The box's top row lies above the glyph, where only the box colours the background.
    expectNear (image.getPixelAt (open.getCentreX(), open.getY()),
                blend (darkBackground, juce::Colour (0xff77b9ed), 0.38f), "above the opening bracket");
    expectNear (image.getPixelAt (unmatched.getCentreX(), unmatched.getY()), darkBackground, "above the x");
}

// The editor sits on the desktop so that clicks go through its peer, as a user's would. The source
// is opened from a file in a temporary folder, so breakpoint switches carry a real file.
class SourceEditorWindow : public SourceEditorFixture
{
protected:
    void SetUp() override
    {
        source.open (juce::File (juce::String ((folder.path() / "Window.cpp").string())));
        editor.setBounds (100, 100, 400, 240);
        editor.addToDesktop (0);
        editor.setVisible (true);
        // click() sends its events through the peer, so without one the test cannot run; asserting
        // in SetUp stops it.
        ASSERT_NE (editor.getPeer(), nullptr);
    }

    void TearDown() override { editor.removeFromDesktop(); }

    // A press with the left button is followed by a release with no buttons. Each event's time is
    // 30 ms later on the fixture's clock, so the events arrive in order.
    void click (juce::Point<float> where)
    {
        for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            clock += 30;
            editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                                juce::MouseInputSource::defaultPressure, 0.0f, clock);
        }
    }

    TestSupport::TemporaryFolder folder { "vemra-editor" };
    juce::int64 clock = juce::Time::currentTimeMillis();
};

TEST_F (SourceEditorWindow, GutterClickTogglesTheBreakpointAndTellsTheDebugger)
{
    RecordedDebugger debugger;
    editor.loadContent ("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    ASSERT_NE (dynamic_cast<Code::Editor::GutterComponent*> (editor.getGutter()), nullptr);

    const auto line = editor.getLineHeight();
    const juce::Point<float> besideLine7 (4.0f, 6.5f * (float) line);
    click (besideLine7);
    EXPECT_TRUE (source.getDocument().hasBreakpoint (7));
    EXPECT_EQ (editor.getCaretPos().getPosition(), 0) << "the click stayed in the gutter";

    auto image = snapshot();
    keepScreenshot (image, "source-editor-breakpoint");
    // The probes sit in the middle of each row. x 3 is inside the mark and x 1 is left of it,
    // because the mark starts 2 pixels in.
    EXPECT_EQ (image.getPixelAt (3, 6 * line + line / 2), debugColour) << "the mark on line 7";
    EXPECT_EQ (image.getPixelAt (3, 5 * line + line / 2), gutterBackground) << "line 6 is unmarked";
    EXPECT_EQ (image.getPixelAt (1, 6 * line + line / 2), gutterBackground) << "the mark starts 2 pixels in";

    editor.setDebugger (&debugger);
    click (besideLine7);
    click ({ 4.0f, 2.5f * (float) line });
    EXPECT_FALSE (source.getDocument().hasBreakpoint (7));
    EXPECT_TRUE (source.getDocument().hasBreakpoint (3));
    const std::vector<std::tuple<juce::File, int, bool>> expected { { source.getFile(), 7, false },
                                                                    { source.getFile(), 3, true } };
    EXPECT_EQ (debugger.switches, expected);
}

TEST_F (SourceEditorFixture, DebugLineIsTintedByTheSharedBlockAndTheVariablesShowWhileStopped)
{
    RecordedDebugger debugger;
    editor.loadContent ("a\nb\nc\nd\ne");
    const auto line = editor.getLineHeight();
    // The middle of the third row, at 2.5 line heights.
    const auto probeY = 2 * line + line / 2; // line 3
    auto& variables = editor.getVariables();

    editor.setDebugLocation ("Sound.cpp", 3, 1);
    // x 60 is past the gutter. A debug location is tinted even while the editor has no debugger.
    expectNear (snapshot().getPixelAt (60, probeY), blend (darkBackground, debugColour, 0.25f), "without a debugger");

    // The bare snapshots paint the editor before the variables' visibility is checked.
    editor.setDebugger (&debugger);
    (void) snapshot();
    EXPECT_FALSE (variables.isVisible()) << "no block yet";

    auto& block = debugger.createBlock();
    block.setFlags (Debug::stoppedFlag);
    expectNear (snapshot().getPixelAt (60, probeY), blend (darkBackground, debugColour, 0.25f), "stopped");
    EXPECT_TRUE (variables.isVisible());
    // Placed at x 250, y 4. The width is 400 - 16 - 250 = 134 and the height is 200 - 8 = 192.
    EXPECT_EQ (variables.getBounds(), juce::Rectangle<int> (250, 4, 400 - 16 - 250, 192));

    block.setFlags (Debug::exceptionFlag);
    auto image = snapshot();
    keepScreenshot (image, "source-editor-exception-line");
    expectNear (image.getPixelAt (60, probeY), blend (darkBackground, exceptionColour, 0.25f), "exception");
    // Only the debug line is tinted; the row above keeps the plain background.
    expectNear (image.getPixelAt (60, probeY - line), darkBackground, "the line above");

    block.clearFlags (Debug::stoppedFlag);
    (void) snapshot();
    EXPECT_FALSE (variables.isVisible());

    editor.clearDebugLocation();
    expectNear (snapshot().getPixelAt (60, probeY), darkBackground, "after the location is cleared");
}

TEST_F (SourceEditorFixture, EditorUsesTheDarkScheme)
{
    editor.loadContent ("signal x; // note");
    const auto image = snapshot();
    EXPECT_EQ (image.getPixelAt (300, 100), darkBackground);
    EXPECT_EQ (image.getPixelAt (10, 100), gutterBackground);
    // Token types 1 and 10 are checked against the scheme's fixed colours; other types are not
    // checked here.
    EXPECT_EQ (editor.getColourForTokenType (1), juce::Colour (0xff57a64a));
    EXPECT_EQ (editor.getColourForTokenType (10), juce::Colour (0xff9b9b9b));
    EXPECT_EQ (editor.getCaretComponent()->findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
}

// The same bar is drawn twice into a 16 x 100 image with its thumb at 20 and 40 long. When the
// mouse is over it, the whole bar is filled and the thumb is opaque. Otherwise the track stays
// transparent, the thumb is at alpha 0x80 and it is inset by 16 / 4 = 4 pixels, so x 2 is clear.
// The probe at y 40 falls inside the thumb's 20 to 60.
TEST_F (SourceEditorFixture, ScrollBarDarkensUnderTheMouseAndItsThumbDoublesItsAlpha)
{
    Code::Editor::LookAndFeel look (editor);
    auto& bar = editor.getVerticalScrollBar();
    for (bool mouseOver : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 16, 100, true);
        juce::Graphics g (image);
        look.drawScrollbar (g, bar, 0, 0, 16, 100, true, 20, 40, mouseOver, false);
        if (mouseOver)
        {
            EXPECT_EQ (image.getPixelAt (1, 5), juce::Colour (0xff303030)) << "the whole bar is filled";
            EXPECT_EQ (image.getPixelAt (8, 40), juce::Colour (0xff808080)) << "the thumb at alpha 1";
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (1, 5).getAlpha(), 0) << "the track stays clear";
            EXPECT_NEAR (image.getPixelAt (8, 40).getAlpha(), 0x80, 1) << "the half-transparent thumb";
            EXPECT_EQ (image.getPixelAt (2, 40).getAlpha(), 0) << "indented by a quarter of the thickness";
        }
    }
}

TEST_F (SourceEditorFixture, CtrlWheelGoesToTheParentUnchanged)
{
    struct Parent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
        {
            deltas.push_back (wheel.deltaY);
        }
        std::vector<float> deltas;
    } parent;
    parent.addAndMakeVisible (editor);
    // Two hundred lines give the editor room to scroll, so the check on the first line shown below
    // means something.
    editor.loadContent (juce::String::repeatedString ("line\n", 200));

    const auto event = [&] (juce::ModifierKeys mods) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor,
                                 juce::Time::getCurrentTime(), { 50.0f, 50.0f }, juce::Time::getCurrentTime(), 1,
                                 false);
    };
    // Ctrl+wheel hands the unchanged deltaY to the parent and leaves the editor unscrolled.
    editor.mouseWheelMove (event (juce::ModifierKeys::ctrlModifier), { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (parent.deltas, std::vector<float> { 0.5f });
    EXPECT_EQ (editor.getFirstLineOnScreen(), 0);

    editor.mouseWheelMove (event ({}), { 0.0f, -0.5f, false, false, false });
    // The plain wheel's scrolling is checked only after pending messages have run. The parent must
    // not get a second delta.
    dispatchPendingMessages();
    EXPECT_EQ (parent.deltas.size(), 1u);
    EXPECT_GT (editor.getFirstLineOnScreen(), 0) << "without Ctrl the editor scrolls";
    parent.removeChildComponent (&editor);
}

//==============================================================================
namespace
{
// A picture with a red left half and a blue right half, as a picture document's text with
// quotes, line breaks and backslashes in it.
juce::String pictureDocument (int width, int height)
{
    // An RGB picture whose right half starts at width / 2 and fills width - width / 2, so odd
    // widths are covered. The PNG's base64 follows the marker line in 60-character pieces, each
    // quoted and ended with a backslash and CRLF.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, width / 2, height);
    g.setColour (juce::Colours::blue);
    g.fillRect (width / 2, 0, width - width / 2, height);

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    const auto base64 = juce::Base64::toBase64 (png.getData(), png.getDataSize());

    juce::String text = juce::String (Code::pictureDocumentMarker) + "\n";
    for (int i = 0; i < base64.length(); i += 60)
        text << "\"" << base64.substring (i, i + 60) << "\"\\\r\n";
    return text;
}
} // namespace

TEST_F (SourceEditorFixture, PictureDocumentShowsThePictureAtHalfSizeInsteadOfTheText)
{
    editor.loadContent (pictureDocument (200, 100));
    dispatchPendingMessages();

    // The other checks need the picture, so a null picture stops the test. In picture mode the
    // editor is disabled and the gutter, caret and scroll bar are hidden.
    ASSERT_FALSE (editor.getBackgroundPicture().isNull());
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_FALSE (editor.getGutter()->isVisible());
    EXPECT_FALSE (editor.getCaretComponent()->isVisible());
    EXPECT_FALSE (editor.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (source.getDocument().hasChangedSinceSavePoint()) << "decoding is no edit";

    // The picture is shown at half size: the probes lie inside its red and blue halves and just
    // past its right and bottom edges.
    const auto image = snapshot();
    keepScreenshot (image, "source-editor-picture");
    EXPECT_EQ (image.getPixelAt (2, 2), darkBackground) << "the picture starts at (5, 5)";
    EXPECT_EQ (image.getPixelAt (8, 8), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (48, 48), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (60, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (97, 47), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (103, 30), darkBackground) << "it ends at half its width";
    EXPECT_EQ (image.getPixelAt (30, 53), darkBackground) << "and at half its height";
}

TEST_F (SourceEditorFixture, PictureWiderThanTheEditorIsShrunkToItsWidthLessFive)
{
    editor.setBounds (0, 0, 55, 200); // room 50; half the picture is 100 wide: scale 0.5
    editor.loadContent (pictureDocument (200, 100));
    dispatchPendingMessages();
    const auto image = snapshot();
    keepScreenshot (image, "source-editor-picture-shrunk");
    EXPECT_EQ (image.getPixelAt (1, 1), darkBackground);
    EXPECT_EQ (image.getPixelAt (4, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (45, 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (52, 10), darkBackground);
    EXPECT_EQ (image.getPixelAt (20, 27), darkBackground);
}

// The picture is decoded in a pending message after the text changes, so painting first still
// finds it null. Once the messages run, it holds the picture at its own width of 40.
TEST_F (SourceEditorFixture, PictureIsDecodedAfterTheTextChangedNotWhilePainting)
{
    editor.loadContent (pictureDocument (40, 40));
    (void) snapshot();
    EXPECT_TRUE (editor.getBackgroundPicture().isNull()) << "painting decodes nothing";
    dispatchPendingMessages();
    EXPECT_EQ (editor.getBackgroundPicture().getWidth(), 40);
}

// The picture document of the first part of a picture written in the given format: the
// file a cut download or a damaged project leaves.
juce::String cutPictureDocument (juce::ImageFileFormat&& format)
{
    // Only the first half of the encoded bytes is kept, so the data ends partway through.
    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::MemoryOutputStream whole;
    format.writeImageToStream (image, whole);
    const auto base64 = juce::Base64::toBase64 (whole.getData(), whole.getDataSize() / 2);
    return juce::String (Code::pictureDocumentMarker) + "\n\"" + base64 + "\"";
}

TEST_F (SourceEditorFixture, InvalidOrOversizedPictureDataShowsTheTextInAnEnabledEditor)
{
    // None of these shows a picture: text that is no base64, data that is no picture, a picture 2
    // past maxPictureSide, and PNG and JPEG data cut in half. Each must leave a normal editor with
    // its gutter visible.
    for (const auto& text :
         { juce::String (Code::pictureDocumentMarker) + "\n\"@@@ not base64 @@@\"",
           juce::String (Code::pictureDocumentMarker) + "\n\"AAAA\"", pictureDocument (Code::maxPictureSide + 2, 4),
           cutPictureDocument (juce::PNGImageFormat()), cutPictureDocument (juce::JPEGImageFormat()) })
    {
        editor.loadContent (text);
        dispatchPendingMessages();
        EXPECT_TRUE (editor.getBackgroundPicture().isNull());
        EXPECT_TRUE (editor.isEnabled());
        EXPECT_TRUE (editor.getGutter()->isVisible());
    }

    // The last text loaded is edited at its end. The save point moving shows that it is treated as
    // ordinary text.
    editor.moveCaretTo ({ source.getDocument(), source.getDocument().getNumCharacters() }, false);
    keys ("x");
    EXPECT_TRUE (source.getDocument().hasChangedSinceSavePoint()) << "typing edits it as any other document";
}

TEST (PictureSize, IsReadFromTheHeadersOfTheThreeFormats)
{
    juce::Image image (juce::Image::RGB, 37, 21, true);
    // Each format encoder comes from `new` and is owned by a unique_ptr for its turn of the loop.
    // The PNG and JPEG sizes come from bytes that the formats wrote themselves.
    for (auto* format :
         std::initializer_list<juce::ImageFileFormat*> { new juce::PNGImageFormat(), new juce::JPEGImageFormat() })
    {
        std::unique_ptr<juce::ImageFileFormat> owned (format);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (format->writeImageToStream (image, out));
        int width = 0, height = 0;
        EXPECT_TRUE (Code::readPictureSize (out.getData(), out.getDataSize(), width, height))
            << format->getFormatName();
        EXPECT_EQ (width, 37);
        EXPECT_EQ (height, 21);
    }

    // GIF89a, logical screen 300 x 2.
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 0x2c, 0x01, 0x02, 0x00, 0, 0, 0 };
    // GIF stores the logical screen as little-endian 16-bit values after the six-byte signature:
    // 0x2c + 0x01 × 256 = 300 wide and 0x02 = 2 high.
    int width = 0, height = 0;
    EXPECT_TRUE (Code::readPictureSize (gif, sizeof (gif), width, height));
    EXPECT_EQ (width, 300);
    EXPECT_EQ (height, 2);
    // A header starting with "BM" is none of the three formats that are read, so no size is
    // reported.
    EXPECT_FALSE (Code::readPictureSize ("BM\0\0\0\0\0\0\0\0\0\0", 12, width, height));
}
} // namespace WorkspaceTest
