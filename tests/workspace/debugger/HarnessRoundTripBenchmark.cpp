// The time the audio thread spends on one block sent through the real debug harness while
// it runs under the line debugger (liblldb, lldb-server), at 512 frames and 48 kHz: the
// median and the 99th percentile over many blocks, and the blocks whose answer came too
// late ("missed"). The harness hosts a real effect built with debug information.
#include "engine/debug/DebugInstance.h"
#include "platform/ChildProcess.h"
#include "support/DebugRoundTrips.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
using namespace Debug;

// The effect multiplies every sample of both channels by two and keeps the rate it is given. It is
// compiled below with -g -O0 so the debugger can map its lines.
const char* const doublingEffect =
    "#include <plugin.h>\n"
    "struct Doubling : MiniPlugin::Effect {\n"
    "    void process (const float** in, float** out, int n) override {\n"
    "        for (int c = 0; c < 2; ++c) for (int i = 0; i < n; ++i) out[c][i] = 2.0f * in[c][i]; }\n"
    "    void setSampleRate (float r) override { rate = r; }\n"
    "    float getSampleRate() const override { return rate; }\n"
    "    float rate = 44100.0f;\n"
    "};\nEFFECT (Doubling)\n";

// Appends the child's output to `seen` until `text` appears in it. Returns false after 30 seconds
// or once the process has exited. Because `seen` keeps everything read, the caller can report it
// on failure.
bool waitForText (Platform::ChildProcess& process, const std::string& text, std::string& seen)
{
    char buffer[1024];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (seen.find (text) == std::string::npos)
    {
        if (std::chrono::steady_clock::now() > deadline || ! process.isRunning())
            return false;
        const int count = process.readProcessOutput (buffer, (int) sizeof (buffer), true);
        if (count > 0)
            seen.append (buffer, (std::size_t) count);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

void roundTripThroughTheHarnessUnderTheDebugger (benchmark::State& state)
{
    constexpr int frames = 512;
    TestSupport::TemporaryFolder folder;
    const auto source = folder.path() / "Doubling.cpp";
    std::ofstream (source) << doublingEffect;

    TestSupport::SoundBuild build;
    build.sources = { source };
    build.extraFlags = { "-g", "-O0" };
    build.output = folder.path() / "Doubling.so";
    if (TestSupport::buildSound (build).exitCode != 0)
    {
        state.SkipWithError ("the effect did not build");
        return;
    }

    SharedMemory<State> shared;
    if (! shared.create())
    {
        state.SkipWithError ("cannot create the shared block");
        return;
    }
    // The flag is set before the harness is launched. It is cleared only after the harness has
    // printed "Debugging: ", so the flag covers the whole start-up.
    shared.get()->setFlags (notYetDebuggingFlag);

    Platform::ChildProcess debugger;
    const std::string driver = VEMRA_DRIVER_PROGRAM;
    // The driver starts in its -lldb mode, naming the driver again after "--" with -host, the
    // built effect, the shared block's name and the 48000 rate.
    if (! debugger.startArguments (
            { driver, "-lldb", driver, "--", "-host", build.output.string(), shared.getName(), "48000" }, 7))
    {
        state.SkipWithError ("the debugger did not start");
        return;
    }
    // 16 is the byte length of the command, including its "\r\n".
    debugger.writeToStdin ("process launch\r\n", 16);
    std::string seen;
    if (! waitForText (debugger, "Debugging: ", seen))
    {
        state.SkipWithError (("the harness did not start: " + seen).c_str());
        return;
    }
    shared.get()->clearFlags (notYetDebuggingFlag);

    // Each block handed to the harness through the shared block is 512 frames.
    TestSupport::measureRoundTrips (state, shared, frames);

    // 20 is the byte length of both commands together. The debugger gets 5000 ms to exit on its
    // own before it is killed.
    debugger.writeToStdin ("process kill\r\nquit\r\n", 20);
    if (! debugger.waitForProcessToFinish (5000))
        debugger.kill();
}
} // namespace

// With UseManualTime the reported times are the ones the measuring code sets for each iteration,
// not the loop's wall-clock time, over 20000 blocks.
BENCHMARK (roundTripThroughTheHarnessUnderTheDebugger)
    ->Iterations (20000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
