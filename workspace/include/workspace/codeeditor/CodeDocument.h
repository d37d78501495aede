// The code document every source editor edits: JUCE's document with a breakpoint flag on
// each line that follows the line through edits, undo and redo.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

namespace Code
{
class CodeDocument : public juce::CodeDocument, private juce::CodeDocument::Listener
{
public:
    /** An empty document whose line break is "\n". */
    CodeDocument();
    ~CodeDocument();

    /** Flips the flag of a 1-based line and returns its new value; false for a line outside
        the document. */
    bool toggleBreakpoint (int line);

    /** The flag of a 1-based line; false outside the document. */
    bool hasBreakpoint (int line) const;

    /** Sets or clears the flag of a 1-based line; a line outside the document is ignored. */
    void setBreakpoint (int line);
    void clearBreakpoint (int line);

    /** Appends the 1-based numbers of all flagged lines, in line order. */
    void getBreakpoints (juce::Array<int>& lines) const;

    /** Sets the flag of each listed line (others keep theirs); lines outside are ignored. */
    void setBreakpoints (const juce::Array<int>& lines);

    void clearBreakpoints();

    /** Replaces the whole text with the stream's text and sets the save point; nothing of the
        replacement can be undone. With keepUndoHistory the earlier undo steps survive only
        when the text did not change, since they would otherwise apply to text they were
        not recorded on. Breakpoints follow the edit rules: only the first line's flag is
        kept when the text changes. */
    void replaceAllContent (juce::InputStream& stream, bool keepUndoHistory);
    using juce::CodeDocument::replaceAllContent;

    /** Registers a listener that is told of each edit after the flags have followed it.
        JUCE tells the newest listener first, so the flags' own listener is registered again
        after every other one. A listener added through juce::CodeDocument& directly would
        be told before the flags move: add listeners through this class. */
    void addListener (juce::CodeDocument::Listener* listener);

private:
    // One entry per document line; entries move with the lines they belong to.
    std::vector<bool> breakpoints;

    bool isLine (int line) const noexcept;
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    JUCE_DECLARE_NON_COPYABLE (CodeDocument)
};
} // namespace Code
