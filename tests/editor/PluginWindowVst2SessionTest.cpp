// A user's first session and the keyboard after a new project, through the host's window:
// Effect Belmor.so in the project's VST2 test host, driven by the display's own pointer and
// keyboard on a display of its own.
#include "../engine/EmptyUserFolders.h"
#include "editor/LookAndFeel_UI2.h"
#include "resources/EmbeddedResources.h"
#include "support/OwnDisplay.h"
#include "support/OwnWindowManager.h"
#include "support/Screenshot.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"
#include "Vst2OpenEditor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <thread>
#include "Vst2WindowChecks.h"

namespace
{
namespace fs = std::filesystem;
using TestSupport::Pixels;
using namespace EditorTests;

// A first session as a user has it, all through the host's window: the window is widened
// by its corner, "Edit C++" opens the code, "+" -> "New project..." names a C++ project in
// the dialog, the template's gain is divided by two in the code editor, Build is pressed
// and the change is heard; then an edit that does not compile shows the Errors tab while
// the first build plays on. The plug-in's own installer unpacks the toolchain meanwhile.
// Its pixels are read from the screen, so it runs on a display no other test draws on.
TEST (PluginWindowThroughVst2SessionHelper, AFirstSessionMakesEditsBuildsAndHearsAProjectAndABrokenEditKeepsItPlaying)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    const int outputLine = templateOutputLine();
    ASSERT_GE (outputLine, 0);
    OpenEditor editor;
    auto& window = *editor.window;
    constexpr int uiTicks = 1000;     // 20 s for a step of the user interface
    constexpr int buildTicks = 12000; // four minutes for a build on a loaded machine
    Pixels pixels;

    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 400 && window.height() == 265; }, uiTicks));

    // The corner (the resizer's 16 x 16 square at 384, 249) widens the collapsed window to its
    // largest size without the code.
    window.drag (392, 257, 632, 302);
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 640 && window.height() == 310; }, uiTicks))
        << window.width() << " x " << window.height();

    // "Edit C++" (tabs x + 10, tabs bottom - 30: 410, 275, 60 x 20) opens the code.
    window.click (440, 285);
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        pixels = window.capture();
        return pixels.height == 640 && pixels.at (320, 500) != 0xff000000u; // the code panel is painted
        },
        uiTicks))
        << window.height();
    TestSupport::keepScreenshot (toImage (pixels), "editor", "vst2-session-1-code");

    // "+" (150, 30, 30 x 20 in the "Project" tab, whose content starts at 404, 33) opens the
    // project menu; Down and Return choose its first item.
    window.click (569, 74);
    const auto menu = awaitMenu (editor, uiTicks);
    ASSERT_TRUE (menu.has_value()) << "no menu";
    window.pressKey (window.editorWindow(), XK_Down);
    // The first item highlighted: the menu's top row no longer has the colour of its bottom.
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        pixels = window.capture (menu->id);
        return pixels.width > 20 && pixels.height > 20 && pixels.at (4, 8) != pixels.at (4, pixels.height - 4);
        },
        uiTicks));
    TestSupport::keepScreenshot (toImage (pixels), "editor", "vst2-session-2-menu");
    window.pressKey (window.editorWindow(), XK_Return);

    // The name dialog (the one window of the plug-in that is not a menu): the name, then
    // "C++", the middle one of its three buttons along its bottom edge.
    const auto dialog = awaitDialog (editor, uiTicks);
    ASSERT_TRUE (dialog.has_value()) << "no name dialog";
    window.typeText (dialog->id, "session");
    TestSupport::keepScreenshot (toImage (window.capture (dialog->id)), "editor", "vst2-session-3-name");
    window.click (dialog->id, dialog->width / 2, dialog->height - 30);

    const auto source = home.home() / "Documents" / "Vemra Projects" / "src" / "session.cpp";
    ASSERT_TRUE (awaitProjectMade (editor, source, uiTicks)) << "no project";
    // Its sources are shown: the editor's dark page under the tabs.
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        pixels = window.capture();
        return pixelNear (pixels, 300, 500, juce::Colour (0xff1e1e1e), 2);
        },
        uiTicks));
    TestSupport::keepScreenshot (toImage (pixels), "editor", "vst2-session-4-template");

    // In the code editor: to the top, down to the output line, before its ";".
    const auto plugin = window.editorWindow();
    auto toEndOfOutputLine = [&] {
        window.click (320, 450);
        for (int i = 0; i < 4; ++i)
            window.pressKey (plugin, XK_Page_Up);
        window.pressKey (plugin, XK_Home);
        for (int i = 0; i < outputLine; ++i)
            window.pressKey (plugin, XK_Down);
        window.pressKey (plugin, XK_End);
        window.pressKey (plugin, XK_Left);
    };
    toEndOfOutputLine();
    window.typeText (plugin, " / 2");

    // Build (the last toolbar button of the panel at 4, 310: 588, 310, 47 x 20); the sound
    // plays once it is built and loaded.
    constexpr float built = 0.5f * 0.5f / 2.0f; // the template's gain of 0.5, halved
    window.click (611, 320);
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.leftOutputFor (0.5f) == built; }, buildTicks))
        << "output " << editor.leftOutputFor (0.5f);

    // The build has ended when Build no longer shows a build under way: its face looks like
    // Save's (two buttons to its left) again.
    auto buildEnded = [&] {
        const auto shown = window.capture();
        return pixelNear (shown, 592, 326, juce::Colour (shown.at (500, 326)), 2);
    };
    ASSERT_TRUE (editor.idleUntil (buildEnded, buildTicks));
    TestSupport::keepScreenshot (toImage (window.capture()), "editor", "vst2-session-5-built");

    // "gain / ;" does not compile: Build shows the errors, and the first build plays on.
    toEndOfOutputLine();
    window.pressKey (plugin, XK_BackSpace);
    window.click (611, 320);
    ASSERT_TRUE (editor.idleUntil ([&] { return ! buildEnded(); }, uiTicks)) << "Build did not start";
    ASSERT_TRUE (editor.idleUntil (buildEnded, buildTicks));
    pixels = window.capture();
    TestSupport::keepScreenshot (toImage (pixels), "editor", "vst2-session-6-errors");
    // The "Errors" tab stands where the status bar began, in its own colour, over the
    // diagnostics: the first one's red location badge tops the list.
    EXPECT_TRUE (pixelNear (pixels, 150, 316, juce::Colour (0xfff2b8b8), 3));
    EXPECT_TRUE (pixelNear (pixels, 20, 352, juce::Colour (0xffa83b3b), 12));
    EXPECT_EQ (editor.leftOutputFor (0.5f), built);
}

