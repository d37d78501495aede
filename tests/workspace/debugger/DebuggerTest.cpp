// The step debugger end to end: the driver's line debugger on liblldb and lldb-server runs
// the harness over a real debug build while the real processor plays it from a paced audio
// thread, and the debugger is ticked as the window's timer would.
#include "DebuggerFixture.h"
#include "support/Sanitizers.h"
#include "toolchain/TextResources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
using WorkspaceTest::PacedAudio;

// Line 11 calls the processing once a block, with the gain read on line 10.
const char* const gainEffect =
    "#include <plugin.h>\n"                                                                            // 1
    "\n"                                                                                               // 2
    "static void applyGain (const float** in, float** out, int n, float gain)\n"                       // 3
    "{\n"                                                                                              // 4
    "    for (int c = 0; c < 2; ++c)\n"                                                                // 5
    "        for (int i = 0; i < n; ++i)\n"                                                            // 6
    "            out[c][i] = in[c][i] * gain;\n"                                                       // 7
    "}\n"                                                                                              // 8
    "struct MyEffect : MiniPlugin::Effect {\n"                                                         // 9
    "    void process (const float** in, float** out, int n) override { float gain = parameters[0];\n" // 10
    "        applyGain (in, out, n, gain); }\n"                                                        // 11
    "    MyEffect() { parameters += MiniPlugin::Dial (\"Gain\", 0.0f, 4.0f, 0.5f); }\n"
    "    void setSampleRate (float r) override { rate = r; }\n"
    "    float getSampleRate() const override { return rate; }\n"
    "    float rate = 44100.0f;\n"
    "};\n"
    "EFFECT (MyEffect)\n";

constexpr int stopLine = 11;

bool isGainOfAHalf (const std::vector<float>& block)
{
    if (block.size() != (size_t) PacedAudio::blockSize)
        return false;
    for (int i = 0; i < PacedAudio::blockSize; ++i)
        if (std::abs (block[(size_t) i] - PacedAudio::inputAt (i) * 0.5f) > 1.0e-7f)
            return false;
    return true;
}

/** Waits up to five seconds for `condition`. */
template <typename Condition>
bool eventually (Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

bool passesThrough (const std::vector<float>& block)
{
    if (block.size() != (size_t) PacedAudio::blockSize)
        return false;
    for (int i = 0; i < PacedAudio::blockSize; ++i)
        if (block[(size_t) i] != PacedAudio::inputAt (i))
            return false;
    return true;
}
} // namespace

