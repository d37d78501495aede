// The view of the stopped frame's variables, a child of every source editor: hidden until
// the debugger stops, placed over the editor's right part by the editor, filled by the code
// panel from the debugger's variables dump.
#pragma once

#include "workspace/sourceeditor/Editor.h"

namespace Code
{
class Editor::VariablesComponent : public juce::Component
{
public:
    VariablesComponent() { setWantsKeyboardFocus (false); }
};
} // namespace Code
