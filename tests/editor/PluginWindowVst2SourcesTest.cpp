// The source box through the host's window: Effect Belmor.so in the project's VST2 test
// host, driven by the display's own pointer on a display of its own.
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
} // namespace
