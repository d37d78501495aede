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

namespace
{
namespace fs = std::filesystem;
using TestSupport::Pixels;

fs::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

/** Builds the widget fixture into the home's build folder as the default effect, MyEffect. */
TestSupport::ToolResult buildWidgetEffectAsDefault (EmptyUserFolders& home)
{
    const auto build = home.home() / "Documents" / "Vemra Projects" / "build";
    fs::create_directories (build);
    return TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "WidgetEffect.cpp" },
          {},
          {},
          build / "MyEffect.so" });
}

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

using EditorTests::OpenEditor;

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

std::optional<TestSupport::OwnWindow> ownWindow (TestSupport::Vst2EditorWindow& window,
                                                 const std::function<bool (const TestSupport::OwnWindow&)>& wanted)
{
    for (const auto& own : window.findOwnWindows())
        if (wanted (own))
            return own;
    return std::nullopt;
}

/** Idles the window until a popup menu of its own shows; none when it never does. */
std::optional<TestSupport::OwnWindow> awaitMenu (OpenEditor& editor, int ticks)
{
    std::optional<TestSupport::OwnWindow> menu;
    editor.idleUntil (
        [&] {
        menu = ownWindow (*editor.window, [] (const auto& own) { return own.overrideRedirect; });
        return menu.has_value();
        },
        ticks);
    return menu;
}

/** The 0-based line of the effect template that computes the output. */
int templateOutputLine()
{
    std::ifstream source (TestSupport::sourceFolder() / "sdk" / "src" / "MyEffect.cpp");
    std::string line;
    for (int index = 0; std::getline (source, line); ++index)
        if (line.find ("inputs[channel][i] * gain;") != std::string::npos)
            return index;
    return -1;
}

constexpr const char* ownDisplayVariable = "VEMRA_SESSION_ON_OWN_DISPLAY";

/** Runs a helper suite's one test in a child copy of this program on a display of its own. */
void runOnOwnDisplay (const std::string& helperSuite)
{
    const auto run = TestSupport::runSelfOnOwnDisplay (helperSuite + ".*", { std::string (ownDisplayVariable) + "=1" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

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
    std::optional<TestSupport::OwnWindow> dialog;
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        dialog = ownWindow (window, [] (const auto& own) { return ! own.overrideRedirect; });
        return dialog.has_value();
        },
        uiTicks))
        << "no name dialog";
    window.typeText (dialog->id, "session");
    TestSupport::keepScreenshot (toImage (window.capture (dialog->id)), "editor", "vst2-session-3-name");
    window.click (dialog->id, dialog->width / 2, dialog->height - 30);

    const auto source = home.home() / "Documents" / "Vemra Projects" / "src" / "session.cpp";
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        return fs::exists (source) && ! ownWindow (window, [] (const auto& own) { return ! own.overrideRedirect; });
        },
        uiTicks))
        << "no project";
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

// The source box as a user meets it, through the host's window at the carried sounds' own
// rate of 44.1 kHz, with the widget effect built as the default (a gain of 1: its output is
// what it hears). The box's popup lists the test sounds, "Voices", the "sounds" folder's
// files and "Plot Impulse Response"; a click on "sine.wav" and one on Play make the effect
// play the carried sine sample for sample, a file of the "sounds" folder chosen while it
// plays starts over from that file, and a file that cannot be read leaves the box and the
// sound as they were. The pointer is the server's (XTEST): it runs on a display of its own.
namespace sources
{
constexpr float rate = 44100.0f;
constexpr int blockSize = 256;

/** The left output of the given number of blocks of silent input. */
std::vector<float> play (TestSupport::Vst2EditorWindow& window, TestSupport::Vst2TestHost& host, int blocks)
{
    std::vector<float> left;
    const TestSupport::AudioChannels silence (2, std::vector<float> ((size_t) blockSize, 0.0f));
    for (int b = 0; b < blocks; ++b)
    {
        const auto out = host.process (silence, blockSize);
        left.insert (left.end(), out[0].begin(), out[0].end());
        window.idle();
    }
    return left;
}

/** Whether the reference's first frames stand somewhere in what was played, sample for
    sample within the tolerance. */
::testing::AssertionResult plays (const std::vector<float>& played, const std::vector<float>& reference, int frames,
                                  float tolerance)
{
    if ((int) reference.size() < frames || (int) played.size() < frames)
        return ::testing::AssertionFailure() << "too few samples";

    double loudest = 0.0;
    for (const auto sample : played)
        loudest = std::max (loudest, (double) std::abs (sample));

    for (size_t offset = 0; offset + (size_t) frames <= played.size(); ++offset)
    {
        int i = 0;
        while (i < frames && std::abs (played[offset + (size_t) i] - reference[(size_t) i]) <= tolerance)
            ++i;
        if (i == frames)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not played; the loudest sample played is " << loudest;
}

std::vector<float> carriedSine()
{
    const auto* resource = EmbeddedResources::find ("WAVE", "sine.wav");
    if (resource == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
        new juce::MemoryInputStream (resource->data, resource->size, false), true));
    if (reader == nullptr || reader->sampleRate != rate)
        return {};
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return { samples.getReadPointer (0), samples.getReadPointer (0) + samples.getNumSamples() };
}

/** 441 Hz at a quarter of full scale for a second, as 16-bit samples. */
std::vector<float> tone()
{
    std::vector<float> samples;
    for (int i = 0; i < (int) rate; ++i)
        samples.push_back (
            (float) std::lround (8192.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate))
            / 32768.0f);
    return samples;
}