// The keyboard after a new project, with a user's input (XTEST): the server sends keys where
// the X input focus is, and a window manager's grabs see the clicks. "+" opens its menu, a
// click chooses "New project..." (the menu takes the X focus from the plug-in's window while
// "+" holds the keyboard), and the dialog names the project. A click into its code must then
// give the code editor the keyboard, JUCE's and the server's: what is typed lands in the
// document, and Return breaks the line instead of pressing "+" again.
TEST (PluginWindowThroughVst2FocusHelper, AClickIntoTheCodeOfANewProjectTakesTheKeyboard)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    OpenEditor editor;
    auto& window = *editor.window;
    constexpr int uiTicks = 1000; // 20 s for a step of the user interface
    Pixels pixels;

    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 400 && window.height() == 265; }, uiTicks));
    window.drag (392, 257, 632, 302);
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 640 && window.height() == 310; }, uiTicks));
    window.clickAsUser (440, 285); // "Edit C++"
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        pixels = window.capture();
        return pixels.height == 640 && pixels.at (320, 500) != 0xff000000u;
        },
        uiTicks));

    window.clickAsUser (569, 74); // "+"
    const auto menu = awaitMenu (editor, uiTicks);
    ASSERT_TRUE (menu.has_value()) << "no menu";
    // JUCE's menus take a release only once they have been open for 250 ms, so that the
    // release of the click that opened one chooses nothing; no hand is faster.
    const auto menuSeen = std::chrono::steady_clock::now();
    editor.idleUntil ([&] { return std::chrono::steady_clock::now() - menuSeen > std::chrono::milliseconds (300); });
    window.clickAsUser (menu->id, menu->width / 2, 10); // "New project...", its first item

    std::optional<TestSupport::OwnWindow> dialog;
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        dialog = ownWindow (window, [] (const auto& own) { return ! own.overrideRedirect; });
        return dialog.has_value() && window.hasInputFocusWithin (dialog->id);
        },
        uiTicks))
        << (dialog.has_value() ? "the name dialog does not have the X input focus" : "no name dialog");
    window.typeTextAsUser ("typing");
    window.clickAsUser (dialog->id, dialog->width / 2, dialog->height - 30); // "C++"

    const auto source = home.home() / "Documents" / "Vemra Projects" / "src" / "typing.cpp";
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        return fs::exists (source) && ! ownWindow (window, [] (const auto& own) { return ! own.overrideRedirect; });
        },
        uiTicks))
        << "no project";
    ASSERT_TRUE (editor.idleUntil ([&] { return pixelNear (window.capture(), 300, 500, juce::Colour (0xff1e1e1e), 2); },
                                   uiTicks));

    window.clickAsUser (320, 450);
    EXPECT_TRUE (editor.idleUntil ([&] { return window.hasInputFocusWithin (window.editorWindow()); }, uiTicks))
        << "the click into the code did not take the X input focus";
    window.typeTextAsUser ("typed");
    window.pressKeyAsUser (XK_Return);
    window.typeTextAsUser ("here");
    window.clickAsUser (519, 320); // Save

    auto saved = [&] {
        std::ifstream file (source);
        return std::string (std::istreambuf_iterator<char> (file), {});
    };
    const std::regex typedLines ("typed\\n[ \\t]*here");
    EXPECT_TRUE (editor.idleUntil ([&] { return std::regex_search (saved(), typedLines); }, uiTicks))
        << "the keys did not reach the code; the window shows " << window.findOwnWindows().size()
        << " menu(s) or dialog(s) of its own";
    EXPECT_TRUE (window.findOwnWindows().empty())
        << "a menu or dialog is open: Return went to another part of the window";
}

TEST (PluginWindowThroughVst2, AFirstSessionMakesEditsBuildsAndHearsAProjectAndABrokenEditKeepsItPlaying)
{
    runOnOwnDisplay ("PluginWindowThroughVst2SessionHelper");
}

TEST (PluginWindowThroughVst2, AClickIntoTheCodeOfANewProjectTakesTheKeyboardWithAndWithoutAWindowManager)
{
    for (const bool managed : { false, true })
    {
        SCOPED_TRACE (managed ? "under openbox" : "without a window manager");
        TestSupport::OwnDisplay display;
        std::optional<TestSupport::OwnWindowManager> manager;
        if (managed)
            manager.emplace (display.name());
        const auto run = TestSupport::runSelfOnDisplay (display.name(), "PluginWindowThroughVst2FocusHelper.*",
                                                        { std::string (ownDisplayVariable) + "=1" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    }
}
} // namespace
