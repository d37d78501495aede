// The session record's files, its keys, and the sweep of a killed run's staged files.
#include "tool/session/SessionFiles.h"

#include "tool/files/FileHelpers.h"
#include "platform/PartFile.h"
#include "files/ToolError.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace Tarpo
{
namespace
{
bool isHexDigits (const juce::String& text, int count)
{
    return text.length() == count && text.containsOnly ("0123456789abcdef");
}

// A staging file of saveJsonAtomically for the file: "." + name without extension + "_temp"
// + 8 hexadecimal digits + extension.
bool isJsonStagingFileOf (const juce::String& name, const juce::File& file)
{
    const auto prefix = "." + file.getFileNameWithoutExtension() + "_temp";
    const auto extension = file.getFileExtension();
    return name.startsWith (prefix) && name.endsWith (extension)
        && isHexDigits (name.substring (prefix.length(), name.length() - extension.length()), 8);
}

bool isStagedBinaryOf (const juce::String& name, const juce::File& target)
{
    const auto prefix = target.getFileName() + ".";
    return name.startsWith (prefix) && name.endsWith (".tmp")
        && isHexDigits (name.substring (prefix.length(), name.length() - 4), 32);
}

bool isUnpublishedBackupOf (const juce::String& name, const juce::File& target)
{
    const auto prefix = target.getFileName() + ".";
    const juce::String suffix (Platform::partFileSuffix);
    if (! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;

    const auto number = name.substring (prefix.length(), name.length() - suffix.length());
    return number.isNotEmpty() && number.length() <= 5 && number.containsOnly ("0123456789");
}

void removeRegularFile (const juce::File& file)
{
    if (file.existsAsFile() && ! file.isSymbolicLink())
        file.deleteFile();
}

// Whether the file holds the first bytes of source and fewer than all of them.
bool isCutShortCopyOf (const juce::File& file, const juce::File& source)
{
    // Only regular files are opened: a pipe named in a record would never answer.
    const auto isRegular = [] (const juce::File& f) {
        std::error_code error;
        return std::filesystem::is_regular_file (
            std::filesystem::symlink_status (f.getFullPathName().toStdString(), error));
    };
    const auto size = file.getSize();
    if (! isRegular (file) || ! isRegular (source) || source.getSize() <= size)
        return false;

    juce::FileInputStream copy (file), original (source);
    if (! copy.openedOk() || ! original.openedOk())
        return false;

    constexpr int chunk = 1 << 16;
    juce::HeapBlock<char> a (chunk), b (chunk);
    for (juce::int64 done = 0; done < size;)
    {
        const auto wanted = (int) juce::jmin<juce::int64> (chunk, size - done);
        if (copy.read (a.get(), wanted) != wanted || original.read (b.get(), wanted) != wanted
            || std::memcmp (a.get(), b.get(), (size_t) wanted) != 0)
            return false;
        done += wanted;
    }
    return true;
}

// Deleting it loses no byte that is not kept elsewhere: a copy that never got its first
// byte or was cut short, or one of the session's own files.
bool isOwnStagedCopy (const juce::File& file, const juce::StringArray& ownHashes,
                      const juce::Array<juce::File>& ownSources)
{
    if (file.getSize() == 0)
        return true;

    for (const auto& hash : ownHashes)
        if (fileHashIs (file, hash))
            return true;

    for (const auto& source : ownSources)
        if (isCutShortCopyOf (file, source))
            return true;

    return false;
}
} // namespace

juce::File journalFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".tarpo-session.json");
}

juce::String sessionText (const juce::var& record, const char* key)
{
    const auto& value = record[key];
    if (! value.isString() || value.toString().isEmpty())
        fail (juce::String ("Invalid session record: missing ") + key);

    return value.toString();
}

juce::File sessionFile (const juce::var& record, const char* key)
{
    const auto path = sessionText (record, key);
    if (! juce::File::isAbsolutePath (path))
        fail (juce::String ("Invalid session record: ") + key);

    return juce::File (path);
}

bool fileHashIs (const juce::File& file, const juce::String& hash)
{
    try
    {
        return ! file.isSymbolicLink() && hashFile (file) == hash;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

juce::Array<juce::File> sweepStagedFiles (const juce::File& target, const juce::File& workspace,
                                          const juce::StringArray& ownHashes, const juce::Array<juce::File>& ownSources)
{
    const auto journal = journalFileFor (target);
    juce::Array<juce::File> foreign;

    for (const auto& entry :
         juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        if (isStagedBinaryOf (name, target))
        {
            // A link under a staging name was never made by a session verb, and is no file.
            if (file.isSymbolicLink())
                continue;

            if (isOwnStagedCopy (file, ownHashes, ownSources))
                removeRegularFile (file);
            else
                foreign.add (file);
        }
        else if (isUnpublishedBackupOf (name, target) || isJsonStagingFileOf (name, journal))
        {
            removeRegularFile (file);
        }
    }

    if (workspace.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (workspace, false, ".*", juce::File::findFiles))
            if (isJsonStagingFileOf (entry.getFile().getFileName(), workspace.getChildFile ("session.json")))
                removeRegularFile (entry.getFile());

    return foreign;
}

void refuseLinkedTarget (const juce::File& target)
{
    if (target.isSymbolicLink())
        fail ("Target is a symbolic link; choose the file it points to");
}
} // namespace Tarpo
