// What one probe of a built sound costs, the step every build's verification and every live
// connect take: start the probe program, load the library there, create the sound,
// describe it, destroy it, and check the answer into metadata. The sound is a typical
// example of the SDK (Additive/Square.v) built through the Sound adapter by clang++-14.
#include "tool/probe/MiniPluginProbe.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

namespace
{
void probeExampleSound (benchmark::State& state)
{
    TestSupport::TemporaryFolder folder { "probe-benchmark" };
    const auto output = folder.path() / "Square.so";
    const auto built = TestSupport::buildSound ({ { TestSupport::sdkIncludeFolder() / "VSound.cpp" },
                                                  { TestSupport::sourceFolder() / "sdk" / "src" / "Additive" },
                                                  { "-DPLUGIN_NAME=Square" },
                                                  output });
    if (built.exitCode != 0)
    {
        state.SkipWithError (("the example was not built: " + built.output).c_str());
        return;
    }

    const juce::File library (output.string());
    for (auto _ : state)
    {
        try
        {
            benchmark::DoNotOptimize (Tarpo::probeMiniPlugin (library));
        }
        catch (const std::exception& error)
        {
            state.SkipWithError (error.what());
            break;
        }
    }
}
} // namespace

BENCHMARK (probeExampleSound)->Unit (benchmark::kMillisecond)->UseRealTime();
