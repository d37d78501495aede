/*
 * Builds and tracks the editors shown in the code panel's tabs. load clears the tabs and owned
 * editors, then adds the shown sources' tabs, the background's and the grey include tabs.
 * syncIncludes later opens and closes include tabs to match what the sources include now. Source
 * editors are owned by `editors` and include editors by Includes, while the tab component only
 * points at them, so clear removes the tabs before the editors go. findTabForFile and jumpTo turn
 * a file name with a line and column into a selected tab and caret.
 */
#include "panel/DocumentTabs.h"

#include "workspace/codeeditor/SourceColumn.h"
#include "workspace/look/SharedConstants.h"
#include "workspace/project/ProjectRecord.h"

namespace Code
{
DocumentTabs::DocumentTabs (TopTabbedComponent& tabComponent, ProjectRecord& projectRecord)
    : tabs (tabComponent), project (projectRecord), includes (std::make_unique<Includes> (&tabs, &project)),
      tokeniser (std::make_unique<VemraCodeTokeniser>()),
      font (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain))
{}

// Clearing here takes the tabs down before the members holding their editors are destroyed.
DocumentTabs::~DocumentTabs() { clear(); }

void DocumentTabs::clear()
{
    tabs.clearTabs();
    includes->clear();
    editors.clear();
}

//==============================================================================
bool DocumentTabs::load (bool languageMode, juce::String& refusal)
{
    tabs.clearTabs();
    editors.clear();

    const int numSources = project.getNumSources();
    juce::Array<int> shown;
    // Language mode shows only the last source, otherwise every source but the last; with 3
    // sources that gives 2 then 3, or 0, 1 then 3.
    if (languageMode)
        shown.add (numSources - 1);
    else
        for (int i = 0; i < numSources - 1; ++i)
            shown.add (i);
    // The position one past the last source stands for the background.
    shown.add (numSources); // the background

    bool complete = true;
    juce::File previous;
    for (const int position : shown)
    {
        auto& source = position < numSources ? project.getSource (position) : project.getBackground();
        if (! addSourceTab (source, previous, refusal))
        {
            // A missing source clears every tab and makes load return false; a missing background
            // only stops the loop, keeping the sources' tabs and returning true.
            if (position < numSources)
            {
                complete = false;
                tabs.clearTabs();
            }
            // Stops at the first missing file, so later positions get no tab.
            break;
        }
    }

    includes->clear();
    juce::Array<juce::File> list;
    // The include list is built with a rescan of the shown sources.
    project.listIncludes (languageMode, list, true);
    for (const auto& file : list)
        addInclude (file);
    return complete;
}

bool DocumentTabs::addSourceTab (Source& source, juce::File& previous, juce::String& refusal)
{
    // A refused file keeps its tab, empty and read-only, so the reason stays in view and
    // nothing typed there can be saved anywhere.
    const bool detached = source.getFile() == juce::File() && source.getRefusedFile() != juce::File();
    const auto file = detached ? source.getRefusedFile() : source.getFile();
    // Only the first refusal's reason is kept; later ones leave `refusal` as it is.
    if (detached && refusal.isEmpty())
        refusal = source.getErrorText();
    if (! file.existsAsFile())
        return false;

    editors.push_back (std::make_unique<Editor> (source, &project, tokeniser.get()));
    auto& editor = *editors.back();
    editor.setReadOnly (detached);
    // A header following a tab with the same base name joins it: after "Gain.cpp", "Gain.h" gets
    // the tab name ".h" and the two buttons are drawn connected.
    const bool joined = tabs.getNumTabs() > 0 && file.getFileName().endsWith (".h")
        && file.getFileNameWithoutExtension() == previous.getFileNameWithoutExtension();
    addTab (editor, joined ? juce::String (".h") : file.getFileName(), Colours::normal);
    if (joined)
    {
        auto& tabBar = tabs.getTabbedButtonBar();
        const int last = tabs.getNumTabs() - 1;
        tabBar.getTabButton (last - 1)->setConnectedEdges (juce::Button::ConnectedOnRight);
        tabBar.getTabButton (last)->setConnectedEdges (juce::Button::ConnectedOnLeft);
    }
    // `previous` is updated for every added tab, so only the tab directly before a header can join
    // it.
    previous = file;
    return true;
}

