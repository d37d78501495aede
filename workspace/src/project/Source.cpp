#include "workspace/project/Source.h"

#include "toolchain/Folders.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "platform/Utf8Text.h"
#include "workspace/project/Fnv1a.h"

#include <filesystem>

namespace Code
{
namespace
{
// The first line break decides the document's style; text without one keeps the
// document's current style.
juce::String lineBreakStyleOf (const juce::String& text, const juce::String& fallback)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '\n')
            return "\n";
        if (*p == '\r')
            return *(p + 1) == '\n' ? "\r\n" : "\r";
    }
    return fallback;
}

// The document cannot hold a NUL, and text decoded from another encoding would be written
// back as UTF-8: either way the next save would change the file behind the user's back.
bool isUtf8Text (const juce::MemoryBlock& bytes)
{
    const std::string_view view ((const char*) bytes.getData(), bytes.getSize());
    return Platform::isValidUtf8 (view) && view.find ('\0') == std::string_view::npos;
}

// What a save writes to disk, through a symbolic link to the file it names.
juce::File realTarget (const juce::File& file) { return file.isSymbolicLink() ? file.getLinkedTarget() : file; }
} // namespace

Source::Source() { document.addListener (this); }

Source::~Source() { document.removeListener (this); }

juce::String Source::cannotRead() const
{
    if (readProblem.isNotEmpty())
        return "Could not read " + file.getFullPathName() + ": " + readProblem + ". Editor contents retained.";
    return "Could not read " + file.getFullPathName() + ". Editor contents retained.";
}

juce::String Source::changedOnDisk() const
{
    return file.getFullPathName() + " changed on disk. Save refused; unsaved editor contents retained.";
}

juce::String Source::deletedOnDisk() const
{
    return "NB: " + file.getFullPathName()
        + " was deleted on disk. Editor contents retained; the next save writes it again.";
}

juce::String Source::notUtf8Text() const
{
    return "Could not read " + file.getFullPathName() + ": it is not UTF-8 text. Editor contents retained.";
}

Source::DiskState Source::readFile (juce::MemoryBlock& bytes) const
{
    bytes.reset();
    readProblem.clear();
    if (! file.exists())
        return DiskState::missing;

    // A FIFO would hold the message thread until a writer came and a device like /dev/zero
    // would fill the memory, so only regular files of a source's size are read.
    const auto path = file.getFullPathName().toStdString();
    const auto content = Platform::readRegularFile (path, maxSourceBytes);
    if (const auto& error = content.error(); ! content)
    {
        if (error == path + " is not a regular file" && ! file.isDirectory())
            readProblem = "it is not a regular file";
        else if (error.rfind (path + " is larger than", 0) == 0)
            readProblem = "it is larger than " + juce::String (maxSourceBytes / (1 << 20)) + " MB";
        return DiskState::unreadable;
    }

    bytes.replaceAll (content.value().data(), content.value().size());
    return DiskState::read;
}

bool Source::open (const juce::File& newFile)
{
    // A file that cannot be taken in leaves the source as it was: its file, text, marks and
    // undo history.
    const auto previous = file;
    file = newFile;
    juce::MemoryBlock bytes;
    const auto state = readFile (bytes);
    if (state == DiskState::unreadable || (state == DiskState::read && ! isUtf8Text (bytes)))
    {
        errorText = state == DiskState::unreadable ? cannotRead() : notUtf8Text();
        file = previous;
        return false;
    }

    diskHash = 0;
    onlyInEditor = false;
    refused = juce::File();
    document.clearBreakpoints();
    document.clearUndoHistory();
    includes.clear();
    ++textVersion; // another file: its includes are read afresh
    return load();
}

void Source::detachRefused (const juce::File& refusedFile)
{
    file = juce::File();
    refused = refusedFile;
    diskHash = 0;
    onlyInEditor = false;
    document.clearBreakpoints();
    juce::MemoryInputStream nothing (nullptr, 0, false);
    document.replaceAllContent (nothing, false);
    includes.clear();
    ++textVersion;
    errorText = errorText.replace ("Editor contents retained.",
                                   "Its tab stays empty and saves nowhere until the file is opened again.");
}

bool Source::load()
{
    errorText.clear();

    juce::MemoryBlock bytes;
    const auto state = readFile (bytes);
    if (state == DiskState::unreadable)
    {
        errorText = cannotRead();
        return false;
    }

    // A file that was read before and is now gone would empty the editor: its text is the
    // only copy left. The fingerprint of a missing file makes the next save write it.
    if (state == DiskState::missing && (diskHash != 0 || onlyInEditor) && document.getNumCharacters() > 0)
    {
        diskHash = 0;
        onlyInEditor = true;
        errorText = deletedOnDisk();
        return false;
    }

    if (! isUtf8Text (bytes))
    {
        errorText = notUtf8Text();
        return false;
    }

    juce::Array<int> breakpoints;
    document.getBreakpoints (breakpoints);

    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    document.setNewLineCharacters (lineBreakStyleOf (text, document.getNewLineCharacters()));
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    document.replaceAllContent (stream, true);
    diskHash = state == DiskState::read ? fnv1a64 (bytes) : 0;
    onlyInEditor = false;
    document.setBreakpoints (breakpoints);

    return file.existsAsFile();
}

