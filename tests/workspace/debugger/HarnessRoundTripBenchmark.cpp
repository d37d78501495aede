// The time the audio thread spends on one block sent through the real debug harness while
// it runs under the line debugger (liblldb, lldb-server), at 512 frames and 48 kHz: the
// median and the 99th percentile over many blocks, and the blocks whose answer came too
// late ("missed"). The harness hosts a real effect built with debug information.
#include "engine/debug/DebugInstance.h"
#include "platform/ChildProcess.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
using namespace Debug;

class BenchmarkHost : public Instance, public Instance::Host
{
public:
    float getDebugControl (int index) override { return controls[(std::size_t) index]; }
    void setDebugControl (int index, float value) override { controls[(std::size_t) index] = value; }

    std::array<float, numControls> controls {};
};

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[(std::size_t) (fraction * (double) (values.size() - 1))];
}

const char* const doublingEffect = "#include <plugin.h>\n"
                                   "struct Doubling : MiniPlugin::Effect {\n"
                                   "    void process (const float** in, float** out, int n) override {\n"
                                   "        for (int c = 0; c < 2; ++c) for (int i = 0; i < n; ++i) out[c][i] = 2.0f * in[c][i]; }\n"
                                   "    void setSampleRate (float r) override { rate = r; }\n"
                                   "    float getSampleRate() const override { return rate; }\n"
                                   "    float rate = 44100.0f;\n"
                                   "};\nEFFECT (Doubling)\n";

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
    shared.get()->setFlags (notYetDebuggingFlag);

    Platform::ChildProcess debugger;
    const std::string driver = VEMRA_DRIVER_PROGRAM;
    if (! debugger.startArguments ({ driver, "-lldb", driver, "--", "-host", build.output.string(), shared.getName(),
                                     "48000" },
                                   7))
    {
        state.SkipWithError ("the debugger did not start");
        return;
    }
    debugger.writeToStdin ("process launch\r\n", 16);
    std::string seen;
    if (! waitForText (debugger, "Debugging: ", seen))
    {
        state.SkipWithError (("the harness did not start: " + seen).c_str());
        return;
    }
    shared.get()->clearFlags (notYetDebuggingFlag);

    BenchmarkHost host;
    host.attach (&shared);

    std::vector<float> left ((std::size_t) frames, 0.25f), right ((std::size_t) frames, -0.25f);
    std::array<const float*, 2> inputs { left.data(), right.data() };
    std::array<float*, 2> outputs { left.data(), right.data() };
    const Instance::AudioBlock block { inputs.data(), outputs.data(), frames, 48000.0, EventKind::process };

    std::vector<double> microseconds;
    microseconds.reserve (state.max_iterations);
    int missed = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        host.wait (0);
        host.runRoundTrip (block, host);
        host.release();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        state.SetIterationTime (took.count());
        microseconds.push_back (took.count() * 1.0e6);
        if (left[0] != 0.5f)
            ++missed;

        shared.get()->clearFlags (timedOutFlag);
        std::fill (left.begin(), left.end(), 0.25f);
        std::fill (right.begin(), right.end(), -0.25f);
    }

    host.attach (nullptr);
    debugger.writeToStdin ("process kill\r\nquit\r\n", 20);
    if (! debugger.waitForProcessToFinish (5000))
        debugger.kill();

    state.counters["median_us"] = percentile (microseconds, 0.5);
    state.counters["p99_us"] = percentile (microseconds, 0.99);
    state.counters["budget_us"] = frames * 1.0e6 / 48000.0;
    state.counters["missed"] = missed;
}
} // namespace

BENCHMARK (roundTripThroughTheHarnessUnderTheDebugger)
    ->Iterations (20000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
