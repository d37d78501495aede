// Edit to sound as a user has it, through the host's window: Effect Belmor.so in the
// project's VST2 test host with a fresh home, a host's audio thread playing blocks in real
// time, the template effect made as a new DSP-language project, a one-line edit typed into
// its code and Build clicked. The test waits for the first block of the edited sound and
// prints how long after the click it came (the first build after install, then warm builds
// once the adapter's precompiled header is ready); the times are not asserted, the sounds
// and the blocks between are.
#include "../engine/EmptyUserFolders.h"
#include "support/OwnDisplay.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "Vst2OpenEditor.h"
#include "Vst2WindowChecks.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace EditorTests;
using Clock = std::chrono::steady_clock;

constexpr int blockFrames = 256;
constexpr float sampleRate = 48000.0f;
constexpr float input = 0.5f;
constexpr int watchedFrame = 100;

std::int64_t nowNs() { return Clock::now().time_since_epoch() / std::chrono::nanoseconds (1); }

// A sound card's thread: processReplacing on one block of a constant input every 256 frames
// at 48 kHz, on buffers made before it starts. Once armed with the sound a build should
// bring, it notes the time of the first block that plays it, and counts the blocks before
// it that play neither that sound nor the one that played when it was armed.
class PacedVst2AudioThread
{
public:
    explicit PacedVst2AudioThread (TestSupport::Vst2TestHost& hostToPlay)
        : host (hostToPlay),
          buffers ((size_t) (host.numInputs() + host.numOutputs()), std::vector<float> (blockFrames, input))
    {
        for (int i = 0; i < host.numInputs(); ++i)
            inputs.push_back (buffers[(size_t) i].data());
        for (int i = 0; i < host.numOutputs(); ++i)
            outputs.push_back (buffers[(size_t) (host.numInputs() + i)].data());
        thread = std::thread ([this] { run(); });
    }

    ~PacedVst2AudioThread()
    {
        running.store (false);
        thread.join();
    }

    /** The watched sample of the last block played (NaN before the first). */
    float lastOutput() const noexcept { return last.load(); }

    /** From the next block on, waits for `next`, the blocks playing `previous` meanwhile. */
    void arm (float previous, float next) noexcept
    {
        armed.store (false);
        previousSound.store (previous);
        nextSound.store (next);
        heardAtNs.store (0);
        strays.store (0);
        armed.store (true);
    }

    /** When the first block of the armed sound was played (steady clock), or 0. */
    std::int64_t heardAt() const noexcept { return heardAtNs.load(); }
    /** Blocks since arming that played neither sound. */
    int strayBlocks() const noexcept { return strays.load(); }

private:
    void run()
    {
        const auto period = std::chrono::nanoseconds ((std::int64_t) (1e9 * blockFrames / sampleRate));
        auto due = Clock::now();
        while (running.load())
        {
            std::this_thread::sleep_until (due);
            // A block that comes late is played at once, and the next one a period later.
            due = std::max (due + period, Clock::now());

            host.processReplacing (inputs.data(), outputs.data(), blockFrames);
            const float played = outputs[0][watchedFrame];
            last.store (played);
            if (! armed.load() || heardAtNs.load() != 0)
                continue;
            if (played == nextSound.load())
                heardAtNs.store (nowNs());
            else if (played != previousSound.load())
                strays.fetch_add (1);
        }
    }

    TestSupport::Vst2TestHost& host;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> inputs, outputs;
    std::atomic<bool> running { true }, armed { false };
    std::atomic<float> last { std::numeric_limits<float>::quiet_NaN() }, previousSound { 0.0f }, nextSound { 0.0f };
    std::atomic<std::int64_t> heardAtNs { 0 };
    std::atomic<int> strays { 0 };
    std::thread thread;
};

/** The 0-based line of the DSP-language effect template that scales the input by its dial. */
int dspTemplateOutputLine()
{
    std::ifstream source (TestSupport::sourceFolder() / "sdk" / "src" / "MyEffect.v");
    std::string line;
    for (int index = 0; std::getline (source, line); ++index)
        if (line.find ("in * controls[0] >> out;") != std::string::npos)
            return index;
    return -1;
}

bool hasPrecompiledHeader()
{
    const auto cache = fs::path (
        Toolchain::getToolchainFolder().getChildFile ("cache").getFullPathName().toStdString());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator (cache, error))
        if (entry.path().filename().string().rfind ("pch-", 0) == 0 && fs::exists (entry.path() / "vemra.pch"))
            return true;
    return false;
}

