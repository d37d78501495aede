// The source editor's line-number strip: breakpoint marks behind the numbers, and a click
// that toggles the breakpoint of the line beside it.
#pragma once

#include "workspace/sourceeditor/Editor.h"

namespace Code
{
class Editor::GutterComponent : public CodeEditorComponent::GutterComponent
{
public:
    explicit GutterComponent (Editor& owner);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
};
} // namespace Code
