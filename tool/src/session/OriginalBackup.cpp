// The verified backup of the original, published by a hard link.
#include "tool/session/OriginalBackup.h"

#include "tool/files/FileHelpers.h"
#include "files/ToolError.h"
#include "platform/FileReplacement.h"
#include "platform/PartFile.h"

#include <stdexcept>

namespace Tarpo
{
namespace
{
constexpr int lastBackupNumber = 99999;

std::filesystem::path pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }
} // namespace

juce::File makeVerifiedBackup (const juce::File& target, const juce::String& originalHash)
{
    auto backup = target.getSiblingFile (target.getFileName() + "." + juce::String (lastBackupNumber));
    for (int number = 1; number <= lastBackupNumber; ++number)
    {
        const auto candidate = target.getSiblingFile (target.getFileName() + "." + juce::String (number));
        if (! pathExists (candidate))
        {
            backup = candidate;
            break;
        }
    }

    // The copy takes the original's mode, so a restored original keeps it too.
    const auto part = target.getSiblingFile (backup.getFileName() + Platform::partFileSuffix);
    Platform::FileReplacement copy (pathOf (part), pathOf (target));

    const auto verified = [&] {
        try
        {
            return copy.isOpen() && copy.copyFrom (pathOf (target)) && hashFile (part) == originalHash;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }();

    // A name that exists by now is never overwritten: link(2) refuses it.
    if (! verified || ! copy.publishAsNewName (pathOf (backup)))
        fail ("Could not verify original backup");

    return backup;
}

bool isBackupNameOf (const juce::File& backup, const juce::File& target)
{
    if (backup.getParentDirectory() != target.getParentDirectory())
        return false;

    const auto prefix = target.getFileName() + ".";
    const auto name = backup.getFileName();
    if (! name.startsWith (prefix))
        return false;

    const auto number = name.substring (prefix.length());
    return number.length() >= 1 && number.length() <= 5 && number.containsOnly ("0123456789")
        && ! number.startsWith ("0");
}
} // namespace Tarpo
