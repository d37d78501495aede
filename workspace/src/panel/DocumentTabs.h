// The code panel's documents in its tabs: one editor per shown source of the project, the
// background picture's editor, and the grey tabs of the files the sources include, all
// sharing the panel's tokeniser and code font. The console's tab and the help view are the
// panel's own; this keeps only what edits a document. Message thread only.
#pragma once

#include "workspace/codeeditor/VemraCodeTokeniser.h"
#include "workspace/sourceeditor/Editor.h"
#include "workspace/sourceeditor/Includes.h"
#include "workspace/tabs/TopTabbedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Code
{
class ProjectRecord;

class DocumentTabs
{
public:
    /** The tabs and the project outlive this. */
    DocumentTabs (TopTabbedComponent& tabs, ProjectRecord& project);
    ~DocumentTabs();

    /** Makes the editors and tabs of the sources the language mode shows, and of the files
        they include, afresh. False when a source file is missing (its tabs are then gone);
        `refusal` receives why the first refused file was refused. */
    bool load (bool languageMode, juce::String& refusal);
    /** Shows the background document in a tab of its own (at index 3) unless one shows it. */
    void showBackground();
    /** Takes the tabs and editors down: the tabs show editors they do not own, and the
        editors use the tokeniser. */
    void clear();

    /** Opens and closes the include tabs to match what the sources include now; true when
        any changed. */
    bool syncIncludes (bool languageMode, bool rescan);
    void addInclude (const juce::File& file);
    /** Closes the include tab of the file; two folders may hold headers of one name, so the
        tab goes by its editor's full path. */
    void closeInclude (const juce::File& file);

    /** The index of the editor tab showing the file (a path, absolute or in the project's
        folder, or a bare name that only one tab has), or -1. */
    int findTabForFile (const juce::String& file) const;
    /** Selects the file's tab and puts the caret at the 1-based line and the 1-based column
        in bytes of UTF-8. */
    void jumpTo (const juce::String& file, int line, int column);
    /** The source editor (not an include's) of the file of that name, or null. */
    Editor* findSourceEditor (const juce::String& fileName) const;
    /** Selects the tab that shows the editor. */
    void select (const Editor& editor);

    /** The sources' editors, then the includes'. */
    void forEach (const std::function<void (Editor&)>& visit);
    void setFont (const juce::Font& font);
    const juce::Font& getFont() const noexcept { return font; }

    int size() const noexcept { return (int) editors.size(); }
    Editor& get (int index) const noexcept { return *editors[(size_t) index]; }
    Includes& getIncludes() noexcept { return *includes; }

private:
    TopTabbedComponent& tabs;
    ProjectRecord& project;
    std::vector<std::unique_ptr<Editor>> editors;
    std::unique_ptr<Includes> includes;
    std::unique_ptr<VemraCodeTokeniser> tokeniser;
    juce::Font font;

    void addTab (Editor& editor, const juce::String& name, juce::Colour colour);
    /** One source's tab; false when its file is missing. */
    bool addSourceTab (Source& source, juce::File& previous, juce::String& refusal);

    JUCE_DECLARE_NON_COPYABLE (DocumentTabs)
};
} // namespace Code
