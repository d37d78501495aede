// Someone else's file under a staging name: put back, or kept under a name of its own.
#include "session/StrandedFiles.h"

#include "tool/files/FileHelpers.h"
#include "tool/json/JsonFile.h"
#include "tool/session/SessionFiles.h"
#include "files/ToolError.h"
#include "platform/FileReplacement.h"

#include <cerrno>
#include <stdexcept>

namespace Tarpo
{
namespace
{
constexpr int lastKeptNumber = 99999;

std::filesystem::path pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

// The path the file is kept under: the first free "<target>.kept-<n>", or where it is when
// it cannot be moved (nothing is lost; the next run meets it again).
juce::String keep (const juce::File& file, const juce::File& target)
{
    for (int number = 1; number <= lastKeptNumber; ++number)
    {
        const auto name = target.getSiblingFile (target.getFileName() + ".kept-" + juce::String (number));
        if (pathExists (name))
            continue;

        int error = 0;
        if (Platform::moveWholeFile (pathOf (file), pathOf (name), false, &error))
            return name.getFullPathName();
        if (error != EEXIST)
            break;
    }
    return file.getFullPathName();
}
} // namespace

void settleStrandedFiles (juce::Array<juce::File> found, const juce::File& target, juce::var& record,
                          const juce::File* sessionJson, const juce::File& journal)
{
    if (found.isEmpty())
        return;

    const auto proxyHash = sessionText (record, "proxyHash");
    const bool putBack = found.size() == 1 && record["phase"].toString() == "installing"
        && fileHashIs (target, proxyHash) && Platform::moveWholeFile (pathOf (found.getFirst()), pathOf (target), true);
    if (putBack)
    {
        // What came out is the proxy, unless the target changed again just now: then that
        // is kept as well.
        if (fileHashIs (found.getFirst(), proxyHash))
        {
            found.getFirst().deleteFile();
            found.clear();
        }

        // The proxy never stayed: as a refused install, no session to recover. Only the
        // phase changes in the workspace's record, which may hold an edit a rebuild recorded
        // since the journal was written.
        journal.deleteFile();
        record.getDynamicObject()->setProperty ("phase", "prepared");
        if (sessionJson != nullptr)
        {
            auto saved = record;
            try
            {
                saved = readJsonFile (*sessionJson);
            }
            catch (const std::exception&)
            {}
            if (auto* object = saved.getDynamicObject())
                object->setProperty ("phase", "prepared");
            saveJsonAtomically (*sessionJson, saved);
        }
    }

    juce::StringArray kept;
    for (const auto& file : found)
        kept.add (keep (file, target));

    juce::StringArray texts;
    if (putBack)
        texts.add ("Original changed during connection; the file that replaced it is back in place");
    if (! kept.isEmpty())
        texts.add ("A file that is not this session's was found beside the target and kept as "
                   + kept.joinIntoString (", "));
    fail (texts.joinIntoString ("; "));
}
} // namespace Tarpo
