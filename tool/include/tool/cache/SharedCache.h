// The build tool's shared cache: frozen copies of an SDK and of a project's helper headers,
// addressed by the SHA-256 of their contents, shared by every tool process of the user.
// An entry is published whole (staged under a hidden name, then renamed) by the holder of
// its lock, and never changed afterwards.
//
//   sdk/<hash>/ready, sdk/<hash>/sdk/...                 a frozen SDK
//   extensions/<hash>/ready, extensions/<hash>/project/  a project's frozen helper headers
//   support-cache/<key>.o                                compiled includes
//   pch-cache/v4-<key>/vemra.pch, prefix.h, prefix.d     a precompiled header
//   locks/                                               the entries' named locks
#pragma once

#include "tool/capsule/LiveSnapshot.h"
#include "tool/jobs/PrecompiledHeader.h"

#include <juce_core/juce_core.h>

namespace Tarpo
{
class BuildTimesLog;

/** The cache root: $VEMRA_TARPO_CACHE when set and not empty, else
    $XDG_DATA_HOME (or ~/.local/share)/"Vemra Works"/Vemra/TarpoCache/v2; created when
    missing. Raises "Could not create shared Tarpo cache". */
juce::File getSharedCacheRoot();

/** A frozen SDK: the folder to compile against and the hash that names it. */
struct FrozenSdk
{
    juce::File folder;
    juce::String hash;
};

/** Snapshots the workspace's SDK folder (snapshotLiveProject; hash = SHA-256 hex of its
    hash stream) and publishes it as <root>/sdk/<hash> with the subfolder "sdk". */
FrozenSdk snapshotBuildSources (const juce::File& sdkFolder, const juce::File& cacheRoot, const BuildTimesLog* log);

/** <entry>/<subfolder>, publishing the files there first unless <entry>/ready exists.
    Under the entry's lock: leftovers of a killed publisher (siblings ".tmp-<hash>-...")
    are removed; an entry folder without "ready" (a publisher that died before the tool
    staged entries) is moved aside to ".broken-<hash>-<U>" and noted in the log, then
    published anew; the files are staged in ".tmp-<hash>-<U>" with "ready" holding the
    hash text and renamed into place. Every frozen file carries the time frozenFileTime. Raises "Incomplete shared SDK cache; choose a fresh
    VEMRA_TARPO_CACHE directory" when a broken entry cannot be moved aside, "Could not create
    frozen source directory", the texts of writeFrozenSource and "Could not publish shared
    SDK snapshot". A staging folder left by a failure is removed. */
juce::File snapshotSharedSdk (const Snapshot& files, const juce::File& cacheRoot, const juce::File& entry,
                              const juce::String& hashText, const juce::String& subfolder, const BuildTimesLog* log);

/** Writes every file of the snapshot below the folder, creating parent folders. Raises
    "Could not write frozen source: " and the target's full path. */
void writeFrozenSource (const Snapshot& files, const juce::File& folder);

/** Removes the siblings of the file or folder whose names begin with prefix and end with
    suffix: what a killed holder of the same lock left behind. Call under that lock. */
void sweepLeftovers (const juce::File& folder, const juce::String& prefix, const juce::String& suffix);
} // namespace Tarpo
