// Painting of the code editor: the lines in view, tokenised from the nearest remembered
// token before them, each drawn over its part of the selection.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
// tokenCache holds ascending character offsets where tokenising can restart. The first entry is
// never erased, so there is always a start point.
void CodeEditorComponent::forgetTokensFrom (int position)
{
    // The tokeniser may have looked a few characters past a token's end, so entries on the
    // line before the change are dropped too.
    const Position changed (document, position);
    const auto safe = Position (document, juce::jmax (0, changed.getLineNumber() - 1), 0).getPosition();
    // upper_bound on safe - 1 finds the first entry at or after safe, so every entry from that
    // line onward goes.
    auto firstStale = std::upper_bound (tokenCache.begin() + 1, tokenCache.end(), safe - 1);
    tokenCache.erase (firstStale, tokenCache.end());
}

// Returns an iterator at the last cached restart point at or before position. The cache is first
// grown in steps of tokenCacheStep lines until it is within one step of the target.
juce::CodeDocument::Iterator CodeEditorComponent::tokenIteratorBefore (int position)
{
    const auto targetLine = Position (document, position).getLineNumber();

    // Extend the cache until its last entry is within one step of the target line.
    juce::CodeDocument::Iterator it (Position (document, tokenCache.back()));
    while (it.getLine() + tokenCacheStep < targetLine && ! it.isEOF())
    {
        const auto stopLine = it.getLine() + tokenCacheStep;
        while (it.getLine() < stopLine && ! it.isEOF())
        {
            const auto before = it.getPosition();
            tokeniser->readNextToken (it);
            // A token that consumes nothing is skipped one character, so the loop cannot stall.
            if (it.getPosition() == before)
                it.skip();
        }

        // No progress past the last entry means the end was reached; stopping keeps the cache
        // strictly increasing, which upper_bound relies on.
        if (it.getPosition() <= tokenCache.back())
            break;

        tokenCache.push_back (it.getPosition());
    }

    // upper_bound gives the first entry after position, and its predecessor is the restart point;
    // this relies on the first entry being at or before any position.
    auto entry = std::upper_bound (tokenCache.begin(), tokenCache.end(), position);
    return juce::CodeDocument::Iterator (Position (document, *std::prev (entry)));
}

// Fills one list of token runs per line from firstLine to lastLine, with offsets absolute in the
// document. With no tokeniser the lists stay empty.
void CodeEditorComponent::tokeniseLines (int firstLine, int lastLine, std::vector<std::vector<TokenRun>>& runs)
{
    runs.assign ((size_t) (lastLine - firstLine + 1), {});
    if (tokeniser == nullptr)
        return;

    const auto firstStart = Position (document, firstLine, 0).getPosition();
    const auto lastEnd = lastLine + 1 < document.getNumLines() ? Position (document, lastLine + 1, 0).getPosition()
                                                               : document.getNumCharacters();

    auto it = tokenIteratorBefore (firstStart);
    while (! it.isEOF() && it.getPosition() < lastEnd)
    {
        const auto start = it.getPosition();
        const auto startLine = it.getLine();
        const auto type = tokeniser->readNextToken (it);
        if (it.getPosition() == start)
            it.skip();

        const auto end = it.getPosition();
        // Tokens read only to reach the first line are dropped.
        if (end <= firstStart)
            continue;

        // A token may span lines (block comments, continued preprocessor lines).
        for (int line = juce::jmax (startLine, firstLine); line <= juce::jmin (it.getLine(), lastLine); ++line)
            runs[(size_t) (line - firstLine)].push_back ({ start, end, type });
    }
}

