// The view of the stopped frame's variables, a child of every source editor: hidden until
// the debugger stops, placed over the editor's right part by the editor, filled by the code
// panel from the debugger's variables dump (VariablesDump reads it). A three-column table of
// the variable tree; a double click collapses or expands a compound row.
#pragma once

#include "workspace/sourceeditor/Editor.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Debug
{
struct State;
}

namespace Code
{
class Editor::VariablesComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    VariablesComponent();
    ~VariablesComponent() override;

    /** Rebuilds the tree from the dump in the block's text area, its length clamped to the
        area. */
    void update (Debug::State& block);

    /** Rebuilds the tree from the `length` bytes of a dump at `text`; collapse states are
        forgotten. */
    void update (const char* text, std::size_t length);

    const juce::XmlElement& getRoot() const noexcept { return root; }
    juce::TableListBox& getTable() noexcept { return table; }

    /** The element shown in a row and its depth (1 for the frame's own variables); row 0 is
        the root itself, at depth 0. Null past the last row. */
    std::pair<const juce::XmlElement*, int> findVariableRow (int row) const;

    //==============================================================================
    int getNumRows() override { return rowCount; }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void recountRows();

    juce::TableListBox table;
    juce::XmlElement root { "Variables" };
    juce::Font font;
    int rowCount = 0;

    // Row r's element and depth, rebuilt with the row count: a paint asks for each visible
    // cell, and a walk from the root for each would grow with the frame.
    std::vector<std::pair<juce::XmlElement*, int>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariablesComponent)
};
} // namespace Code
