/*
 * Turns a 1-based line and 1-based UTF-8 byte column into a document position counted in
 * characters, clamping the line into the document.
 */
#include "workspace/codeeditor/SourceColumn.h"

namespace Code
{
juce::CodeDocument::Position positionForByteColumn (juce::CodeDocument& document, int line, int column)
{
    const int lineIndex = juce::jlimit (0, juce::jmax (0, document.getNumLines() - 1), line - 1);
    const auto text = document.getLine (lineIndex);

    int bytes = 0, characters = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && *p != '\r' && *p != '\n'; ++p)
    {
        const int length = (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        // Stops before any character that would pass byte offset column - 1, so in "aé b" column 4
        // yields 2 characters.
        if (bytes + length > column - 1)
            break;
        bytes += length;
        ++characters;
    }

    return { document, lineIndex, characters };
}
} // namespace Code
