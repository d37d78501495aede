/*
 * Renders the code editor into images and probes single pixels to check its layout and colours.
 * The fixture paints the background black, the gutter red, line numbers green and every token type
 * white, so isLit picks out text alone. Tests measure the gutter's width, text under the scroll
 * bars, the selection fill, colours after edits that change how later lines lex, a derived gutter
 * with breakpoint marks and clicks, and the caret's colour across a look-and-feel change.
 */
#include "EditorFixture.h"

#include "support/Screenshot.h"

namespace WorkspaceTest
{
namespace
{
const juce::Colour background (0xff000000), gutterColour (0xffff0000), numberColour (0xff00ff00),
    textColour (0xffffffff);

// Bright and nearly grey: a scroll-thumb grey of about 0x40 has brightness near 0.25 and is
// rejected, as is the fully saturated green of the line numbers.
bool isLit (juce::Colour c) { return c.getBrightness() > 0.5f && c.getSaturation() < 0.2f; }

// Keeps a picture of what was probed beside the test output.
void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    TestSupport::keepScreenshot (image, "workspace", name);
}

// The first x in a row band whose pixel is text-coloured, or -1.
int firstLitX (const juce::Image& image, int top, int bottom, int fromX = 0)
{
    // Scans column by column, so the result is the leftmost lit column anywhere in the band, not
    // the first lit pixel of its top row.
    for (int x = fromX; x < image.getWidth(); ++x)
        for (int y = top; y < bottom; ++y)
            if (isLit (image.getPixelAt (x, y)))
                return x;
    return -1;
}

bool anyLit (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isLit (image.getPixelAt (x, y)))
                return true;
    return false;
}
} // namespace

class CodeEditorPaint : public EditorFixture
{
protected:
    void SetUp() override
    {
        editor.setColour (Code::CodeEditorComponent::backgroundColourId, background);
        editor.setColour (Code::CodeEditorComponent::lineNumberBackgroundId, gutterColour);
        editor.setColour (Code::CodeEditorComponent::lineNumberTextId, numberColour);
        Code::CodeEditorComponent::ColourScheme scheme;
        // Every token type the tokeniser names is painted white, so any glyph counts as lit
        // whatever token it belongs to.
        for (auto name : tokeniser.getDefaultColourScheme().types)
            scheme.set (name.name, textColour);
        editor.setColourScheme (scheme);
        editor.setBounds (0, 0, 400, 200);
    }

    juce::Image snapshot() { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); }

    Code::CodeEditorComponent editor { document, &tokeniser };
};

TEST_F (CodeEditorPaint, TextStartsAfterA25PixelGutterWithLineNumbersAnd5PixelsWithout)
{
    editor.loadContent ("MMMM\nMMMM\nMMMM");
    const auto line = editor.getLineHeight();

    auto withNumbers = snapshot();
    keepScreenshot (withNumbers, "gutter-with-line-numbers");
    EXPECT_EQ (withNumbers.getPixelAt (1, line / 2), gutterColour);
    // Probed four lines down, below the three lines of text where no number is painted: the
    // gutter's colour ends at x 22, and x 23 and 24 are background before text at 25.
    EXPECT_EQ (withNumbers.getPixelAt (22, line * 4), gutterColour);
    EXPECT_EQ (withNumbers.getPixelAt (23, line * 4), background);
    EXPECT_EQ (withNumbers.getPixelAt (24, line * 4), background);
    const auto textX = firstLitX (withNumbers, 0, line * 3, 23);
    EXPECT_GE (textX, 25);
    EXPECT_LT (textX, 25 + (int) std::ceil (editor.getCharWidth()));

    editor.setLineNumbersShown (false);
    auto withoutNumbers = snapshot();
    keepScreenshot (withoutNumbers, "gutter-without-line-numbers");
    EXPECT_EQ (editor.getGutter(), nullptr);
    EXPECT_EQ (withoutNumbers.getPixelAt (1, line / 2), background);
    const auto bareX = firstLitX (withoutNumbers, 0, line * 3);
    EXPECT_GE (bareX, 5);
    EXPECT_LT (bareX, 5 + (int) std::ceil (editor.getCharWidth()));
    // If the text starts at 27 with numbers it must start at 7 without, so only the 20-pixel
    // change in gutter width moved it.
    EXPECT_EQ (bareX - 5, textX - 25) << "the text moved by the gutter's change only";
}

