// The window as a host gets it: Effect Belmor.so loaded by the project's VST2 test host with
// a fresh home folder, its editor opened on an X window of the host's own (effEditOpen,
// effEditIdle), read back as pixels and driven with X events: clicks, a drag of its corner,
// keys, and the menus and dialogs it opens beside it, found among the display's windows.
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

TEST (PluginWindowThroughVst2, AHostThatOpensTheEditorGetsTheWindowWithTheStartArea)
{
    EmptyUserFolders home;
    OpenEditor editor;

    // The first timer tick gives the collapsed window its size; the host is asked for it.
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.window->width() == 400 && editor.window->height() == 265; }))
        << editor.window->width() << " x " << editor.window->height();

    // The start page's picture: its accent card and its dark "Edit C++" button, and the
    // window's own colour in the margin beside it.
    const auto palette = Ui::LookAndFeel_UI2::lightPalette();
    const juce::Colour card (0xff80b8d0), button (0xff555555);
    Pixels pixels;
    ASSERT_TRUE (editor.idleUntil ([&] {
        pixels = editor.window->capture();
        return pixelNear (pixels, 200, 120, card, 3);
    })) << pixelNear (pixels, 200, 120, card, 3).message();
    EXPECT_TRUE (pixelNear (pixels, 305, 240, button, 3));
    EXPECT_TRUE (pixelNear (pixels, 2, 120, palette[0], 2));

    TestSupport::keepScreenshot (toImage (pixels), "editor", "plugin-window-start");
}

TEST (PluginWindowThroughVst2, ALoadedEffectShowsItsWidgetsAndAClickOnOneChangesTheSound)
{
    EmptyUserFolders home;
    const auto built = buildWidgetEffectAsDefault (home);
    ASSERT_EQ (built.exitCode, 0) << built.output;

    OpenEditor editor;
    // Loaded as the default effect ("Gain" at 1 of 0 to 2), and loaded again by the window
    // the host opened after the one it only asked for its size.
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.host.getParameter (0) == 0.5f; }));
    EXPECT_FLOAT_EQ (editor.leftOutputFor (0.5f), 0.5f);

    // The group "Shape" (a button and a toggle in the second and third columns) is drawn
    // as a titled panel over the window's gradient panel.
    Ui::LookAndFeel_UI2 look;
    const auto palette = look.getPalette();
    const auto title = look.findColour (Ui::LookAndFeel_UI2::panelColourId);
    const auto gradient = palette[21].interpolatedWith (palette[22], (195.0f - 5.0f) / 255.0f);
    Pixels pixels;
    editor.idleUntil ([&] {
        pixels = editor.window->capture();
        return editor.window->height() == 265 && pixelNear (pixels, 98, 20, title, 2)
            && pixelNear (pixels, 275, 195, gradient, 3);
    });
    TestSupport::keepScreenshot (toImage (pixels), "editor", "plugin-window-effect-widgets");
    EXPECT_TRUE (pixelNear (pixels, 98, 20, title, 2));
    EXPECT_TRUE (pixelNear (pixels, 275, 195, gradient, 3));

    // "Invert" (a toggle at 175, 50, 50 x 60) clicked through the display.
    editor.window->click (200, 80);
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.leftOutputFor (0.5f) == -0.5f; }));
    EXPECT_FLOAT_EQ (editor.host.getParameter (2), 1.0f);
    pixels = editor.window->capture();
    TestSupport::keepScreenshot (toImage (pixels), "editor", "plugin-window-effect-inverted");
}

TEST (PluginWindowThroughVst2, AStateNamingAMiniPluginMissingFromTheBuildFolderKeepsThePlayingOneHeard)
{
    EmptyUserFolders home;
    const auto built = buildWidgetEffectAsDefault (home);
    ASSERT_EQ (built.exitCode, 0) << built.output;

    OpenEditor editor;
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.host.getParameter (0) == 0.5f; }));
    editor.window->click (200, 80); // "Invert": heard only while the effect plays
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.leftOutputFor (0.5f) == -0.5f; }));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<MYPLUGINSETTINGS plugin=\"Gone\"/>"), state);
    editor.host.setChunk (
        std::vector<char> ((const char*) state.getData(), (const char*) state.getData() + state.getSize()));
    for (int i = 0; i < 5; ++i)
        editor.window->idle();
    EXPECT_FLOAT_EQ (editor.leftOutputFor (0.5f), -0.5f) << "the effect that played is still heard";
}