void writeTone (const fs::path& path)
{
    fs::create_directories (path.parent_path());
    const auto samples = tone();
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    const juce::File file (path.string());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** Where a row of the box's popup stands: the popup holds the 14 test sounds, a separator,
    "Voices", the folder's files, a separator and "Plot Impulse Response"; its rows are of
    one height and a separator of half that, within a border, which the popup's height
    gives. The centre's y of the row after `rows` rows and `separators` separators. */
std::optional<int> rowCentre (const TestSupport::OwnWindow& popup, int files, int rows, int separators)
{
    const int allRows = 14 + 1 + files + 1;
    for (int height = 10; height <= 40; ++height)
    {
        const int border2 = popup.height - allRows * height - 2 * (height / 2);
        if (border2 >= 0 && border2 <= 16 && border2 % 2 == 0)
            return border2 / 2 + rows * height + separators * (height / 2) + height / 2;
    }
    return std::nullopt;
}
} // namespace sources

TEST (PluginWindowThroughVst2SourcesHelper,
      TheBoxsSineAndTheSoundsFolderPlayThroughABuiltEffectAndABrokenFileChangesNothing)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    const auto built = buildWidgetEffectAsDefault (home);
    ASSERT_EQ (built.exitCode, 0) << built.output;
    const auto sounds = home.home() / "Documents" / "Vemra Projects" / "sounds";
    sources::writeTone (sounds / "tone.wav");
    std::ofstream (sounds / "broken.wav") << "not audio"; // listed before tone.wav
    const auto sine = sources::carriedSine();
    ASSERT_GT (sine.size(), 44100u) << "the carried sine at 44.1 kHz";

    OpenEditor editor (sources::rate);
    auto& window = *editor.window;
    constexpr int uiTicks = 1000; // 20 s for a step of the user interface
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.host.getParameter (0) == 0.5f; }, uiTicks));
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 400 && window.height() == 265; }, uiTicks));
    // The transport row (source box at 70, 275, 170 x 20; Play at 239, 275, 47 x 20) shows
    // below the widgets once the corner has made the window taller.
    window.drag (392, 257, 632, 302);
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 640 && window.height() == 310; }, uiTicks));

    // Opens the box's popup and clicks the row after `rows` rows and `separators` separators.
    auto choose = [&] (int rows, int separators) {
        window.clickAsUser (150, 285);
        const auto popup = awaitMenu (editor, uiTicks);
        ASSERT_TRUE (popup.has_value()) << "no popup";
        const auto y = sources::rowCentre (*popup, 2, rows, separators);
        ASSERT_TRUE (y.has_value()) << "a popup " << popup->height << " high";
        // Menus take a release only once they have been open for 250 ms.
        const auto seen = std::chrono::steady_clock::now();
        editor.idleUntil ([&] { return std::chrono::steady_clock::now() - seen > std::chrono::milliseconds (300); });
        window.clickAsUser (popup->id, popup->width / 2, *y);
        ASSERT_TRUE (editor.idleUntil ([&] { return window.findOwnWindows().empty(); }, uiTicks)) << "the popup stays";
    };
    const int blocksPerSecond = (int) sources::rate / sources::blockSize;
    // The window repaints on its timers: half a second of idling shows what it holds.
    auto settled = [&] {
        const auto start = std::chrono::steady_clock::now();
        editor.idleUntil ([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds (500); });
        return window.capture();
    };

    ASSERT_NO_FATAL_FAILURE (choose (12, 0)); // "sine.wav"
    window.clickAsUser (262, 285);            // Play
    EXPECT_TRUE (sources::plays (sources::play (window, editor.host, blocksPerSecond), sine, 22050, 1e-6f));

    // "tone.wav", the second file, while the sine plays: the file from its start.
    ASSERT_NO_FATAL_FAILURE (choose (14 + 1 + 1, 1));
    EXPECT_TRUE (sources::plays (sources::play (window, editor.host, blocksPerSecond / 2), sources::tone(), 11025,
                                 1.5f / 32768.0f));
    const auto boxBefore = settled();

    // "broken.wav", the first file: the box goes back to "tone.wav", which plays on.
    ASSERT_NO_FATAL_FAILURE (choose (14 + 1, 1));
    const auto played = sources::play (window, editor.host, blocksPerSecond / 2);
    const auto tone = sources::tone();
    EXPECT_TRUE (sources::plays (played, { tone.begin() + 100, tone.end() }, 1000, 1.5f / 32768.0f))
        << "the tone goes on";
    const auto boxAfter = settled();
    TestSupport::keepScreenshot (toImage (boxBefore), "editor", "vst2-sources-tone");
    TestSupport::keepScreenshot (toImage (boxAfter), "editor", "vst2-sources-broken");
    for (int x = 75; x < 235; x += 4)
        for (int y = 278; y < 293; ++y)
            ASSERT_EQ (boxAfter.at (x, y), boxBefore.at (x, y)) << "the box shows another text at " << x << ", " << y;
}

TEST (PluginWindowThroughVst2, TheBoxsSineAndTheSoundsFolderPlayThroughABuiltEffectAndABrokenFileChangesNothing)
{
    runOnOwnDisplay ("PluginWindowThroughVst2SourcesHelper");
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
