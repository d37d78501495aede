// Writes a file so that it appears whole or not at all: the bytes go to a temporary
// sibling, which is then renamed over the target. Also makes folders that another process
// may be making at the same time.
#pragma once

#include "platform/Result.h"

#include <juce_core/juce_core.h>

namespace Toolchain
{
/** Creates the folder and its missing parents; fails, naming the folder, only when it does
    not exist afterwards (another process creating it at the same moment is fine). */
Platform::Result<void> createFolder (const juce::File& folder);

/** True when file exists and holds exactly the size bytes at data. A writer that leaves
    such a file alone keeps it the same file (its inode), which a program reading it at
    that moment, or reaching it again by another path, relies on. */
bool holdsExactly (const juce::File& file, const void* data, size_t size);

/** The temporary sibling that writeWholeFile() writes before renaming: the target's name
    with Platform::partFileSuffix appended. */
juce::File partFileFor (const juce::File& target);

/** How writeWholeFile() names the file it writes before renaming it over the target. */
enum class Staging
{
    /** partFileFor(target), deleted first as left by an interrupted writer: for folders
        whose writers take turns. */
    partFile,
    /** A hidden sibling with a random part in its name: for folders that writers holding
        different locks share, where no writer may take another's staged file for stale. */
    uniqueName
};

/** Copies everything `source` yields into `target` through a staged sibling named as
    `staging` says, creating missing parent folders; the staged file is then given mode 0755
    when `executable`, and the modification time when it is not null, and renamed over the
    target. Fails, leaving the target as it was and no staged file behind, when a folder or
    the file cannot be written or the source yields other than expectedSize bytes. */
Platform::Result<void> writeWholeFile (const juce::File& target, juce::InputStream& source, juce::int64 expectedSize,
                                       bool executable, juce::Time modificationTime,
                                       Staging staging = Staging::partFile);
} // namespace Toolchain
