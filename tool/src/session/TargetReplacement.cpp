// replaceTargetBinary on Platform::replaceWithCopy, with the tool's names and texts.
#include "tool/session/TargetReplacement.h"

#include "tool/files/FileHelpers.h"
#include "tool/files/RandomName.h"
#include "files/ToolError.h"
#include "platform/FileReplacement.h"

#include <stdexcept>

namespace Tarpo
{
namespace
{
// A check handed to the platform must not throw: a file that cannot be read fails it.
bool hashIsOneOf (const std::filesystem::path& file, const juce::StringArray& hashes)
{
    try
    {
        return hashes.contains (hashFile (juce::File (juce::String::fromUTF8 (file.c_str()))));
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

void replaceTargetBinary (const juce::File& source, const juce::String& sourceHash, const juce::File& target,
                          const juce::StringArray& outgoingHashes, const juce::String& refusal)
{
    const auto staging = target.getSiblingFile (target.getFileName() + "." + randomHexDigits (32) + ".tmp");

    Platform::CopyChecks checks;
    checks.staged = [&] (const std::filesystem::path& file) { return hashIsOneOf (file, { sourceHash }); };
    checks.outgoing = [&] (const std::filesystem::path& file) { return hashIsOneOf (file, outgoingHashes); };

    switch (Platform::replaceWithCopy (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(),
                                       staging.getFullPathName().toStdString(), checks))
    {
        case Platform::CopyReplacement::replaced: return;
        case Platform::CopyReplacement::notStaged: fail ("Could not stage binary replacement");
        case Platform::CopyReplacement::notReplaced:
            fail ("Could not replace binary (host must support shadow-copy reload)");
        case Platform::CopyReplacement::outgoingRefused: fail (refusal);
        case Platform::CopyReplacement::outgoingStranded:
            // What is at the staging name is not ours to remove: the next run of a session
            // verb settles it (StrandedFiles).
            fail (refusal + "; the file found in its place is kept as " + staging.getFullPathName());
    }
}
} // namespace Tarpo