namespace WorkspaceTest
{
TEST_F (DebuggerFixture, ABreakpointStopsTheHarnessWhereItIsAndResumeGoesOnWithTheSameSound)
{
    buildForDebugging (gainEffect);
    if (HasFatalFailure())
        return;
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.cpp");

    Code::Debugger debugger (*project, Code::Builder::debugBuild, &host);
    auto* block = debugger.getSharedBlock();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (flagsOf (debugger), (std::uint32_t) Debug::notYetDebuggingFlag);
    PacedAudio audio (processor, block);

    // A gutter click while the debugger starts goes out once the harness is there.
    ASSERT_TRUE (tickUntil (debugger, [&] { return debugger.getDebuggerProcessId() != 0; })) << output;
    debugger.setBreakpointEnabled (source, stopLine, true);
    EXPECT_TRUE (debugger.getBreakpoints().empty());

    ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & Debug::pausedFlag) != 0; })) << output;
    const auto ready = output.indexOf ("Debugging: ");
    ASSERT_GE (ready, 0) << output;
    EXPECT_GT (output.indexOf (ready, "Breakpoint 1: where = MyEffect.so"), ready) << output;
    ASSERT_EQ (debugger.getBreakpoints().size(), 1u);

    EXPECT_EQ (flagsOf (debugger) & 0xffu, (std::uint32_t) (Debug::stoppedFlag | Debug::pausedFlag));
    EXPECT_EQ (debugger.getStopFile(), "MyEffect.cpp");
    EXPECT_EQ (debugger.getStopLine(), stopLine);
    EXPECT_EQ (debugger.getStatusText(), "Debugging paused.");

    // Typed into the console: lldb answers with the stopped frame's variables.
    debugger.sendCommand ("frame variable\n");
    EXPECT_TRUE (tickUntil (debugger, [&] { return output.contains ("gain = 0.5"); })) << output;

    // While stopped, blocks pass through.
    audio.takeLastOutput();
    std::vector<float> whileStopped;
    ASSERT_TRUE (tickUntil (debugger, [&] {
        whileStopped = audio.takeLastOutput();
        return ! whileStopped.empty();
    }));
    EXPECT_TRUE (passesThrough (whileStopped));
    const auto servers = processesWithParent (debugger.getDebuggerProcessId());
    EXPECT_FALSE (servers.empty()) << "lldb-server runs below the line debugger";

    // Disabled, resumed: the harness plays the sound as the plug-in itself would.
    debugger.setBreakpointEnabled (source, stopLine, false);
    EXPECT_TRUE (tickUntil (debugger, [&] { return output.contains ("1 breakpoints disabled."); })) << output;
    debugger.resume();
    ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & 0xffu) == 0; })) << output;
    EXPECT_EQ (debugger.getStopFile(), "");
    EXPECT_EQ (debugger.getStatusText(), "Debugging...");
    audio.takeLastOutput();
    std::vector<float> played;
    ASSERT_TRUE (tickUntil (debugger, [&] {
        played = audio.takeLastOutput();
        return ! played.empty();
    }));
    ASSERT_TRUE (tickUntil (debugger, [&] {
        played = audio.takeLastOutput();
        return isGainOfAHalf (played);
    })) << "the harness's output is the effect's";

    // Enabled again: lldb is told the breakpoint's number, not a second breakpoint.
    debugger.setBreakpointEnabled (source, stopLine, true);
    EXPECT_TRUE (tickUntil (debugger, [&] { return output.contains ("1 breakpoints enabled."); })) << output;
    EXPECT_EQ (debugger.getBreakpoints().size(), 1u);
    ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & Debug::pausedFlag) != 0; })) << output;
    debugger.setBreakpointEnabled (source, stopLine, false);
    debugger.resume();
    ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & 0xffu) == 0; })) << output;

    // Stop: no harness and no lldb-server stay, and the processor plays its own sound.
    const auto blockName = debugger.getBlockName();
    stopRun (debugger);
    audio.stop();
    EXPECT_EQ (debugger.getStatusText(), "Stopping...") << output;
    EXPECT_TRUE (eventually ([&] { return processesHolding (blockName).empty(); }));
    for (const auto& server : servers)
        EXPECT_TRUE (eventually ([&] { return ! isRunning (server); })) << server;
    EXPECT_FALSE (juce::File ("/dev/shm" + blockName).exists());

    EXPECT_EQ (processor.getPlugin()->isLoaded(), true);
    const auto own = play (64);
    EXPECT_FLOAT_EQ (own[5], rampAt (5) * 0.5f);

    // Times mean something only in the release build with the machine's cores to itself
    // (CTest runs this suite alone there and says so). What is held here is what the code
    // decides: no block waits longer than it lasts (the worst is charged its wait and its own
    // work, not how late the kernel woke it), and a block passed by while the harness is
    // stopped does not wait at all. The figures are printed; engine_benchmarks and
    // workspace_benchmarks measure the exchange itself.
    const double blockMilliseconds = 1000.0 * PacedAudio::blockSize / PacedAudio::rate;
    std::printf ("worst block %.3f ms (a block lasts %.3f ms), worst block while stopped %.3f ms\n",
                 audio.longestMilliseconds(), blockMilliseconds, audio.longestStoppedMilliseconds());
    if (! TestSupport::builtWithAddressSanitizer && ! TestSupport::builtWithThreadSanitizer
        && std::getenv ("VEMRA_TEST_ALONE") != nullptr)
    {
        EXPECT_TRUE (audio.isRealTime()) << "the audio thread could not run at a real-time priority";
        EXPECT_LT (audio.longestMilliseconds(), blockMilliseconds + 1.0);
        EXPECT_LT (audio.longestStoppedMilliseconds(), 0.1);
    }
}
} // namespace WorkspaceTest

