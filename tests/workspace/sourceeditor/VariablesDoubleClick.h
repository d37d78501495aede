// A double click on a row of a variables view, as its table hands it on.
#pragma once

#include "workspace/sourceeditor/EditorVariablesComponent.h"

namespace WorkspaceTest
{
inline void doubleClick (Code::Editor::VariablesComponent& view, int row, int column)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                                  {}, now, 2, false);
    view.cellDoubleClicked (row, column, event);
}
} // namespace WorkspaceTest
