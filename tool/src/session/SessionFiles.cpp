// The session record's files, its keys, and the sweep of a killed run's staged files.
#include "tool/session/SessionFiles.h"

#include "tool/files/FileHelpers.h"
#include "platform/PartFile.h"
#include "files/ToolError.h"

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

// Deleting it loses no byte that is not kept elsewhere: a copy that never got its first
// byte, or one of the session's own files.
bool isOwnStagedCopy (const juce::File& file, const juce::StringArray& ownHashes)
{
    if (file.getSize() == 0)
        return true;

    try
    {
        return ownHashes.contains (hashFile (file));
    }
    catch (const std::exception&)
    {
        return false;
    }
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

juce::Array<juce::File> sweepStagedFiles (const juce::File& target, const juce::File& workspace,
                                          const juce::StringArray& ownHashes)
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

            if (isOwnStagedCopy (file, ownHashes))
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
