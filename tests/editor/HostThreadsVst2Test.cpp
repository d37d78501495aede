// The plug-in under a host's threads at once, through the real VST2 interface: Effect
// Belmor.so loaded by the test host with a fresh home whose build folder holds real
// mini-plugins (built by clang++-14), an audio thread calling processReplacing in 64-frame
// blocks at full speed, an automation thread calling setParameter after every block, and the
// host's GUI thread opening and closing the window on an X window of its own, restoring
// states that load another mini-plugin, switching modes and restoring saved states while the
// window is open, as a host's worker thread also does. A watchdog fails a run whose threads
// stop moving (a lock cycle) instead of letting it hang.
//
// Each body runs in a child copy of this program on a virtual display of its own (many
// windows open and close at full speed there), started with Xvfb -displayfd so that two
// never share one. The figures of a run are printed either way.
#include "../engine/EmptyUserFolders.h"
#include "AudioThreadLockWaits.h"
#include "HostAudioThread.h"
#include "HostAutomationThread.h"
#include "HostWatchdog.h"
#include "HostWorkerThread.h"
#include "support/OwnDisplay.h"
#include "support/Sanitizers.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr bool sanitized = TestSupport::builtWithAddressSanitizer || TestSupport::builtWithThreadSanitizer;

constexpr const char* childVariable = "VEMRA_HOST_THREADS_CHILD";
// Set by CTest for the suite it runs with nothing beside it (see tests/editor/CMakeLists.txt).
constexpr const char* aloneVariable = "VEMRA_TEST_ALONE";

constexpr int blockFrames = 64;
constexpr double sampleRate = 48000.0;
constexpr double blockMs = 1000.0 * blockFrames / sampleRate;
// A step no thread should take this long for, even under a sanitizer on a loaded machine.
constexpr double stallSeconds = sanitized ? 120.0 : 30.0;

fs::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

std::vector<char> stateChunk (const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return { (const char*) blob.getData(), (const char*) blob.getData() + blob.getSize() };
}

// A fresh home whose build folder holds three real mini-plugins: MyEffect (the default
// effect: "Gain" 0 to 2, "Cut off (Hz)", "%%%"), Other ("Gain" 0 to 2 as well, then
// "Trigger" and more: control 0 matches across the two, control 1 does not) and MySound
// (a Sound, for Sound mode).
struct HomeWithMiniPlugins
{
    HomeWithMiniPlugins()
    {
        const auto build = folders.home() / "Documents" / "Vemra Projects" / "build";
        fs::create_directories (build);
        const auto source = TestSupport::sourceFolder() / "tests";
        const std::vector<TestSupport::SoundBuild> builds = {
            { { source / "engine" / "fixtures" / "StateEffect.cpp" }, {}, {}, build / "MyEffect.so" },
            { { source / "editor" / "fixtures" / "WidgetEffect.cpp" }, {}, {}, build / "Other.so" },
            { { source / "engine" / "fixtures" / "HostedSound.cpp" }, {}, { "-O1" }, build / "MySound.so" },
        };
        std::vector<std::future<TestSupport::ToolResult>> results;
        for (const auto& one : builds)
            results.push_back (std::async (std::launch::async, [one] { return TestSupport::buildSound (one); }));
        for (auto& result : results)
        {
            const auto built = result.get();
            if (built.exitCode != 0)
                throw std::runtime_error ("a mini-plugin did not build:\n" + built.output);
        }
    }

    EmptyUserFolders folders;
};

// The plug-in as a host runs it: opened, at 48 kHz in blocks of at most 64 frames, resumed.
struct RunningPlugin
{
    RunningPlugin()
    {
        host.open();
        host.setSampleRate ((float) sampleRate);
        host.setBlockSize (blockFrames);
        host.resume();
    }

    TestSupport::Vst2TestHost host { effectBelmor() };
};

