// Snapshots share the capsule's path rules and limits: every snapshot is packed into a
// capsule later, so it must never hold what a capsule may not.
#include "tool/capsule/LiveSnapshot.h"

#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "files/ToolError.h"

namespace Tarpo
{
Snapshot snapshotLiveProject (const juce::File& folder, juce::MemoryOutputStream& hashStream)
{
    Snapshot snapshot;
    juce::int64 totalSize = 0;

    const auto listing = findSourceFiles ({ folder });

    if (! listing.linksLeavingTheFolder.isEmpty())
        fail ("Source symlink/path escapes live project: "
              + listing.linksLeavingTheFolder.getFirst().getFullPathName());

    reportLinksAlreadyListed (listing);

    for (const auto& file : listing.files)
    {
        const auto relativePath = file.getRelativePathFrom (folder);

        // The path is given a leading slash, just as the packer's names have a slash before their
        // relative part, so both skip the same folders.
        if (isInSkippedSourceFolder ("/" + relativePath))
            continue;

        if (! isSafeRelativePath (relativePath) || ! InsideRootGuard::liesInside (file, folder))
            fail ("Source symlink/path escapes live project");

        const auto size = file.getSize();
        totalSize += size;

        // Both limits are checked before the file is read. The entry count is taken before this
        // file is added, so a snapshot can never hold more files than the limit allows.
        if (totalSize > maximumCapsuleContentSize || (int) snapshot.size() >= maximumCapsuleEntries)
            fail ("Live project exceeds snapshot limits");

        auto bytes = readCountedFile (file, size);

        if (! bytes)
            fail ("Could not snapshot " + file.getFullPathName());

        // The path and then the hash are written for each file in listing order, so the stream
        // changes if a file is added, removed, renamed or edited, or if the order changes.
        hashStream.writeString (relativePath);
        hashStream.writeString (sha256Hex (bytes->getData(), bytes->getSize()));
        snapshot.push_back ({ relativePath, std::move (*bytes) });
    }

    return snapshot;
}
} // namespace Tarpo