namespace WorkspaceTest
{
TEST_F (DebuggerFixture, TheTemplateEffectStopsOnTheLineOfItsDspSourceThatTheAdapterIncludes)
{
    buildForDebugging();
    if (HasFatalFailure())
        return;
    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.v");
    ASSERT_TRUE (source.loadFileAsString().contains ("in * controls[0] >> out"));
    const int processLine = 13;

    stopOnLineThenPlay (host, processor, source, processLine, isGainOfAHalf);
}

namespace
{
/** True when the block is the template Sound's tone: a sine of a tenth at its frequency dial
    (220 Hz at 48 kHz), told apart from a block passed through (the ramp, or silence). */
bool isToneOfATenth (const std::vector<float>& block)
{
    if (block.size() != (size_t) PacedAudio::blockSize)
        return false;
    const double twoCos = 2.0 * std::cos (2.0 * 3.141592653589793 * 220.0 / PacedAudio::rate);
    float peak = 0.0f;
    for (size_t i = 0; i < block.size(); ++i)
    {
        peak = std::max (peak, std::abs (block[i]));
        if (i >= 2 && std::abs (block[i] - (twoCos * block[i - 1] - block[i - 2])) > 1.0e-4)
            return false;
    }
    return peak > 0.095f && peak < 0.1001f;
}
} // namespace

TEST_F (DebuggerFixture, TheTemplateSoundStopsOnItsProcessLineAndPlaysItsToneThroughTheHarness)
{
    // A Sound is hosted through its own ABI by a processor in Sound mode.
    Engine::PluginAudioProcessor soundProcessor { Engine::PluginAudioProcessor::modeSound };
    soundProcessor.setRateAndBufferSizeDetails (PacedAudio::rate, PacedAudio::blockSize);
    soundProcessor.prepareToPlay (PacedAudio::rate, PacedAudio::blockSize);
    FakeHost soundHost { &soundProcessor };
    soundProcessor.transportPlaying = true; // the window's Start, without which a Sound is silent

    project = std::make_unique<Code::ProjectRecord> (Code::ProjectRecord::sound, "MySound",
                                                     [] (const juce::String& name) {
        return Toolchain::findTextResourceText (name);
    });
    const auto created = project->createProjectFiles ("MySound", true);
    ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
    {
        Code::Builder builder (*project, Code::Builder::debugBuild | Code::Builder::dspLanguage, &soundHost);
        runBuild (builder);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
    }
    ASSERT_TRUE (soundHost.isPluginLoaded());

    const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("MySound.v");
    ASSERT_TRUE (source.loadFileAsString().contains ("sine (controls[0]) * controls[1] >> out"));
    const int processLine = 12;

    stopOnLineThenPlay (soundHost, soundProcessor, source, processLine, isToneOfATenth);
    if (HasFatalFailure())
        return;

    // The processor plays its own instance again.
    juce::AudioBuffer<float> buffer (2, PacedAudio::blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    soundProcessor.processBlock (buffer, midi);
    EXPECT_TRUE (isToneOfATenth ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + PacedAudio::blockSize }));
}

namespace
{
/** An effect whose every block runs `fault` first. */
juce::String faultingEffect (const juce::String& fault)
{
    return "#include <plugin.h>\n#include <cassert>\n\n"
           "struct MyEffect : MiniPlugin::Effect {\n"
           "    void process (const float** in, float** out, int n) override {\n"
           "        "
        + fault
        + "\n"
          "        for (int c = 0; c < 2; ++c) for (int i = 0; i < n; ++i) out[c][i] = in[c][i] * 3.0f; }\n"
          "    void setSampleRate (float r) override { rate = r; }\n"
          "    float getSampleRate() const override { return rate; }\n"
          "    float rate = 44100.0f;\n"
          "};\nEFFECT (MyEffect)\n";
}
} // namespace