// What the window may have open when the host closes it: each is opened through the host's
// window, then the host closes the editor (effEditClose), the plug-in (effClose) and unloads
// the file while it is open. Nothing of the plug-in's may stay on the display once the editor
// is closed: a dialog left modal made the wrapper keep the editor past the host's window and
// delete it during effClose, racing its own message thread (a crash, now and then). The
// open question's answer must reach nothing, and the plug-in must load again afterwards.
struct OpenWhenClosed
{
    const char* what;
    std::function<void (OpenEditor&)> open;
    bool isMenu;
};

void openProjectMenuItem (OpenEditor& editor, int downs)
{
    auto& window = *editor.window;
    window.click (569, 74); // "+"
    ASSERT_TRUE (editor.idleUntil (
        [&] { return ownWindow (window, [] (const auto& own) { return own.overrideRedirect; }).has_value(); }, 1000));
    for (int i = 0; i < downs; ++i)
        window.pressKey (window.editorWindow(), XK_Down);
    if (downs > 0)
        window.pressKey (window.editorWindow(), XK_Return);
}

/** Waits up to 10 s, without idling the editor, for the condition. */
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return false;
}

TEST (PluginWindowThroughVst2ClosingHelper, AHostThatClosesThePluginWhileAMenuOrDialogIsOpenLeavesNothingBehind)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";

    const OpenWhenClosed cases[] = {
        { "the \"+\" menu", [] (OpenEditor& editor) { openProjectMenuItem (editor, 0); }, true },
        { "the new project's name dialog, with a name typed",
          [] (OpenEditor& editor) {
              openProjectMenuItem (editor, 1);
              std::optional<TestSupport::OwnWindow> dialog;
              ASSERT_TRUE (editor.idleUntil (
                  [&] {
                  dialog = ownWindow (*editor.window, [] (const auto& own) { return ! own.overrideRedirect; });
                  return dialog.has_value();
                  },
                  1000));
              editor.window->typeText (dialog->id, "late");
          },
          false },
        { "the project file chooser", [] (OpenEditor& editor) { openProjectMenuItem (editor, 3); }, false },
        { "the About box", [] (OpenEditor& editor) { editor.window->click (583, 103); }, false },
    };

    for (const auto& open : cases)
    {
        SCOPED_TRACE (open.what);
        EmptyUserFolders home;
        {
            OpenEditor editor;
            auto& window = *editor.window;
            ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 400 && window.height() == 265; }, 1000));
            // Widened, the window shows the "Project" tab's buttons.
            window.drag (392, 257, 632, 302);
            ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 640 && window.height() == 310; }, 1000));

            open.open (editor);
            ASSERT_TRUE (editor.idleUntil (
                [&] {
                return ownWindow (window, [&] (const auto& own) { return own.overrideRedirect == open.isMenu; })
                    .has_value();
                },
                1000))
                << "nothing opened";

            window.closeEditor();
            EXPECT_TRUE (waitFor ([&] { return window.editorWindow() == 0 && window.findOwnWindows().empty(); }))
                << "still on the display after effEditClose: the editor " << (window.editorWindow() != 0 ? "and " : "")
                << window.findOwnWindows().size() << " window(s) of its own";
            // Then the plug-in and the file, in the fixture's order.
        }

        {
            TestSupport::Vst2TestHost host { effectBelmor() };
            host.open();
            TestSupport::Vst2EditorWindow window (host);
            EXPECT_TRUE (waitFor ([&] {
                window.idle();
                return window.editorWindow() != 0;
            }));
        }
        EXPECT_FALSE (fs::exists (home.home() / "Documents" / "Vemra Projects" / "src" / "late.cpp"));
    }
}

// A host that closes the plug-in (effClose) with its editor still open. The wrapper deleted
// such an editor while its own message thread ran again, which crashed the host within a
// few rounds; each round must now end cleanly.
TEST (PluginWindowThroughVst2OpenEditorHelper, AHostThatClosesThePluginWithItsEditorOpenEndsEveryTimeCleanly)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    for (int round = 0; round < 30; ++round)
    {
        TestSupport::Vst2TestHost host { effectBelmor() };
        host.open();
        auto window = std::make_unique<TestSupport::Vst2EditorWindow> (host);
        for (int i = 0; i < 20; ++i)
        {
            window->idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        window->leaveEditorOpen();
        host.close();
        window.reset();
    }
}

TEST (PluginWindowThroughVst2, AHostThatClosesThePluginWithItsEditorOpenEndsEveryTimeCleanly)
{
    runOnOwnDisplay ("PluginWindowThroughVst2OpenEditorHelper");
}

TEST (PluginWindowThroughVst2, AHostThatClosesThePluginWhileAMenuOrDialogIsOpenLeavesNothingBehind)
{
    runOnOwnDisplay ("PluginWindowThroughVst2ClosingHelper");
}
} // namespace
