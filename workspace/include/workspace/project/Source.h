// One source file of the open project held in memory: its text as an editable document,
// the files it includes, and a fingerprint of the file's bytes as last read or written.
// Saving never overwrites a file that changed on disk since then, never writes the file in
// place, and never loses the editor's text. Message thread only.
#pragma once

#include "workspace/codeeditor/CodeDocument.h"

#include <juce_core/juce_core.h>

namespace Code
{
class Source : private juce::CodeDocument::Listener
{
public:
    /** A larger file is refused as no source (and a FIFO or device under its name at once). */
    static constexpr std::size_t maxSourceBytes = 64 << 20;

    /** An empty source with no file. */
    Source();
    ~Source() override;

    /** Points the source at a file and loads it: the fingerprint, the breakpoints, the undo
        history and the includes start afresh. Returns load()'s result; a file that cannot
        be read or is not UTF-8 text leaves the source as it was (false, with the error). */
    bool open (const juce::File& newFile);

    /** Reads the file into the document without an undoable step and sets the save point;
        breakpoints stay on their line numbers, the document takes the file's line-break
        style. Returns false, keeping the text and naming the file in getErrorText(), when
        the file cannot be read or is not UTF-8 text (a NUL byte included); a missing file gives an empty document and false, except
        that a file deleted since it was read leaves the text alone (with a note), however
        often it is loaded, until a save writes it again. */
    bool load();

    /** Writes the document to the file through a temporary sibling renamed over it, keeping
        the file's mode; the file and its folder are forced to disk. Does nothing when neither side changed, reloads when only the file
        changed, and refuses (false, text kept) when both did. */
    bool save();

    /** Leaves the source without a file after open() refused `refusedFile` where another
        project's file was: the document is emptied (no undo, no breakpoints), save() has no
        target and writes nowhere, getErrorText() keeps the reason and getRefusedFile() names
        the file until a later open() succeeds. */
    void detachRefused (const juce::File& refusedFile);

    /** load() for a document without unsaved changes. Unsaved edits are kept with their undo
        history: over an unchanged file nothing is read (true); a file changed or deleted on
        disk meets save()'s conflict rule (false, text kept, the reason in getErrorText()). */
    bool reload();

    /** Rebuilds the list of files named by quoted #include lines that exist beside the
        source or in the data folder's include folder; true when any was listed. */
    bool scanIncludes();

    /** scanIncludes() when the text changed since the last scan; otherwise the includes
        stay as they are. Returns whether anything is listed. */
    bool scanIncludesIfChanged();

    const juce::File& getFile() const noexcept { return file; }
    /** The file detachRefused() was given; empty while the source has a file. */
    const juce::File& getRefusedFile() const noexcept { return refused; }
    CodeDocument& getDocument() noexcept { return document; }
    const CodeDocument& getDocument() const noexcept { return document; }
    const juce::Array<juce::File>& getIncludes() const noexcept { return includes; }
    /** The message of the last failed load or save; empty after a success. */
    const juce::String& getErrorText() const noexcept { return errorText; }
    /** The fingerprint of the file's bytes as last loaded or saved (0: no file). */
    juce::uint64 getDiskHash() const noexcept { return diskHash; }

private:
    juce::File file, refused;
    CodeDocument document;
    juce::Array<juce::File> includes;
    juce::String errorText;
    juce::uint64 diskHash = 0;
    // Counts changes of the text; the includes were last scanned at scannedVersion.
    juce::uint64 textVersion = 0, scannedVersion = 0;
    // The file was deleted on disk after it was read: the text exists only here, and every
    // later load must leave it alone until a save writes the file again.
    bool onlyInEditor = false;

    enum class DiskState
    {
        missing,
        unreadable,
        read
    };
    // Why the last read was refused, when it was not an ordinary failure to read (a FIFO, a
    // device or an oversized file under the source's name).
    mutable juce::String readProblem;
    DiskState readFile (juce::MemoryBlock& bytes) const;
    juce::String cannotRead() const;
    /** The file's hash as it is on disk (0 when missing); sets the error text when it cannot
        be read. */
    DiskState hashOnDisk (juce::uint64& hash);
    juce::String changedOnDisk() const;
    juce::String deletedOnDisk() const;
    juce::String notUtf8Text() const;
    /** The conflict rule of a file that changed on disk under unsaved edits, or was
        deleted: the text stays, the error text says why. Always false. */
    bool keepEditorText (DiskState state);
    /** Writes through the temporary file unless the file's hash is no longer hashBefore. */
    bool write (juce::uint64 hashBefore);

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    JUCE_DECLARE_NON_COPYABLE (Source)
};
} // namespace Code