// The three threads of a host around a running plug-in, watched. The test's own thread is
// the host's GUI thread.
struct HostThreads
{
    explicit HostThreads (TestSupport::Vst2TestHost& host) : plugin (host) {}

    ~HostThreads() { stop(); }

    void stop()
    {
        automation.stop();
        audio.stop();
    }

    std::string lockWaitReport() const
    {
        if (! AudioThreadLockWaits::isCounting())
            return "The audio thread's lock waits are not counted in this build.";

        std::string text = "The audio thread waited on a lock " + std::to_string (AudioThreadLockWaits::count())
            + " time(s).";
        for (const auto& line : AudioThreadLockWaits::describeFirstWaits())
            text += "\n" + line;
        return text;
    }

    /** Idles the open window (effEditIdle, which runs its timer) until the condition holds,
        at most for the watchdog's limit. */
    void idleUntil (TestSupport::Vst2EditorWindow& window, const std::function<bool()>& condition)
    {
        while (! condition())
        {
            window.idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /** A few of the window's timer ticks (50 ms apart). */
    void idleTicks (TestSupport::Vst2EditorWindow& window, int ticks)
    {
        const auto end = HostWatchdog::nowNs() + (std::int64_t) ticks * 50'000'000;
        idleUntil (window, [end] { return HostWatchdog::nowNs() >= end; });
    }

    /** Opens the window and idles it until its first timer tick has laid it out (it asks the
        host for its collapsed size) and loaded the mini-plugin. */
    std::unique_ptr<TestSupport::Vst2EditorWindow> openWindow (std::int64_t round)
    {
        gui.enter ("opening the window (effEditGetRect, effEditOpen)", round);
        auto window = std::make_unique<TestSupport::Vst2EditorWindow> (plugin);
        gui.enter ("idling the new window until its first tick laid it out", round);
        idleUntil (*window, [&] { return window->width() == 400 && window->height() == 265; });
        gui.leave();
        return window;
    }

    void closeWindow (std::unique_ptr<TestSupport::Vst2EditorWindow> window, std::int64_t round)
    {
        gui.enter ("closing the window (effEditClose)", round);
        window.reset();
        gui.leave();
    }

    void restore (const std::vector<char>& chunk, const char* what, std::int64_t round)
    {
        gui.enter (what, round);
        plugin.setChunk (chunk);
        gui.leave();
    }

    /** Restores a state on the host's worker thread while this thread keeps the open
        window's timer running, until the restore has returned. */
    void restoreBeside (TestSupport::Vst2EditorWindow& window, const std::vector<char>& chunk, const char* what,
                        std::int64_t round)
    {
        worker.start (what, round, [this, &chunk] { plugin.setChunk (chunk); });
        gui.enter ("idling the open window while the host's worker restores a state", round);
        idleUntil (window, [this] { return worker.isIdle(); });
        gui.leave();
    }

    void printFigures (const std::string& title, const std::string& more = {}) const
    {
        const auto f = audio.figures();
        std::ostringstream text;
        text << std::fixed << std::setprecision (3) << "== " << title << "\n"
             << "audio thread: " << f.blocks << " blocks of " << blockFrames << " frames in " << f.seconds
             << " s; a block lasts " << blockMs << " ms; the worst took " << f.worstBlockMs << " ms; "
             << f.interruptedBlocks << " were interrupted by the scheduler, " << f.sleepingBlocks
             << " slept; of the time charged to the plug-in the most was " << f.worstChargedMs << " ms (in "
             << f.worstChargedWallMs << " ms, with " << f.worstChargedFaults
             << " page faults; the host's GUI thread meanwhile: " << f.worstChargedBeside << "); " << f.lateBlocks
             << " blocks late, " << f.brokenBlocks << " with output that is not finite\n"
             << "automation thread: " << automation.writes() << " writes\n"
             << lockWaitReport() << "\n";
        if (! more.empty())
            text << more << "\n";
        std::cout << text.str() << std::flush;
    }

    /** What every run must show: the audio thread never waited on a lock and always played
        finite numbers. */
    void expectBlocksNeverWaitedAndStayedFinite() const
    {
        EXPECT_EQ (audio.figures().brokenBlocks, 0u) << "blocks whose output held a sample that is not finite";
        if (AudioThreadLockWaits::isCounting())
        {
            EXPECT_EQ (AudioThreadLockWaits::count(), 0u) << lockWaitReport();
        }
    }

    static bool countWaitsFromNow()
    {
        AudioThreadLockWaits::reset();
        return true;
    }

    TestSupport::Vst2TestHost& plugin;
    const bool countingFromNow = countWaitsFromNow();
    HostWatchdog watchdog { stallSeconds, [this] { return lockWaitReport(); } };
    HostWatchdog::Station& gui = watchdog.join ("host GUI");
    HostAudioThread audio { plugin, watchdog, gui, blockFrames, blockMs };
    HostAutomationThread automation { plugin, audio, watchdog, { 0, 1 } };
    HostWorkerThread worker { watchdog };
};

bool isChild() { return std::getenv (childVariable) != nullptr; }

//==============================================================================
// The bodies, each run in a child on a display of its own.

TEST (HostThreadsThroughVst2Helper, WindowOpens)
{
    if (! isChild())
        GTEST_SKIP() << "runs as a child on a display of its own";
    constexpr int opens = 200;
    HomeWithMiniPlugins home;
    RunningPlugin running;

    // A block's time says something only where the machine gives the test its cores: without
    // a sanitizer and with no other test beside it. Even then a virtual machine's host can
    // take a core away for a moment, and that time is charged to whichever thread ran; so a
    // run with late blocks is repeated, up to three runs, and only lateness that recurs in
    // every one fails. A block that waits or works too long while the window opens does so
    // in every run.
    const bool timed = ! sanitized && std::getenv (aloneVariable) != nullptr;
    constexpr int runs = 3;
    for (int run = 1; run <= runs; ++run)
    {
        HostThreads threads (running.host);
        for (int round = 0; round < opens; ++round)
            threads.closeWindow (threads.openWindow (round), round);

        threads.stop();
        const auto figures = threads.audio.figures();
        threads.printFigures ("the window opened and closed " + std::to_string (opens) + " times (run "
                              + std::to_string (run) + ")");
        threads.expectBlocksNeverWaitedAndStayedFinite();

        if (! timed || figures.lateBlocks == 0)
            break;
        if (run == runs)
        {
            EXPECT_EQ (figures.lateBlocks, 0u)
                << "blocks that kept the plug-in longer than the " << blockMs << " ms a block lasts, in " << runs
                << " runs; the worst kept it " << figures.worstChargedMs << " ms";
        }
    }
}

// A rebuild unloads the mini-plugin and loads the same one again, as the window's build
// does; the window does the same when it opens (closing it unloads the sound and opening it
// loads the processor's mini-plugin again), so a rebuild here is the window opened after it
// was closed. What the plug-in keeps is decided by the rule that previous control values
// are applied again where a control still matches: MyEffect's controls all do. Each round
// the automation writes until a moment drawn around the rebuild's length, so its last write
// falls before, during or after the rebuild; once it has paused, the plug-in must hold that
// last value. (The window's first tick lays it out; a later one loads the sound.)
TEST (HostThreadsThroughVst2Helper, Rebuilds)
{
    if (! isChild())
        GTEST_SKIP() << "runs as a child on a display of its own";
    constexpr int rebuilds = 100;
    HomeWithMiniPlugins home;
    RunningPlugin running;
    running.host.setChunk (stateChunk ("<MYPLUGINSETTINGS plugin=\"MyEffect\"/>"));
    HostThreads threads (running.host);

    std::mt19937 random (20240611);
    std::uniform_real_distribution<double> share (-0.25, 1.25);
    double rebuildNs = 50e6; // until measured
    int rounds[3] = {}, lost[3] = {};
    const char* when[3] = { "before", "during", "after" };
    std::ostringstream firstLosses;

    for (int round = 0; round < rebuilds; ++round)
    {
        const auto start = HostWatchdog::nowNs();
        threads.automation.writeUntil (start + (std::int64_t) (share (random) * rebuildNs));
        auto window = threads.openWindow (round);
        threads.gui.enter ("idling the new window until it has loaded the mini-plugin again", round);
        threads.idleUntil (*window, [&] { return running.host.parameterName (0) == "Gain"; });
        threads.gui.leave();
        const auto end = HostWatchdog::nowNs();

        rebuildNs = 0.8 * rebuildNs + 0.2 * (double) (end - start);

        threads.gui.enter ("waiting for the automation thread to pause", round);
        threads.automation.waitUntilPaused();
        threads.gui.leave();

        const auto lastWrite = threads.automation.lastWriteNs();
        if (lastWrite != 0)
        {
            const int phase = lastWrite < start ? 0 : lastWrite <= end ? 1 : 2;
            ++rounds[phase];

            const float written = threads.automation.lastValue (0);
            const float held = running.host.getParameter (0);
            if (held != written && ++lost[phase] <= 5)
                firstLosses << "  rebuild " << round << " (last write " << when[phase] << " it): wrote " << written
                            << ", the plug-in holds " << held << "\n";
        }

        threads.closeWindow (std::move (window), round);
    }

    threads.stop();
    std::ostringstream figures;
    figures << "rebuilds whose last automation write came before / during / after them: " << rounds[0] << " / "
            << rounds[1] << " / " << rounds[2] << "; values lost: " << lost[0] << " / " << lost[1] << " / " << lost[2]
            << "; a rebuild (the window's opening with it) took " << rebuildNs / 1e6 << " ms (smoothed)\n"
            << firstLosses.str();
    threads.printFigures (std::to_string (rebuilds) + " rebuilds under automation", figures.str());
    threads.expectBlocksNeverWaitedAndStayedFinite();
    EXPECT_EQ (lost[0] + lost[1] + lost[2], 0) << figures.str();
}

// Rounds of what a host does besides: with the window open, a state saved, a state naming the
// other mini-plugin restored and the saved one restored again, by the GUI thread between the
// window's timer ticks and by the host's worker thread while the GUI thread keeps the timer
// running; with the window closed (JUCE's own message thread runs then), a switch to Sound
// mode and back and the saved state restored. After each step the host's parameter names
// show that the plug-in holds what the step asked for.
TEST (HostThreadsThroughVst2Helper, ModeSwitchesAndStateRestores)
{
    if (! isChild())
        GTEST_SKIP() << "runs as a child on a display of its own";
    constexpr int rounds = 50;
    HomeWithMiniPlugins home;
    RunningPlugin running;
    HostThreads threads (running.host);
    const auto other = stateChunk ("<MYPLUGINSETTINGS plugin=\"Other\"/>");
    const auto soundMode = stateChunk ("<VEMRABELMORMODE belmorMode=\"4\"/>");
    const auto effectMode = stateChunk ("<VEMRABELMORMODE belmorMode=\"0\"/>");
    int missed = 0, outOfRange = 0;
    std::ostringstream firstMisses;

    // Checks the name the plug-in gives a parameter after a step.
    auto expectName = [&] (const char* what, int round, int parameter, const std::string& expectedName) {
        const auto name = running.host.parameterName (parameter);
        if (name != expectedName && ++missed <= 5)
            firstMisses << "  round " << round << ", " << what << ": parameter " << parameter << " is \"" << name
                        << "\", not \"" << expectedName << "\"\n";
    };

    // Restores a chunk on the GUI thread and checks the name of a parameter.
    auto restore = [&] (const std::vector<char>& chunk, const char* what, int round, int parameter,
                        const std::string& expectedName) {
        threads.restore (chunk, what, round);
        expectName (what, round, parameter, expectedName);
    };
    // The same on the host's worker thread, the window's timer running meanwhile.
    auto restoreBeside = [&] (TestSupport::Vst2EditorWindow& window, const std::vector<char>& chunk, const char* what,
                              int round, int parameter, const std::string& expectedName) {
        threads.restoreBeside (window, chunk, what, round);
        expectName (what, round, parameter, expectedName);
    };

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<char> saved;
        {
            auto window = threads.openWindow (round);
            threads.gui.enter ("saving the state with the window open (effGetChunk)", round);
            saved = running.host.getChunk();
            threads.idleTicks (*window, 1);
            restore (other, "restoring a state naming Other with the window open", round, 1, "Trigger");
            threads.idleTicks (*window, 2);
            restore (saved, "restoring the saved state (MyEffect) with the window open", round, 1, "Cut off (Hz)");
            threads.idleTicks (*window, 2);
            restoreBeside (*window, other, "restoring a state naming Other on the host's worker thread", round, 1,
                           "Trigger");
            threads.idleTicks (*window, 1);
            restoreBeside (*window, saved, "restoring the saved state (MyEffect) on the host's worker thread", round, 1,
                           "Cut off (Hz)");
            threads.idleTicks (*window, 1);
            threads.closeWindow (std::move (window), round);
        }

        restore (soundMode, "switching to Sound mode (VEMRABELMORMODE)", round, 0, "Level");
        restore (effectMode, "switching back to effect mode (VEMRABELMORMODE)", round, 0, "Gain");
        restore (saved, "restoring the saved state (MyEffect) with the window closed", round, 1, "Cut off (Hz)");

        const float value = running.host.getParameter (0);
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            ++outOfRange;
    }

    threads.stop();
    const auto figures = "steps whose plug-in did not hold what they asked for: " + std::to_string (missed) + "\n"
        + firstMisses.str() + "parameter values out of range after a round: " + std::to_string (outOfRange);
    threads.printFigures (std::to_string (rounds) + " rounds of state restores and mode switches", figures);
    threads.expectBlocksNeverWaitedAndStayedFinite();
    EXPECT_EQ (missed, 0) << figures;
    EXPECT_EQ (outOfRange, 0) << figures;
}

//==============================================================================
// The tests: each starts its body in a child on a display of its own and shows its figures.

void runOnOwnDisplay (const std::string& body)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("HostThreadsThroughVst2Helper." + body,
                                                       { std::string (childVariable) + "=1" });
    std::cout << run.output << std::flush;
    const char* why = run.exitCode == 124 ? " (a thread was stuck: see the watchdog's report)"
        : run.exitCode == 134             ? " (an abort, such as a lock cycle the kernel found: see the report)"
        : run.exitCode == 66              ? " (a ThreadSanitizer report)"
                                          : "";
    EXPECT_EQ (run.exitCode, 0) << "the child ended with status " << run.exitCode << why;
    EXPECT_NE (run.output.find ("[  PASSED  ] 1 test"), std::string::npos);
}

TEST (HostThreadsAloneThroughVst2, TheWindowOpens200TimesWhileTheAudioThreadPlaysAndNoBlockWaitsOnALock)
{
    runOnOwnDisplay ("WindowOpens");
}

TEST (HostThreadsThroughVst2, AutomationAtEveryBlockLosesNoKeptValueAcross100Rebuilds) { runOnOwnDisplay ("Rebuilds"); }

TEST (HostThreadsThroughVst2, ModeSwitchesAndStateRestoresWithTheWindowOpenOrClosedLoadWhatTheyNameAndNeverStall)
{
    runOnOwnDisplay ("ModeSwitchesAndStateRestores");
}
} // namespace
