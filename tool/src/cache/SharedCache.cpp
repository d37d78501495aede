// Publishing frozen copies into the shared cache.
#include "tool/cache/SharedCache.h"

#include "tool/cache/BuildTimes.h"
#include "tool/cache/CacheLocks.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/RandomName.h"
#include "tool/files/ScopeGuards.h"
#include "files/ToolError.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Tarpo
{
namespace
{
juce::File dataHome()
{
    // XDG_DATA_HOME is used only when it is an absolute path; otherwise the root falls back to
    // ~/.local/share.
    if (const char* data = std::getenv ("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return juce::File (juce::String::fromUTF8 (data));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

bool renamePath (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

juce::File getSharedCacheRoot()
{
    // A non-empty VEMRA_TARPO_CACHE overrides the default root.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VEMRA_TARPO_CACHE", {});
    const auto root = configured.isNotEmpty() ? juce::File (configured)
                                              : dataHome().getChildFile ("Vemra Works/Vemra/TarpoCache/v2");

    if (! ensureDirectory (root))
        fail ("Could not create shared Tarpo cache");

    return root;
}

FrozenSdk snapshotBuildSources (const juce::File& sdkFolder, const juce::File& cacheRoot, const BuildTimesLog* log)
{
    juce::MemoryOutputStream hashStream;
    const auto files = snapshotLiveProject (sdkFolder, hashStream);
    const auto hash = sha256Hex (hashStream.getData(), hashStream.getDataSize());

    // Entries are named by content hash, so identical SDK trees share one entry.
    const auto entry = cacheRoot.getChildFile ("sdk").getChildFile (hash);
    return { snapshotSharedSdk (files, cacheRoot, entry, hash, "sdk", log), hash };
}

juce::File snapshotSharedSdk (const Snapshot& files, const juce::File& cacheRoot, const juce::File& entry,
                              const juce::String& hashText, const juce::String& subfolder, const BuildTimesLog* log)
{
    // The lock covers the whole function. "ready" is written in staging before the rename, so an
    // entry that has it is complete.
    const auto lock = lockCacheEntry (cacheRoot, entry);
    const auto result = entry.getChildFile (subfolder);

    if (entry.getChildFile ("ready").existsAsFile())
        return result;

    const auto parent = entry.getParentDirectory();
    // Deletes staging folders for this entry left by interrupted runs.
    sweepLeftovers (parent, ".tmp-" + entry.getFileName() + "-", {});

    // An entry without "ready" is incomplete; it is renamed aside rather than deleted, and failing
    // that stops the build.
    if (pathExists (entry))
    {
        const auto aside = parent.getChildFile (".broken-" + entry.getFileName() + "-" + randomHexDigits (32));

        if (! renamePath (entry, aside))
            fail ("Incomplete shared SDK cache; choose a fresh VEMRA_TARPO_CACHE directory");

        if (log != nullptr)
            log->append ("Moved incomplete cache entry aside: " + entry.getFullPathName() + " -> "
                         + aside.getFullPathName());
    }

    const auto staging = parent.getChildFile (".tmp-" + entry.getFileName() + "-" + randomHexDigits (32));
    // The guard removes staging on every exit; after a successful rename that path no longer
    // exists.
    const InsideRootGuard removeStaging (staging, parent);

    if (! ensureDirectory (parent) || ! staging.getChildFile (subfolder).createDirectory())
        fail ("Could not create frozen source directory");

    writeFrozenSource (files, staging.getChildFile (subfolder));

    // An entry is named by its content, so its files carry one fixed time: an entry
    // published again after it was moved aside is, to a precompiled header that checks its
    // inputs' times, the same entry.
    for (const auto& file : files)
        if (! staging.getChildFile (subfolder)
                  .getChildFile (file.relativePath)
                  .setLastModificationTime (frozenFileTime))
            fail ("Could not publish shared SDK snapshot");

    if (! staging.getChildFile ("ready").replaceWithText (hashText, false, false, nullptr)
        || ! renamePath (staging, entry))
        fail ("Could not publish shared SDK snapshot");

    return result;
}

// Creates missing parent folders and replaces existing files; the first failed write stops the
// build with the target's path.
void writeFrozenSource (const Snapshot& files, const juce::File& folder)
{
    for (const auto& file : files)
    {
        const auto target = folder.getChildFile (file.relativePath);

        if (! ensureDirectory (target.getParentDirectory())
            || ! target.replaceWithData (file.bytes.getData(), file.bytes.getSize()))
            fail ("Could not write frozen source: " + target.getFullPathName());
    }
}

// Removes entries whose names have the prefix and suffix with at least one character between. For
// example, prefix "k." and suffix ".tmp.o" remove "k.1.tmp.o" but not "k..tmp.o". A missing
// folder, or any removal error, is ignored.
void sweepLeftovers (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    std::error_code error;
    std::filesystem::directory_iterator entries (folder.getFullPathName().toStdString(), error);

    for (; ! error && entries != std::filesystem::directory_iterator(); entries.increment (error))
    {
        const auto name = juce::String::fromUTF8 (entries->path().filename().c_str());

        if (name.startsWith (prefix) && name.endsWith (suffix) && name.length() > prefix.length() + suffix.length())
        {
            std::error_code ignored;
            std::filesystem::remove_all (entries->path(), ignored);
        }
    }
}
} // namespace Tarpo