bool Source::save()
{
    if (file == juce::File() && refused != juce::File())
    {
        errorText = "Not saved: " + refused.getFullPathName() + " could not be opened, so this tab has no file.";
        return false;
    }

    errorText.clear();

    juce::uint64 hash = 0;
    const auto state = hashOnDisk (hash);
    if (state == DiskState::unreadable)
        return false;

    if (hash != diskHash)
    {
        if (state == DiskState::missing || document.hasChangedSinceSavePoint())
            return keepEditorText (state);

        return load();
    }

    const bool changed = document.hasChangedSinceSavePoint();
    if (file.existsAsFile() && ! changed)
        return true;
    if (state == DiskState::missing && document.getNumCharacters() == 0)
        return true;

    return write (hash);
}

bool Source::keepEditorText (DiskState state)
{
    if (state == DiskState::missing)
    {
        // Deleted on disk: the editor keeps its text and the next save writes the file
        // again, whether or not the text had changes.
        errorText = document.hasChangedSinceSavePoint() ? changedOnDisk() : deletedOnDisk();
        diskHash = 0;
        onlyInEditor = true;
        return false;
    }

    errorText = changedOnDisk();
    return false;
}

bool Source::reload()
{
    if (! document.hasChangedSinceSavePoint())
        return load();

    // Unsaved edits are the only copy of what the user typed: they are never replaced, and
    // a file that changed under them meets the rule a save meets.
    errorText.clear();
    juce::uint64 hash = 0;
    const auto state = hashOnDisk (hash);
    if (state == DiskState::unreadable)
        return false;

    return hash == diskHash || keepEditorText (state);
}

Source::DiskState Source::hashOnDisk (juce::uint64& hash)
{
    juce::MemoryBlock bytes;
    const auto state = readFile (bytes);
    if (state == DiskState::unreadable)
        errorText = cannotRead();

    hash = state == DiskState::read ? fnv1a64 (bytes) : (juce::uint64) 0;
    return state;
}

bool Source::write (juce::uint64 hashBefore)
{
    juce::MemoryOutputStream block (256);
    block << document.getAllContent();
    const auto target = realTarget (file);

    // The temporary file only names the staging file (and removes it if anything is left).
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto stagingPath = temporary.getFile().getFullPathName().toStdString();
    const auto targetPath = target.getFullPathName().toStdString();
    Platform::FileReplacement replacement (stagingPath, targetPath);
    if (! replacement.write (block.getData(), block.getDataSize()) || ! replacement.flush())
        return false;

    // Someone may have written the file while this save ran.
    juce::MemoryBlock now;
    const auto state = readFile (now);
    if (state == DiskState::unreadable || (state == DiskState::read ? fnv1a64 (now) : 0) != hashBefore)
    {
        errorText = changedOnDisk();
        return false;
    }

    const bool durable = replacement.commit();
    if (! replacement.isCommitted())
        return false;

    // Renamed into place: the file holds the text even when the folder could not be forced
    // to disk, which is said but does not make the save undone.
    diskHash = fnv1a64 (block.getData(), block.getDataSize());
    onlyInEditor = false;
    document.setSavePoint();
    if (! durable)
        errorText = "NB: " + file.getFullPathName() + " was saved, but its folder could not be flushed to disk.";
    return durable;
}

bool Source::scanIncludesIfChanged() { return textVersion != scannedVersion ? scanIncludes() : ! includes.isEmpty(); }

bool Source::scanIncludes()
{
    scannedVersion = textVersion;
    includes.clear();
    const auto folder = file.getParentDirectory();
    const auto sdkInclude = Toolchain::getSdkIncludeFolder();

    for (int line = 0; line < document.getNumLines(); ++line)
    {
        const auto text = document.getLine (line);
        const auto directive = text.indexOf ("#include");
        if (directive < 0)
            continue;

        const auto open = text.indexOfChar (directive + 8, '"');
        const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
        if (close < 0)
            continue;

        const auto name = text.substring (open + 1, close);
        auto candidate = folder.getChildFile (name);
        if (! candidate.exists())
            candidate = sdkInclude.getChildFile (name);

        if (candidate.exists())
            includes.addIfNotAlreadyThere (candidate);
    }

    return ! includes.isEmpty();
}

void Source::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    ++textVersion;
    if (newText.contains ("#include")
        || juce::CodeDocument::Position (document, insertIndex).getLineText().contains ("#include"))
        scanIncludes();
}

void Source::codeDocumentTextDeleted (int, int)
{
    ++textVersion;
    scanIncludes();
}
} // namespace Code
