// Cache-entry and per-sound locks on Platform::NamedLock.
#include "tool/cache/CacheLocks.h"

#include "tool/files/FileHelpers.h"
#include "files/ToolError.h"

#include <cstdint>

namespace Tarpo
{
Platform::NamedLock lockCacheEntry (const juce::File& cacheRoot, const juce::File& entry)
{
    const auto folder = cacheRoot.getChildFile ("locks");
    const auto path = entry.getFullPathName();
    // The lock file is named by the SHA-256 of the entry's full path and kept in the cache's
    // "locks" folder.
    const auto name = "Vemra.Tarpo.Cache." + sha256Hex (path.toRawUTF8(), path.getNumBytesAsUTF8());

    if (! ensureDirectory (folder))
        fail ("Could not lock Tarpo cache entry");

    Platform::NamedLock lock (folder.getChildFile (name).getFullPathName().toStdString());
    if (! lock.enter (-1))
        fail ("Could not lock Tarpo cache entry");

    return lock;
}

Platform::NamedLock lockTargetFiles (const juce::File& target, const std::filesystem::path& lockBase,
                                     int waitMilliseconds)
{
    auto lock = Platform::NamedLock::inUserLockFolder (
        ("Vemra.Tarpo.Files." + soundPathHash (target.getFullPathName())).toStdString(), lockBase);

    // A positive wait blocks up to that long; zero or less tries once. A failure with no error
    // text is reported as another process holding the sound.
    if (! (waitMilliseconds > 0 ? lock.enter (waitMilliseconds) : lock.tryEnter()))
    {
        if (lock.lastError().empty())
            fail ("Another process is updating this sound");

        fail ("Could not lock this sound: " + juce::String (lock.lastError()));
    }

    return lock;
}

// Lower-cases ASCII letters, then hashes as hash*101 + character with 64-bit wraparound, printed
// as a signed number. For example, "Ab" gives 97, then 97*101+98 = 9895. Paths that differ only in
// case therefore share a lock.
juce::String soundPathHash (const juce::String& path)
{
    std::uint64_t hash = 0;

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = (std::uint64_t) *p;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';

        hash = hash * 101u + c;
    }

    return juce::String ((juce::int64) hash);
}
} // namespace Tarpo