void DocumentTabs::showBackground()
{
    // The check goes by tab name, so any tab named "Background" counts.
    if (tabs.getTabNames().contains ("Background"))
        return;

    editors.push_back (std::make_unique<Editor> (project.getBackground(), &project, tokeniser.get()));
    auto& editor = *editors.back();
    editor.setFont (font);
    tabs.addTab ("Background", juce::Colour (0xfff5f5f5), &editor, false, 3);
    tabs.setVisible (true);
}

void DocumentTabs::addTab (Editor& editor, const juce::String& name, juce::Colour colour)
{
    editor.setFont (font);
    tabs.addTab (name, colour, &editor, false);
}

//==============================================================================
bool DocumentTabs::syncIncludes (bool languageMode, bool rescan)
{
    juce::Array<juce::File> list, added, removed;
    project.listIncludes (languageMode, list, rescan);

    // compare fills the added and removed lists and returns false when nothing differs, leaving
    // the tabs untouched.
    if (! includes->compare (list, added, removed))
        return false;

    for (const auto& file : added)
        addInclude (file);
    for (const auto& file : removed)
        closeInclude (file);
    return true;
}

void DocumentTabs::addInclude (const juce::File& file)
{
    auto& editor = includes->add (file, tokeniser.get());
    addTab (editor, file.getFileName(), Colours::grey);
}

void DocumentTabs::closeInclude (const juce::File& file)
{
    // Every tab showing a matching editor is removed before Includes forgets the file, so no tab
    // keeps pointing at that editor.
    for (int i = 0; i < includes->size(); ++i)
    {
        if (includes->getSource (i).getFile() != file)
            continue;

        for (int tab = tabs.getNumTabs(); --tab >= 0;)
            if (tabs.getTabContentComponent (tab) == &includes->getEditor (i))
                tabs.removeTab (tab);
    }
    includes->remove (file);
}

//==============================================================================
int DocumentTabs::findTabForFile (const juce::String& text) const
{
    // Backslashes become slashes so Windows-style paths compare as files; a relative path is taken
    // inside the project folder.
    const auto path = text.replaceCharacter ('\\', '/');
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : project.getFolder().getChildFile (path);

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* editor = dynamic_cast<Editor*> (tabs.getTabContentComponent (i)))
            if (editor->getSource().getFile() == file)
                return i;

    // A text holding a folder only matches by full path; bare names fall through to the search by
    // file name.
    if (path.contains ("/"))
        return -1;

    int found = -1;
    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        if (auto* editor = dynamic_cast<Editor*> (tabs.getTabContentComponent (i)))
        {
            if (editor->getSource().getFile().getFileName() == path)
            {
                // A bare name shown by two tabs, such as two headers of one name in different
                // folders, is ambiguous and gives -1.
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
    }
    return found;
}

void DocumentTabs::jumpTo (const juce::String& file, int line, int column)
{
    const int index = findTabForFile (file);
    auto* editor = index >= 0 ? dynamic_cast<Editor*> (tabs.getTabContentComponent (index)) : nullptr;
    if (editor == nullptr)
        return;

    tabs.setCurrentTabIndex (index);
    // The column counts UTF-8 bytes, so it is converted against the document's text instead of
    // being used as a character index.
    editor->moveCaretTo (positionForByteColumn (editor->getDocument(), line, column), false);
    editor->scrollToLine (juce::jmax (0, line - 3));
    editor->grabKeyboardFocus();
}

Editor* DocumentTabs::findSourceEditor (const juce::String& fileName) const
{
    // Only source editors are searched, and the first with that file name wins.
    for (const auto& editor : editors)
        if (editor->getSource().getFile().getFileName() == fileName)
            return editor.get();
    return nullptr;
}

void DocumentTabs::select (const Editor& editor)
{
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (tabs.getTabContentComponent (i) == &editor)
            tabs.setCurrentTabIndex (i);
}

//==============================================================================
void DocumentTabs::forEach (const std::function<void (Editor&)>& visit)
{
    for (auto& editor : editors)
        visit (*editor);
    // Include editors come after the sources' editors, in Includes' own order.
    for (int i = 0; i < includes->size(); ++i)
        visit (includes->getEditor (i));
}

void DocumentTabs::setFont (const juce::Font& newFont)
{
    // Kept so that tabs added later get the same font.
    font = newFont;
    forEach ([&newFont] (Editor& editor) { editor.setFont (newFont); });
}
} // namespace Code