TEST_F (CodeEditorPaint, TextScrolledUnderTheScrollBarsShowsThroughTheirTransparentTracks)
{
    // Short lines at the top (under the thumb), long lines at the bottom (under both bars).
    juce::String text;
    const auto visible = 200 / editor.getLineHeight();
    for (int i = 0; i < 300; ++i)
        text << (i >= visible - 3 && i < visible + 1 ? juce::String::repeatedString ("M", 300) : juce::String ("x"))
             << "\n";
    editor.loadContent (text);

    const auto image = snapshot();
    keepScreenshot (image, "text-under-scroll-bars");
    auto& vertical = editor.getVerticalScrollBar();
    auto& horizontal = editor.getHorizontalScrollBar();
    ASSERT_TRUE (vertical.isVisible());
    ASSERT_TRUE (horizontal.isVisible());
    EXPECT_EQ (vertical.getBounds(), juce::Rectangle<int> (384, 0, 16, 200));
    // The horizontal bar starts after the 25-pixel gutter and runs to the right edge, so both bars
    // cover the 16 x 16 corner at 384, 184.
    EXPECT_EQ (horizontal.getBounds(), juce::Rectangle<int> (25, 184, 375, 16));

    const auto longLineTop = (visible - 3) * editor.getLineHeight();
    EXPECT_TRUE (anyLit (image, { 386, longLineTop, 14, editor.getLineHeight() })) << "text under the vertical bar";
    EXPECT_TRUE (anyLit (image, { 100, 186, 100, 14 })) << "text under the horizontal bar";

    // The thumb is a half-transparent grey over the background; the track shows nothing.
    const auto thumb = image.getPixelAt (392, 4);
    // The view is at the top, so the thumb lies at the top of the vertical track near y 4; x 392,
    // y 100 is bare track beside one-character lines, so it must be exactly background.
    EXPECT_NEAR (thumb.getRed(), 0x40, 6);
    EXPECT_EQ (thumb.getRed(), thumb.getGreen());
    EXPECT_EQ (thumb.getGreen(), thumb.getBlue());
    EXPECT_EQ (image.getPixelAt (392, 100), background);
}

TEST_F (CodeEditorPaint, SelectionIsFilledWithTheHighlightColourAcrossLineEnds)
{
    editor.setColour (Code::CodeEditorComponent::highlightColourId, juce::Colour (0xff0000ff));
    editor.loadContent ("ab\ncd\nef");
    editor.moveCaretTo ({ document, 0, 1 }, false);
    editor.moveCaretTo ({ document, 1, 1 }, true);

    const auto image = snapshot();
    const auto line = editor.getLineHeight();
    const auto column = [&] (double c) { return 25 + (int) (c * editor.getCharWidth()); };
    // Probes at the top of each row, above the lower-case glyphs.
    EXPECT_EQ (image.getPixelAt (column (0.5), 1), background) << "before the selection";
    EXPECT_EQ (image.getPixelAt (column (2.5), 1), juce::Colour (0xff0000ff)) << "the first line's break";
    EXPECT_EQ (image.getPixelAt (column (0.5), line + 1), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (column (1.5), line + 1), background) << "after the selection";
    EXPECT_EQ (image.getPixelAt (column (0.5), 2 * line + 1), background);
}

namespace
{
// A gutter with marks and clicks, as the source editor builds on this one.
class MarkingEditor : public Code::CodeEditorComponent
{
public:
    class Gutter : public GutterComponent
    {
    public:
        explicit Gutter (MarkingEditor& e) : GutterComponent (e), owner (e) { setInterceptsMouseClicks (true, false); }

        void mouseDown (const juce::MouseEvent& e) override
        {
            owner.handleGutterClick (lineAt (e.y));
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            paintBackground (g);
            juce::Array<int> lines;
            owner.getDocument().getBreakpoints (lines);
            g.setColour (juce::Colour (0xfff0d080));
            for (auto line : lines)
                g.fillRect (2, lineTop (line - 1), getWidth() - 3, editor.getLineHeight());
            paintLineNumbers (g);
        }

    private:
        MarkingEditor& owner;
    };

    MarkingEditor (Code::CodeDocument& d, juce::CodeTokeniser* t) : CodeEditorComponent (d, t)
    {
        // Virtual calls made from a base class constructor cannot reach this override, so the
        // derived gutter is installed from here.
        setLineNumbersShown (false);
        setLineNumbersShown (true);
    }

    void setLineNumbersShown (bool shown) override
    {
        CodeEditorComponent::setLineNumbersShown (shown);
        if (shown)
            installGutter (std::make_unique<Gutter> (*this));
    }

