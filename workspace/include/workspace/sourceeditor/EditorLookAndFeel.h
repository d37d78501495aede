// The look of a source editor, its scroll bars and its variables table: JUCE's V3 look with
// a scroll bar that darkens under the mouse and a quiet table header in the debug colour.
#pragma once

#include "workspace/sourceeditor/Editor.h"

namespace Code
{
class Editor::LookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit LookAndFeel (Editor& owner) : editor (owner) {}

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    Editor& getEditor() const noexcept { return editor; }

private:
    Editor& editor;
};
} // namespace Code
