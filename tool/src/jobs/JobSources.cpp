// Carrying a job's files into its staging folder.
#include "jobs/JobSources.h"

#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "files/ToolError.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace Tarpo
{
namespace
{
// JUCE gives modification times in whole seconds here; a file saved in the same second
// as the compile started must still count as changed.
juce::int64 modificationMilliseconds (const juce::File& file)
{
    struct stat status = {};

    // A file that cannot be stat'ed counts as 0, which never exceeds a positive source time.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return 0;

    // 12 s and 345678901 ns give 12000 + 345 = 12345 ms; the part below a millisecond is dropped.
    return (juce::int64) status.st_mtim.tv_sec * 1000 + status.st_mtim.tv_nsec / 1000000;
}

bool copiedWhole (const juce::File& file, const juce::File& copy)
{
    if (! ensureDirectory (copy.getParentDirectory()))
        return false;

    std::error_code error;
    if (! std::filesystem::copy_file (file.getFullPathName().toStdString(), copy.getFullPathName().toStdString(),
                                      error))
        return false;

    try
    {
        // The copy counts only when its hash equals the source's, so a file rewritten during the
        // copy is refused. A hashing error also counts as a failed copy.
        return hashFile (file) == hashFile (copy);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}
} // namespace

JobSources::JobSources (const juce::File& stagingFolder, juce::int64 time) : staging (stagingFolder), sourceTime (time)
{}

void JobSources::carry (const juce::File& file, const juce::String& prefix, const juce::File& base)
{
    const auto path = file.getFullPathName();

    if (! pathExists (file))
        fail ("Could not snapshot " + path);

    if (! InsideRootGuard::liesInside (file, base))
        fail ("Source dependency leaves project / SDK: " + path);

    const auto name = prefix + "/" + file.getRelativePathFrom (base);

    if (! isSafeRelativePath (name))
        fail ("Unsafe source path: " + name);

    // Duplicates are dropped by entry name before the time, limit and copy steps. A file reached
    // both as a dependency and as a listed file is therefore counted and copied once.
    if (! carriedNames.insert (name).second)
        return;

    if (sourceTime > 0 && modificationMilliseconds (file) > sourceTime)
        fail ("Source changed during compilation; build again: " + path);

    contentSize += file.getSize();

    // ++fileCount runs only when the size check passes. Crossing either limit fails the whole job.
    if (contentSize > maximumJobContentSize || ++fileCount > maximumJobFiles)
        fail ("Source capsule exceeds project limits");

    if (! copiedWhole (file, staging.getChildFile (name)))
        fail ("Could not snapshot " + path);
}
} // namespace Tarpo