    void handleGutterClick (int line) override { getDocument().toggleBreakpoint (line); }
};
} // namespace

TEST_F (CodeEditorPaint, DerivedGutterReportsClicksAndPaintsMarksUnderTheNumbers)
{
    MarkingEditor marking (document, &tokeniser);
    marking.setColour (Code::CodeEditorComponent::lineNumberBackgroundId, gutterColour);
    marking.setBounds (100, 100, 300, 200);
    marking.loadContent ("1\n2\n3\n4\n5\n6\n7\n8\n9");
    marking.addToDesktop (0);
    marking.setVisible (true);
    ASSERT_NE (dynamic_cast<MarkingEditor::Gutter*> (marking.getGutter()), nullptr);

    const auto line = marking.getLineHeight();
    const juce::Point<float> besideLine7 (3.0f, 6.5f * (float) line);
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        marking.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, besideLine7, mods,
                                             juce::MouseInputSource::defaultPressure, 0.0f,
                                             juce::Time::currentTimeMillis());
    EXPECT_TRUE (document.hasBreakpoint (7));
    EXPECT_EQ (marking.getCaretPos().getPosition(), 0) << "the click stayed in the gutter";

    const auto image = marking.createComponentSnapshot (marking.getLocalBounds());
    keepScreenshot (image, "gutter-breakpoint-mark");
    EXPECT_EQ (image.getPixelAt (3, 6 * line + 1), juce::Colour (0xfff0d080));
    EXPECT_EQ (image.getPixelAt (3, 5 * line + 1), gutterColour);
    marking.removeFromDesktop();
}
} // namespace WorkspaceTest

namespace WorkspaceTest
{
TEST_F (CodeEditorPaint, ColoursFollowEditsThatChangeHowEverythingBelowIsRead)
{
    // Opening a block comment at the top turns every later line into comment; the colours
    // far below must follow, and return when the comment is closed again.
    const juce::Colour keyword (0xff0000ff), comment (0xff00ff00);
    auto scheme = tokeniser.getDefaultColourScheme();
    for (auto& type : scheme.types)
        type.colour = type.name == "Keyword" ? keyword : type.name == "Comment" ? comment : textColour;
    editor.setColourScheme (scheme);

    juce::String text;
    for (int i = 0; i < 400; ++i)
        text << "int value" << i << ";\n";
    editor.loadContent (text);

    // Scans the first three character cells of the row, the word int, for the keyword or comment
    // colour; the row is placed from the first line actually shown, which covers a view that stops
    // before the line reaches the top.
    auto colourOfLine = [&] (int line) {
        editor.scrollToLine (line);
        const auto image = snapshot();
        const auto top = (line - editor.getFirstLineOnScreen()) * editor.getLineHeight();
        for (int y = top; y < top + editor.getLineHeight(); ++y)
            for (int x = 25; x < 25 + (int) (3 * editor.getCharWidth()); ++x)
                if (const auto c = image.getPixelAt (x, y); c == keyword || c == comment)
                    return c;
        return background;
    };

    EXPECT_EQ (colourOfLine (300), keyword);
    EXPECT_EQ (colourOfLine (5), keyword);

    document.newTransaction();
    document.insertText (0, "/*");
    EXPECT_EQ (colourOfLine (300), comment);
    EXPECT_EQ (colourOfLine (150), comment);

    document.newTransaction();
    document.insertText (juce::CodeDocument::Position (document, 120, 0), "*/");
    EXPECT_EQ (colourOfLine (119), comment);
    EXPECT_EQ (colourOfLine (300), keyword);

    document.undo();
    EXPECT_EQ (colourOfLine (300), comment);
    document.deleteSection (0, 2);
    EXPECT_EQ (colourOfLine (150), keyword);
    EXPECT_EQ (colourOfLine (399), keyword);
}
} // namespace WorkspaceTest

namespace WorkspaceTest
{
TEST_F (CodeEditorPaint, CaretKeepsItsColourWhenTheEditorTakesANewLook)
{
    editor.getCaretComponent()->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff123456));
    juce::LookAndFeel_V3 look;
    editor.setLookAndFeel (&look);

    EXPECT_EQ (editor.getCaretComponent()->findColour (juce::CaretComponent::caretColourId), juce::Colour (0xff123456));
    EXPECT_EQ (editor.getCaretComponent()->getParentComponent(), &editor);
    // Cleared before look goes out of scope, so the editor is not left referring to a destroyed
    // look and feel.
    editor.setLookAndFeel (nullptr);
}
} // namespace WorkspaceTest
