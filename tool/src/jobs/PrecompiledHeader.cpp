// The files of a precompiled header entry.
#include "tool/jobs/PrecompiledHeader.h"

#include "tool/jobs/CompiledObject.h"
#include "tool/jobs/DependencyFile.h"

#include <cstdio>
#include <stdexcept>

namespace Tarpo
{
const juce::Time frozenFileTime { 946684800000 }; // 2000-01-01 00:00 UTC

PrecompiledHeader::PrecompiledHeader (const juce::File& entryFolder)
    : folder (entryFolder), prefix (entryFolder.getChildFile ("prefix.h")),
      list (entryFolder.getChildFile ("prefix.d")), header (entryFolder.getChildFile ("vemra.pch"))
{}

bool PrecompiledHeader::writePrefix (const juce::String& text) const
{
    // A folder whose parent went (a home removed) is not made again.
    if (! folder.isDirectory() && (! folder.getParentDirectory().isDirectory() || ! folder.createDirectory()))
        return false;

    if (prefix.existsAsFile() && prefix.loadFileAsString() == text
        && prefix.getLastModificationTime() == frozenFileTime)
        return true;

    // Another maker may be reading the prefix right now: it is replaced whole, and with the
    // same size and time a header made from the old one stays valid.
    juce::File staged;
    try
    {
        staged = stagedObjectFor (prefix, ".part.h");
    }
    catch (const std::runtime_error&)
    {
        return false;
    }

    if (staged.replaceWithText (text, false, false, nullptr) && staged.setLastModificationTime (frozenFileTime)
        && publishCompiledObject (staged, prefix))
        return true;

    staged.deleteFile();
    return false;
}

juce::StringArray PrecompiledHeader::precompileArguments (const juce::File& stagedHeader, const juce::File& stagedList,
                                                          bool withSystemHeaders) const
{
    return { withSystemHeaders ? "-MD" : "-MMD", "-MF", stagedList.getFullPathName(),  "-x", "c++-header",
             prefix.getFullPathName(),           "-o",  stagedHeader.getFullPathName() };
}

bool PrecompiledHeader::publish (const juce::File& stagedHeader, const juce::File& stagedList) const
{
    if (publishCompiledObject (stagedList, list) && publishCompiledObject (stagedHeader, header))
        return true;

    stagedHeader.deleteFile();
    stagedList.deleteFile();
    return false;
}

juce::StringArray PrecompiledHeader::readInputs() const
{
    try
    {
        auto inputs = parseDependencyFile (list.loadFileAsString());
        inputs.removeString (prefix.getFullPathName());
        return inputs;
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
}
} // namespace Tarpo
