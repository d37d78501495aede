// What the tests through the VST2 interface share about the host's window: the plug-in's
// file, the widget effect built as the default, pixels read back from the screen, the
// windows of the plug-in's own found on the display, and helper suites run as children on
// a display of their own.
#pragma once

#include "../engine/EmptyUserFolders.h"
#include "support/Screenshot.h"
#include "support/ToolRun.h"
#include "support/Vst2EditorWindow.h"
#include "Vst2OpenEditor.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace EditorTests
{
std::filesystem::path effectBelmor();

/** Builds the widget fixture into the home's build folder as the default effect, MyEffect. */
TestSupport::ToolResult buildWidgetEffectAsDefault (EmptyUserFolders& home);

juce::Image toImage (const TestSupport::Pixels& pixels);

/** Whether the pixel is within tolerance of the colour on each of red, green and blue. */
::testing::AssertionResult pixelNear (const TestSupport::Pixels& pixels, int x, int y, juce::Colour expected,
                                      int tolerance);

std::optional<TestSupport::OwnWindow> ownWindow (TestSupport::Vst2EditorWindow& window,
                                                 const std::function<bool (const TestSupport::OwnWindow&)>& wanted);

/** Idles the window until a popup menu of its own shows; none when it never does. */
std::optional<TestSupport::OwnWindow> awaitMenu (OpenEditor& editor, int ticks);

/** Idles the window until a dialog of its own (a window of the plug-in's that is not a menu)
    shows; none when it never does. */
std::optional<TestSupport::OwnWindow> awaitDialog (OpenEditor& editor, int ticks);

/** Idles the window until the project's source exists and no dialog of its own is left. */
bool awaitProjectMade (OpenEditor& editor, const std::filesystem::path& source, int ticks);

/** The 0-based line of the effect template that computes the output. */
int templateOutputLine();

/** Set in the child that runs a helper suite on a display of its own. */
constexpr const char* ownDisplayVariable = "VEMRA_SESSION_ON_OWN_DISPLAY";

/** Runs a helper suite's one test in a child copy of this program on a display of its own. */
void runOnOwnDisplay (const std::string& helperSuite);
} // namespace EditorTests
