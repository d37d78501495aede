#include "toolchain/WholeFile.h"

#include "platform/Folders.h"
#include "platform/PartFile.h"
#include "platform/RegularFile.h"

#include <cstring>
#include <filesystem>

namespace Toolchain
{
juce::Result createFolder (const juce::File& folder)
{
    // Not JUCE's createDirectory: it fails when a parent appears between its check and its
    // mkdir, which happens when two installs run at once.
    std::string error;
    if (! Platform::createFolders (folder.getFullPathName().toStdString(), error))
        return juce::Result::fail (juce::String (error));

    return juce::Result::ok();
}

bool holdsExactly (const juce::File& file, const void* data, size_t size)
{
    if (! file.existsAsFile() || file.getSize() != (juce::int64) size)
        return false;

    // Only a regular file of that size is read: a FIFO under the name would hold the read.
    std::string bytes, error;
    return Platform::readRegularFile (file.getFullPathName().toStdString(), bytes, size, error) && bytes.size() == size
        && std::memcmp (bytes.data(), data, size) == 0;
}

juce::File partFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + Platform::partFileSuffix);
}

juce::Result writeWholeFile (const juce::File& target, juce::InputStream& source, juce::int64 expectedSize,
                             bool executable, juce::Time modificationTime)
{
    if (auto created = createFolder (target.getParentDirectory()); created.failed())
        return created;

    // A part file left by an interrupted writer is stale: installers take turns, so no one
    // else is writing it now.
    const auto part = partFileFor (target);
    if (! part.deleteFile())
        return juce::Result::fail ("cannot remove the stale file " + part.getFullPathName());

    auto fail = [&part] (const juce::String& message) {
        part.deleteFile();
        return juce::Result::fail (message);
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

    return juce::Result::ok();
}
} // namespace Toolchain
