// An in-memory copy of a folder of sources, taken once at the start of a build: the build
// compiles and hashes this copy, so edits made while it runs cannot mix two versions.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Tarpo
{
/** One file of a snapshot: its path relative to the folder ("/"-separated) and its bytes. */
struct SnapshotFile
{
    juce::String relativePath;
    juce::MemoryBlock bytes;
};

using Snapshot = std::vector<SnapshotFile>;

/** Every file below the folder, in the order of findSourceFiles, without those in .cache,
    .git and .vs folders. For each file the hash stream receives its relative path and the
    SHA-256 hex of its bytes, each as UTF-8 followed by one NUL byte.
    Raises "Source symlink/path escapes live project" for a file whose relative path is not
    a safe relative path (a backslash in a name included: here it is part of the name) or
    whose resolved path leaves the folder's; "Live project exceeds snapshot limits" beyond
    maximumCapsuleEntries files or maximumCapsuleContentSize bytes; "Could not snapshot "
    and the full path for a file that cannot be read whole or changes size meanwhile. */
Snapshot snapshotLiveProject (const juce::File& folder, juce::MemoryOutputStream& hashStream);
} // namespace Tarpo
