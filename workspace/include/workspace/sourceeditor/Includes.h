// The documents and editors of the files a project includes, which the code panel shows as
// grey tabs beside the project's own sources and keeps in step with what the sources
// include.
#pragma once

#include "workspace/sourceeditor/Editor.h"
#include "workspace/project/Source.h"

#include <memory>
#include <vector>

namespace Code
{
class Includes
{
public:
    Includes (juce::TabbedComponent* tabs, ProjectRecord* project);
    virtual ~Includes();

    /** Opens the file in a new document and builds an editor for it with the project and
        the tokeniser; the caller gives the editor its font and its tab. Returns the editor. */
    Editor& add (const juce::File& file, juce::CodeTokeniser* tokeniser);

    /** Deletes every editor, last first, then every document, last first. */
    void clear();

    /** Removes the document of the file and its editor, if held; true when one was. */
    bool remove (const juce::File& file);

    /** `removed` starts as the paths of all held documents; each file of `files` not among
        them is appended to `added`, each that is among them is taken out of `removed`.
        True when either list is not empty. */
    bool compare (const juce::Array<juce::File>& files, juce::Array<juce::File>& added,
                  juce::Array<juce::File>& removed) const;

    int size() const noexcept { return (int) sources.size(); }
    Editor& getEditor (int index) const { return *editors[(size_t) index]; }
    Source& getSource (int index) const { return *sources[(size_t) index]; }
    /** The code panel's tab component, whose tabs show these editors. */
    juce::TabbedComponent* getTabs() const noexcept { return tabs; }

private:
    std::vector<std::unique_ptr<Editor>> editors;
    juce::TabbedComponent* tabs;
    std::vector<std::unique_ptr<Source>> sources;
    ProjectRecord* project;

    JUCE_DECLARE_NON_COPYABLE (Includes)
};
} // namespace Code
