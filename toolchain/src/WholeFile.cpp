#include "toolchain/WholeFile.h"

#include "platform/Folders.h"
#include "platform/PartFile.h"
#include "platform/RandomName.h"
#include "platform/RegularFile.h"

#include <cstring>
#include <filesystem>

namespace Toolchain
{
Platform::Result<void> createFolder (const juce::File& folder)
{
    // Not JUCE's createDirectory: it fails when a parent appears between its check and its
    // mkdir, which happens when two installs run at once.
    return Platform::createFolders (folder.getFullPathName().toStdString());
}

bool holdsExactly (const juce::File& file, const void* data, size_t size)
{
    if (! file.existsAsFile() || file.getSize() != (juce::int64) size)
        return false;

    // Only a regular file of that size is read: a FIFO under the name would hold the read.
    const auto bytes = Platform::readRegularFile (file.getFullPathName().toStdString(), size);
    return bytes && bytes.value().size() == size && std::memcmp (bytes.value().data(), data, size) == 0;
}

juce::File partFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + Platform::partFileSuffix);
}

Platform::Result<void> writeWholeFile (const juce::File& target, juce::InputStream& source, juce::int64 expectedSize,
                                       bool executable, juce::Time modificationTime, Staging staging)
{
    if (auto created = createFolder (target.getParentDirectory()); ! created)
        return created;

    juce::File part;
    if (staging == Staging::uniqueName)
    {
        const auto suffix = Platform::randomHexDigits (12);
        if (! suffix)
            return suffix.failure();
        part = target.getSiblingFile ("." + target.getFileName() + "." + juce::String (suffix.value()) + ".tmp");
    }
    else
    {
        // A part file left by an interrupted writer is stale: installers take turns, so no
        // one else is writing it now.
        part = partFileFor (target);
        if (! part.deleteFile())
            return Platform::Failure { ("cannot remove the stale file " + part.getFullPathName()).toStdString() };
    }

    auto fail = [&part] (const juce::String& message) -> Platform::Result<void> {
        part.deleteFile();
        return Platform::Failure { message.toStdString() };
    };

    {
        juce::FileOutputStream out (part);
        if (out.failedToOpen())
            return fail ("cannot write " + part.getFullPathName() + ": " + out.getStatus().getErrorMessage());

        const auto written = out.writeFromInputStream (source, -1);
        out.flush(); // also syncs, so a renamed file never turns out empty after a power cut

        if (out.getStatus().failed())
            return fail ("cannot write " + part.getFullPathName() + ": " + out.getStatus().getErrorMessage());

        if (written != expectedSize)
            return fail ("got " + juce::String (written) + " bytes for " + target.getFullPathName() + ", expected "
                         + juce::String (expectedSize));
    }

    if (executable)
    {
        // JUCE neither stores nor restores the execute bits; the programs need exactly these.
        using std::filesystem::perms;
        std::error_code error;
        std::filesystem::permissions (
            part.getFullPathName().toStdString(),
            perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec, error);
        if (error)
            return fail ("cannot make " + part.getFullPathName() + " executable: " + juce::String (error.message()));
    }

    if (modificationTime.toMilliseconds() != 0)
        part.setLastModificationTime (modificationTime);

    if (! part.replaceFileIn (target))
        return fail ("cannot move " + part.getFullPathName() + " into place as " + target.getFullPathName());

    return {};
}
} // namespace Toolchain
