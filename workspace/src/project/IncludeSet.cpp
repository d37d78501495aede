/*
 * Collects the canonical paths of the files the shown sources include, without duplicates.
 * resolvedFile canonicalises through std::filesystem and returns an empty File on failure, and
 * such files are skipped. ProjectRecord::listIncludes hands every source to the free function,
 * which picks the shown ones as DocumentTabs::load does.
 */
#include "workspace/project/IncludeSet.h"

#include "workspace/project/ProjectRecord.h"

#include <filesystem>

namespace Code
{
juce::File resolvedFile (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? juce::File() : juce::File (juce::String (path.string()));
}

void listIncludes (const std::vector<Source*>& sources, bool languageMode, juce::Array<juce::File>& list, bool rescan)
{
    if (sources.empty())
        return;

    // With 3 sources, language mode covers index 2 only; otherwise indices 0 and 1.
    const auto first = languageMode ? sources.size() - 1 : 0;
    const auto end = languageMode ? sources.size() : sources.size() - 1;

    for (auto i = first; i < end; ++i)
    {
        auto& source = *sources[i];
        // A rescan only rereads sources whose includes may have changed.
        if (rescan)
            source.scanIncludesIfChanged();

        for (const auto& include : source.getIncludes())
            if (const auto file = resolvedFile (include); file != juce::File())
                list.addIfNotAlreadyThere (file);
    }

    // Outside language mode a project source included by another is dropped, since it already has
    // its own source tab.
    if (! languageMode)
        for (const auto* source : sources)
            if (const auto file = resolvedFile (source->getFile()); file != juce::File())
                list.removeAllInstancesOf (file);
}

void ProjectRecord::listIncludes (bool languageMode, juce::Array<juce::File>& list, bool rescan)
{
    std::vector<Source*> documents;
    for (int i = 0; i < getNumSources(); ++i)
        documents.push_back (&getSource (i));
    Code::listIncludes (documents, languageMode, list, rescan);
}
} // namespace Code