TEST (EditToSoundThroughVst2Helper, BuildPlaysTheEditedTemplateEffect)
{
    if (std::getenv (ownDisplayVariable) == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    const int outputLine = dspTemplateOutputLine();
    ASSERT_GE (outputLine, 0);
    OpenEditor editor (sampleRate);
    auto& window = *editor.window;
    constexpr int uiTicks = 1000;     // 20 s for a step of the user interface
    constexpr int buildTicks = 12000; // four minutes for a build on a loaded machine
    PacedVst2AudioThread audio (editor.host);

    // The window widened by its corner, "Edit C++" opening the code.
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 400 && window.height() == 265; }, uiTicks));
    window.drag (392, 257, 632, 302);
    ASSERT_TRUE (editor.idleUntil ([&] { return window.width() == 640 && window.height() == 310; }, uiTicks));
    window.click (440, 285);
    ASSERT_TRUE (editor.idleUntil (
        [&] {
        const auto pixels = window.capture();
        return pixels.height == 640 && pixels.at (320, 500) != 0xff000000u;
        },
        uiTicks));

    // The first build counts from an installed toolchain, not from the installer's work.
    const auto stamp = Toolchain::getToolchainFolder().getChildFile (Toolchain::Installer::stampFileName);
    ASSERT_TRUE (editor.idleUntil ([&] { return stamp.existsAsFile(); }, buildTicks))
        << "the toolchain never installed";

    // "+" -> "New project...", the name, and Return: the dialog's first button, a
    // DSP-language project made from the template effect.
    window.click (569, 74);
    ASSERT_TRUE (awaitMenu (editor, uiTicks).has_value()) << "no menu";
    window.pressKey (window.editorWindow(), XK_Down);
    window.pressKey (window.editorWindow(), XK_Return);
    const auto dialog = awaitDialog (editor, uiTicks);
    ASSERT_TRUE (dialog.has_value()) << "no name dialog";
    window.typeText (dialog->id, "edit");
    window.pressKey (dialog->id, XK_Return);
    const auto source = home.home() / "Documents" / "Vemra Projects" / "src" / "edit.v";
    ASSERT_TRUE (awaitProjectMade (editor, source, uiTicks)) << "no DSP-language project";
    ASSERT_TRUE (editor.idleUntil ([&] { return pixelNear (window.capture(), 300, 500, juce::Colour (0xff1e1e1e), 2); },
                                   uiTicks));

    // Build's face looks like Save's (two buttons to its left) when no build is under way.
    auto buildEnded = [&] {
        const auto shown = window.capture();
        return pixelNear (shown, 592, 326, juce::Colour (shown.at (500, 326)), 2);
    };
    const auto plugin = window.editorWindow();

    // Each edit scales the output once more by the dial (0.5): " * controls[0]" typed just
    // before " >> out". The host idles the window every 5 ms while it waits.
    std::vector<double> milliseconds;
    float sound = input * 0.5f;
    for (int build = 0; build < 4; ++build)
    {
        SCOPED_TRACE ("build " + std::to_string (build + 1));
        if (build == 1)
        {
            ASSERT_TRUE (editor.idleUntil (hasPrecompiledHeader, buildTicks)) << "no precompiled header was made";
        }

        window.click (320, 450);
        for (int i = 0; i < 4; ++i)
            window.pressKey (plugin, XK_Page_Up);
        window.pressKey (plugin, XK_Home);
        for (int i = 0; i < outputLine; ++i)
            window.pressKey (plugin, XK_Down);
        window.pressKey (plugin, XK_End);
        for (int i = 0; i < (int) std::string (" >> out; }").size(); ++i)
            window.pressKey (plugin, XK_Left);
        window.typeText (plugin, " * controls[0]");
        for (int i = 0; i < 10; ++i)
            window.idle();

        const float previous = audio.lastOutput();
        const float next = sound * 0.5f;
        audio.arm (previous, next);
        const auto clickedAt = nowNs();
        window.click (611, 320); // Build
        bool heard = false;
        for (int tick = 0; tick < buildTicks * 4 && ! heard; ++tick)
        {
            window.idle();
            heard = audio.heardAt() != 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_TRUE (heard) << "the edited sound was not heard; the output is " << audio.lastOutput();
        EXPECT_EQ (audio.strayBlocks(), 0)
            << "blocks that played neither the old sound (" << previous << ") nor the new one (" << next << ")";
        milliseconds.push_back ((double) (audio.heardAt() - clickedAt) / 1e6);
        sound = next;

        ASSERT_TRUE (editor.idleUntil (buildEnded, buildTicks)) << "the build did not end";
        EXPECT_EQ (audio.lastOutput(), sound) << "the new sound plays on after the build";
    }

    std::vector<double> warm (milliseconds.begin() + 1, milliseconds.end());
    std::sort (warm.begin(), warm.end());
    std::ostringstream figures;
    figures.setf (std::ios::fixed);
    figures.precision (0);
    figures << "edit to sound through the window: first build " << milliseconds[0] << " ms; warm";
    for (auto it = milliseconds.begin() + 1; it != milliseconds.end(); ++it)
        figures << " " << *it;
    figures << " ms (median " << warm[warm.size() / 2] << " ms); from the click on Build to the first block of the "
            << "edited sound, blocks of " << blockFrames << " frames at 48 kHz\n";
    std::cout << figures.str();
}

TEST (EditToSoundAloneThroughVst2, BuildPlaysTheEditedTemplateEffectAndPrintsHowLongAfterTheClick)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("EditToSoundThroughVst2Helper.*",
                                                       { std::string (ownDisplayVariable) + "=1" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    std::istringstream lines (run.output);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("edit to sound", 0) == 0)
            std::cout << line << "\n";
}
} // namespace