TEST_F (DebuggerFixture, AFaultInTheDebuggedSoundStopsItAsAnExceptionAndTheAudioPassesThrough)
{
    struct Case
    {
        const char* what;
        const char* fault;
    };

    const Case cases[] = {
        { "a null write", "volatile float* nowhere = nullptr; *nowhere = in[0][0];" },
        { "a division by zero", "volatile int zero = 0; volatile int q = n / zero; (void) q;" },
        { "a failed assert", "assert (n < 0 && \"blocks have frames\");" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        output = {};
        ended = false;
        buildForDebugging (faultingEffect (c.fault));
        if (HasFatalFailure())
            return;

        Code::Debugger debugger (*project, Code::Builder::debugBuild, &host);
        PacedAudio audio (processor, debugger.getSharedBlock());

        ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & Debug::exceptionFlag) != 0; })) << output;
        // A loaded machine may let the line debugger take over a second to report the fault,
        // and the audio thread then rightly marks the harness timed out as well.
        EXPECT_EQ (flagsOf (debugger) & ~(std::uint32_t) Debug::timedOutFlag & 0xffu,
                   (std::uint32_t) (Debug::stoppedFlag | Debug::exceptionFlag));
        EXPECT_EQ (debugger.getStatusText(), "Debugging exception.");
        EXPECT_EQ (debugger.getStopFile(), "MyEffect.cpp") << output;
        EXPECT_EQ (debugger.getStopLine(), 6) << output;

        audio.takeLastOutput();
        std::vector<float> block;
        ASSERT_TRUE (tickUntil (debugger, [&] {
            block = audio.takeLastOutput();
            return ! block.empty();
        }));
        EXPECT_TRUE (passesThrough (block));

        stopRun (debugger);
        audio.stop();
    }
}
} // namespace WorkspaceTest

namespace WorkspaceTest
{
namespace
{
/** What the plug-in does to debug, in a forked copy of this test: creates the block, starts
    the driver's debugger over the harness and launches it; says 'y' on `ready` once the
    harness is there, then waits to be killed. */
[[noreturn]] void serveAsHost (const juce::File& driver, const juce::File& library, const std::string& blockName,
                               int ready)
{
    Debug::SharedMemory<Debug::State> block (blockName);
    if (! block.create())
        ::_exit (2);

    Platform::ChildProcess debugger;
    const std::vector<std::string> arguments { driver.getFullPathName().toStdString(),
                                               "-lldb",
                                               driver.getFullPathName().toStdString(),
                                               "--",
                                               "-host",
                                               library.getFullPathName().toStdString(),
                                               blockName,
                                               "48000" };
    if (! debugger.startArguments (arguments, 7))
        ::_exit (3);
    debugger.writeToStdin ("process launch\r\n", 16);

    std::string seen;
    char buffer[512];
    for (int waited = 0; seen.find ("Debugging: ") == std::string::npos; ++waited)
    {
        const int count = debugger.readProcessOutput (buffer, (int) sizeof (buffer), true);
        if (count > 0)
            seen.append (buffer, (size_t) count);
        else if (waited > 3000 || ! debugger.isRunning())
            ::_exit (4);
        else
            ::usleep (10'000);
    }

    [[maybe_unused]] const auto said = ::write (ready, "y", 1);
    for (;;)
        ::pause();
}
} // namespace

TEST_F (DebuggerFixture, AHostKilledWhileDebuggingLeavesNoProcessAndNoSharedMemory)
{
    buildForDebugging (gainEffect);
    if (HasFatalFailure())
        return;

    const auto driver = Toolchain::getToolchainFolder().getChildFile ("vemra");
    const auto library = Toolchain::getProjectsFolder().getChildFile ("build/MyEffect.so");
    const auto blockName = Platform::SharedMemory::uniqueName (Debug::blockNamePrefix);

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    std::fflush (nullptr);
    const pid_t host = ::fork();
    if (host == 0)
    {
        ::close (ready[0]);
        serveAsHost (driver, library, blockName, ready[1]);
    }
    ::close (ready[1]);

    pollfd descriptor { ready[0], POLLIN, 0 };
    char answer = 0;
    const bool harnessRan = ::poll (&descriptor, 1, 60'000) == 1 && ::read (ready[0], &answer, 1) == 1;
    ::close (ready[0]);
    EXPECT_TRUE (harnessRan && answer == 'y');
    EXPECT_FALSE (processesHolding (blockName).empty()) << "the harness runs";

    ::kill (host, SIGKILL);
    int status = 0;
    ::waitpid (host, &status, 0);

    // A sanitized line debugger ends slower: the leak check at its exit walks liblldb's heap.
#if VEMRA_TEST_ADDRESS_SANITIZER || VEMRA_TEST_THREAD_SANITIZER
    const auto allowed = std::chrono::seconds (60);
#else
    const auto allowed = std::chrono::seconds (5);
#endif
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    while (! processesHolding (blockName).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (processesHolding (blockName), std::vector<std::string>());
    EXPECT_FALSE (juce::File ("/dev/shm" + blockName).exists());
}
} // namespace WorkspaceTest