// Fills the selected part of one line in columns, so tabs widen it to match the drawn text.
void CodeEditorComponent::paintSelection (juce::Graphics& g, int line, int y)
{
    if (! isHighlightActive())
        return;

    const auto startLine = selectionStart.getLineNumber();
    const auto endLine = selectionEnd.getLineNumber();
    if (line < startLine || line > endLine)
        return;

    const auto firstColumn = line == startLine ? indexToColumn (line, selectionStart.getIndexInLine()) : 0;
    // A selection that goes on past the line's end covers its line break as one column.
    const auto textEnd = Position (document, line, std::numeric_limits<int>::max()).getIndexInLine();
    // For example, a selection that runs from index 1 of "abc" on to the next line covers columns
    // 1 to 4, the last column standing for the line break.
    const auto lastColumn = line == endLine ? indexToColumn (line, selectionEnd.getIndexInLine())
                                            : indexToColumn (line, textEnd) + 1;

    // xOffset is the horizontal scroll in columns, so x is measured from the gutter's edge in
    // whole character widths.
    const auto x1 = (float) getGutterSize() + (float) ((firstColumn - xOffset) * charWidth);
    const auto x2 = (float) getGutterSize() + (float) ((lastColumn - xOffset) * charWidth);
    g.setColour (findColour (highlightColourId));
    g.fillRect (juce::Rectangle<float> (x1, (float) y, juce::jmax (0.0f, x2 - x1), (float) lineHeight));
}

void CodeEditorComponent::paintLine (juce::Graphics& g, int line, const std::vector<TokenRun>& runs, int y)
{
    const Position lineStart (document, line, 0);
    const auto text = document.getLine (line);
    const auto baseline = (float) y + font.getAscent();
    const auto left = (float) getGutterSize() - (float) (xOffset * charWidth);
    const auto lineStartPos = lineStart.getPosition();
    // The drawn length leaves out line-break characters, so runs that reach into them are cut at
    // the visible text.
    const auto textLength = text.trimCharactersAtEnd ("\r\n").length();

    auto drawPiece = [&] (int from, int to, juce::Colour colour) {
        // Offsets are relative to the line; clamping cuts a token that spans lines down to this
        // line's part.
        from = juce::jmax (0, from);
        to = juce::jmin (textLength, to);
        if (to <= from)
            return;

        auto piece = text.substring (from, to);
        // Pieces of blanks only draw nothing, so they are skipped.
        if (piece.containsOnly (" \t"))
            return;

        auto column = indexToColumn (line, from);
        if (piece.containsChar ('\t'))
        {
            // Expand tabs against the line's own tab stops.
            juce::String expanded;
            for (auto c : piece)
            {
                // Each tab is widened to the next stop from its own column; for example, with 4
                // spaces per tab, a tab at column 5 becomes 3 spaces.
                const auto width = c == '\t' ? spacesPerTab - ((column + expanded.length()) % spacesPerTab) : 1;
                expanded << (c == '\t' ? juce::String::repeatedString (" ", width) : juce::String::charToString (c));
            }
            piece = expanded;
        }

        g.setColour (colour);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, piece, left + (float) column * charWidth, baseline);
        glyphs.draw (g);
    };

    if (tokeniser == nullptr)
    {
        drawPiece (0, textLength, findColour (defaultTextColourId));
        return;
    }

    for (const auto& run : runs)
        drawPiece (run.start - lineStartPos, run.end - lineStartPos, getColourForTokenType (run.type));
}

void CodeEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // Text runs under both scroll bars, up to their outer edges.
    g.reduceClipRegion (getGutterSize(), 0, verticalScrollBar.getRight() - getGutterSize(),
                        horizontalScrollBar.getBottom());
    g.setFont (font);

    const auto clip = g.getClipBounds();
    const auto first = juce::jmax (firstLineOnScreen, firstLineOnScreen + clip.getY() / juce::jmax (1, lineHeight));
    const auto last = juce::jmin (document.getNumLines() - 1,
                                  firstLineOnScreen + clip.getBottom() / juce::jmax (1, lineHeight));
    if (last < first)
        return;

    std::vector<std::vector<TokenRun>> runs;
    tokeniseLines (first, last, runs);

    for (int line = first; line <= last; ++line)
    {
        const auto y = (line - firstLineOnScreen) * lineHeight;
        paintSelection (g, line, y);
        // The selection is filled before the text so the glyphs are drawn on top of it.
        paintLine (g, line, runs[(size_t) (line - first)], y);
    }
}

void CodeEditorComponent::repaintText() { repaint(); }
} // namespace Code
