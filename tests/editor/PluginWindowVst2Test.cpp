// The window as a host gets it: Effect Belmor.so loaded by the project's VST2 test host with
// a fresh home folder, its editor opened on an X window of the host's own (effEditOpen,
// effEditIdle), read back as pixels and clicked with X events.
#include "../engine/EmptyUserFolders.h"
#include "editor/LookAndFeel_UI2.h"
#include "support/Screenshot.h"
#include "support/SoundCompiler.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using TestSupport::Pixels;

fs::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

juce::Image toImage (const Pixels& pixels)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.at (x, y)));
    return image;
}

int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

::testing::AssertionResult pixelNear (const Pixels& pixels, int x, int y, juce::Colour expected, int tolerance)
{
    if (x >= pixels.width || y >= pixels.height)
        return ::testing::AssertionFailure() << "no pixel at " << x << ", " << y;

    const juce::Colour actual (pixels.at (x, y));
    if (distance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel at " << x << ", " << y << " is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

// A host with the plug-in running and its editor open on the host's window.
struct OpenEditor
{
    OpenEditor()
    {
        host.open();
        host.setSampleRate (48000.0f);
        host.setBlockSize (256);
        host.resume();
        window = std::make_unique<TestSupport::Vst2EditorWindow> (host);
    }

    ~OpenEditor()
    {
        window.reset();
        host.close();
    }

    /** Idles the editor every 20 ms until the condition holds, at most 150 times (3 s). */
    bool idleUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 150; ++i)
        {
            window->idle();
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    float leftOutputFor (float input)
    {
        const auto out = host.process ({ std::vector<float> (256, input), std::vector<float> (256, input) }, 256);
        return out[0][100];
    }

    TestSupport::Vst2TestHost host { effectBelmor() };
    std::unique_ptr<TestSupport::Vst2EditorWindow> window;
};

TEST (PluginWindowThroughVst2, AHostThatOpensTheEditorGetsTheWindowWithTheStartArea)
{
    EmptyUserFolders home;
    OpenEditor editor;

    // The first timer tick gives the collapsed window its size; the host is asked for it.
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.window->width() == 400 && editor.window->height() == 265; }))
        << editor.window->width() << " x " << editor.window->height();

    const auto palette = LookAndFeel_UI2::lightPalette();
    Pixels pixels;
    ASSERT_TRUE (editor.idleUntil ([&] {
        pixels = editor.window->capture();
        return pixelNear (pixels, 200, 120, palette[0], 2);
    })) << pixelNear (pixels, 200, 120, palette[0], 2).message();

    TestSupport::keepScreenshot (toImage (pixels), "editor", "plugin-window-start");
}

TEST (PluginWindowThroughVst2, ALoadedEffectShowsItsWidgetsAndAClickOnOneChangesTheSound)
{
    EmptyUserFolders home;
    const auto build = home.home() / "Documents" / "Vemra Projects" / "build";
    fs::create_directories (build);
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "WidgetEffect.cpp" },
          {},
          {},
          build / "MyEffect.so" });
    ASSERT_EQ (built.exitCode, 0) << built.output;

    OpenEditor editor;
    // Loaded as the default effect ("Gain" at 1 of 0 to 2), and loaded again by the window
    // the host opened after the one it only asked for its size.
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.host.getParameter (0) == 0.5f; }));
    EXPECT_FLOAT_EQ (editor.leftOutputFor (0.5f), 0.5f);

    // The group "Shape" (a button and a toggle in the second and third columns) is drawn
    // as a titled panel over the window's gradient panel.
    LookAndFeel_UI2 look;
    const auto palette = look.getPalette();
    const auto title = look.findColour (LookAndFeel_UI2::panelColourId);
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
} // namespace
