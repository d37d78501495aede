// The session record's files, its keys, and the sweep of a killed run's staged files.
#include "tool/session/SessionFiles.h"

#include "platform/PartFile.h"
#include "files/ToolError.h"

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

void sweepStagedFiles (const juce::File& target, const juce::File& workspace)
{
    const auto journal = journalFileFor (target);

    for (const auto& entry :
         juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (isStagedBinaryOf (name, target) || isUnpublishedBackupOf (name, target)
            || isJsonStagingFileOf (name, journal))
            removeRegularFile (entry.getFile());
    }

    if (workspace.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (workspace, false, ".*", juce::File::findFiles))
            if (isJsonStagingFileOf (entry.getFile().getFileName(), workspace.getChildFile ("session.json")))
                removeRegularFile (entry.getFile());
}
void refuseLinkedTarget (const juce::File& target)
{
    if (target.isSymbolicLink())
        fail ("Target is a symbolic link; choose the file it points to");
}
} // namespace Tarpo
