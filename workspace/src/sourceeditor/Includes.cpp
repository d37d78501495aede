/*
 * Keeps a list of extra source files, each opened into a Source and given an Editor built on that
 * Source. The files sit in two parallel vectors where editors[i] edits sources[i], which is why
 * add, remove and clear always change both vectors together. compare gives the difference between
 * the open files and a wanted list.
 */
#include "workspace/sourceeditor/Includes.h"

namespace Code
{
Includes::Includes (juce::TabbedComponent* t, ProjectRecord* p) : tabs (t), project (p) {}

Includes::~Includes() { clear(); }

Editor& Includes::add (const juce::File& file, juce::CodeTokeniser* tokeniser)
{
    sources.push_back (std::make_unique<Source>());
    // An Editor is built on each source only after that source has been opened, and the returned
    // reference stays owned by this object.
    sources.back()->open (file);
    editors.push_back (std::make_unique<Editor> (*sources.back(), project, tokeniser));
    return *editors.back();
}

void Includes::clear()
{
    // Editors first: each edits a document below it.
    while (! editors.empty())
        editors.pop_back();
    while (! sources.empty())
        sources.pop_back();
}

bool Includes::remove (const juce::File& file)
{
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (sources[i]->getFile() == file)
        {
            // The editor is erased before its source, for the same reason as in clear.
            editors.erase (editors.begin() + (std::ptrdiff_t) i);
            sources.erase (sources.begin() + (std::ptrdiff_t) i);
            return true;
        }
    }
    return false;
}

// The added and removed lists only receive items, so they are expected to start empty. With {a, b}
// open and files {b, c}, added gets c, removed gets a, and the result is true.
bool Includes::compare (const juce::Array<juce::File>& files, juce::Array<juce::File>& added,
                        juce::Array<juce::File>& removed) const
{
    for (const auto& source : sources)
        removed.add (source->getFile());

    for (const auto& file : files)
    {
        if (removed.contains (file))
            removed.removeAllInstancesOf (file);
        else
            added.add (file);
    }
    return ! added.isEmpty() || ! removed.isEmpty();
}
} // namespace Code
