#include "workspace/codeeditor/CodeDocument.h"

namespace Code
{
CodeDocument::CodeDocument() : breakpoints ((size_t) getNumLines(), false)
{
    setNewLineCharacters ("\n");
    juce::CodeDocument::addListener (this);
}

CodeDocument::~CodeDocument() { removeListener (this); }

void CodeDocument::addListener (juce::CodeDocument::Listener* listener)
{
    juce::CodeDocument::addListener (listener);
    juce::CodeDocument::removeListener (this);
    juce::CodeDocument::addListener (this);
}

bool CodeDocument::isLine (int line) const noexcept { return line >= 1 && line <= (int) breakpoints.size(); }

bool CodeDocument::toggleBreakpoint (int line)
{
    if (! isLine (line))
        return false;

    breakpoints[(size_t) line - 1] = ! breakpoints[(size_t) line - 1];
    return breakpoints[(size_t) line - 1];
}

bool CodeDocument::hasBreakpoint (int line) const { return isLine (line) && breakpoints[(size_t) line - 1]; }

void CodeDocument::setBreakpoint (int line)
{
    if (isLine (line))
        breakpoints[(size_t) line - 1] = true;
}

void CodeDocument::clearBreakpoint (int line)
{
    if (isLine (line))
        breakpoints[(size_t) line - 1] = false;
}

void CodeDocument::getBreakpoints (juce::Array<int>& lines) const
{
    for (size_t i = 0; i < breakpoints.size(); ++i)
        if (breakpoints[i])
            lines.add ((int) i + 1);
}

void CodeDocument::setBreakpoints (const juce::Array<int>& lines)
{
    for (auto line : lines)
        setBreakpoint (line);
}

void CodeDocument::clearBreakpoints() { std::fill (breakpoints.begin(), breakpoints.end(), false); }

void CodeDocument::replaceAllContent (juce::InputStream& stream, bool keepUndoHistory)
{
    const auto newText = stream.readEntireStreamAsString();
    const bool changed = newText != getAllContent();

    if (changed)
    {
        // Removing everything and inserting the new text keeps the first line's flag and
        // gives every other line a clear one, as any edit of that shape would. The steps go
        // through the undo manager and are then dropped with the whole history: an earlier
        // step replayed on the new text could corrupt it.
        newTransaction();
        deleteSection (0, getNumCharacters());
        insertText (0, newText);
        clearUndoHistory();
    }
    else if (! keepUndoHistory)
    {
        clearUndoHistory();
    }

    setSavePoint();
}

void CodeDocument::codeDocumentTextInserted (const juce::String&, int insertIndex)
{
    // The document has already changed: the line at insertIndex is where the insertion
    // started, and the lines it created follow it. Counting lines rather than line breaks in
    // the text also covers a "\n" typed after a "\r", which joins an existing break.
    const auto line = (size_t) juce::CodeDocument::Position (*this, insertIndex).getLineNumber();
    const auto added = getNumLines() - (int) breakpoints.size();
    if (added > 0)
        breakpoints.insert (breakpoints.begin() + (std::ptrdiff_t) std::min (line + 1, breakpoints.size()),
                            (size_t) added, false);
}

void CodeDocument::codeDocumentTextDeleted (int startIndex, int)
{
    const auto line = (size_t) juce::CodeDocument::Position (*this, startIndex).getLineNumber();
    const auto removed = (int) breakpoints.size() - getNumLines();
    if (removed <= 0)
        return;

    const auto first = std::min (line + 1, breakpoints.size());
    const auto last = std::min (first + (size_t) removed, breakpoints.size());
    breakpoints.erase (breakpoints.begin() + (std::ptrdiff_t) first, breakpoints.begin() + (std::ptrdiff_t) last);
}
} // namespace Code
