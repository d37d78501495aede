/*
 * Implements the helpers the VST2 window tests share. It finds the plug-in and builds the widget
 * fixture, turns screen pixels into images and compares colours. It polls the plug-in's own
 * windows through OpenEditor::idleUntil, telling menus from dialogs by their override-redirect
 * flag, and runs helper suites in child processes.
 */
#include "Vst2WindowChecks.h"

#include "support/OwnDisplay.h"
#include "support/SoundCompiler.h"

#include <fstream>

namespace EditorTests
{
namespace fs = std::filesystem;

std::filesystem::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

TestSupport::ToolResult buildWidgetEffectAsDefault (EmptyUserFolders& home)
{
    // The build folder is made first, so the build has somewhere to write MyEffect.so.
    const auto build = home.home() / "Documents" / "Vemra Projects" / "build";
    fs::create_directories (build);
    return TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "WidgetEffect.cpp" },
          {},
          {},
          build / "MyEffect.so" });
}

juce::Image toImage (const TestSupport::Pixels& pixels)
{
    // jmax keeps the image at least 1 by 1, as juce::Image needs; with empty pixels the loops then
    // write nothing.
    juce::Image image (juce::Image::RGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.at (x, y)));
    return image;
}

namespace
{
int distance (juce::Colour a, juce::Colour b)
{
    // The largest difference on any one channel, with alpha ignored: (10,20,30) against (12,25,30)
    // gives 5, which passes a tolerance of 5.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

::testing::AssertionResult pixelNear (const TestSupport::Pixels& pixels, int x, int y, juce::Colour expected,
                                      int tolerance)
{
    // A coordinate past the width or height fails with a message instead of reading pixels.
    if (x >= pixels.width || y >= pixels.height)
        return ::testing::AssertionFailure() << "no pixel at " << x << ", " << y;

    const juce::Colour actual (pixels.at (x, y));
    if (distance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel at " << x << ", " << y << " is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

std::optional<TestSupport::OwnWindow> ownWindow (TestSupport::Vst2EditorWindow& window,
                                                 const std::function<bool (const TestSupport::OwnWindow&)>& wanted)
{
    // The first match in findOwnWindows' order wins.
    for (const auto& own : window.findOwnWindows())
        if (wanted (own))
            return own;
    return std::nullopt;
}

std::optional<TestSupport::OwnWindow> awaitMenu (OpenEditor& editor, int ticks)
{
    std::optional<TestSupport::OwnWindow> menu;
    // idleUntil's result is not used: the optional keeps the last poll, so it is empty when time
    // runs out.
    editor.idleUntil (
        [&] {
        menu = ownWindow (*editor.window, [] (const auto& own) { return own.overrideRedirect; });
        return menu.has_value();
        },
        ticks);
    return menu;
}

std::optional<TestSupport::OwnWindow> awaitDialog (OpenEditor& editor, int ticks)
{
    std::optional<TestSupport::OwnWindow> dialog;
    editor.idleUntil (
        [&] {
        dialog = ownWindow (*editor.window, [] (const auto& own) { return ! own.overrideRedirect; });
        return dialog.has_value();
        },
        ticks);
    return dialog;
}

bool awaitProjectMade (OpenEditor& editor, const std::filesystem::path& source, int ticks)
{
    return editor.idleUntil (
        [&] {
        // Both must hold at once: the dialog that made the project has to be gone too.
        return std::filesystem::exists (source)
            && ! ownWindow (*editor.window, [] (const auto& own) { return ! own.overrideRedirect; });
        },
        ticks);
}

int templateOutputLine()
{
    std::ifstream source (TestSupport::sourceFolder() / "sdk" / "src" / "MyEffect.cpp");
    std::string line;
    // Returns the first matching line; -1 when the file can't be read or no line matches.
    for (int index = 0; std::getline (source, line); ++index)
        if (line.find ("inputs[channel][i] * gain;") != std::string::npos)
            return index;
    return -1;
}

void runOnOwnDisplay (const std::string& helperSuite)
{
    // The child gets the own-display variable set to 1, and only the helper suite's tests run.
    const auto run = TestSupport::runSelfOnOwnDisplay (helperSuite + ".*", { std::string (ownDisplayVariable) + "=1" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // Checks gtest's summary for exactly one passed test, so a filter that matched nothing fails
    // even with exit code 0.
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}
} // namespace EditorTests
