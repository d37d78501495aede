// What the rebuild verb costs, cold (a fresh cache: the SDK frozen, includes compiled,
// headers precompiled) and warm (the entry file edited, every cache entry there), beside a
// bare clang++-14 compile and link of the same sound in the same run. The counters come
// from build-times.log: "sound_ms" the sound's compile and link, "rest_ms" everything else
// of the build. Goal, warm: rest_ms under 200 ms, also on two cores (taskset -c 0,1).
#include "LiveWorkspace.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>

namespace
{
using namespace LiveWorkspace;

struct Suite
{
    TestSupport::TemporaryFolder folder { "tarpo-rebuild-bench" };
    fs::path original, workspace;
    int copies = 0;

    Suite()
    {
        original = buildOriginal (folder.path());
        workspace = folder.path() / "workspace";
        layOut (original, workspace);
    }

    fs::path freshWorkspace()
    {
        const auto copy = folder.path() / ("ws" + std::to_string (copies++));
        copyWorkspace (workspace, copy);
        return copy;
    }
};

Suite& suite()
{
    static Suite shared;
    return shared;
}

// The milliseconds of each timer of the last build in the log, by name.
std::map<juce::String, double> lastTimes (const fs::path& workspace)
{
    juce::StringArray lines;
    lines.addLines (ToolTests::asFile (workspace / "build-times.log").loadFileAsString());
    std::map<juce::String, double> times;

    for (const auto& line : lines)
        if (line.endsWith (" ms"))
            times[line.upToLastOccurrenceOf (": ", false, false)] =
                line.fromLastOccurrenceOf (": ", false, false).getDoubleValue();
    return times;
}

// The sums over a run's iterations, reported as averages.
struct StepTimes
{
    double sound = 0, rest = 0;

    void report (benchmark::State& state) const
    {
        state.counters["sound_ms"] = benchmark::Counter (sound, benchmark::Counter::kAvgIterations);
        state.counters["rest_ms"] = benchmark::Counter (rest, benchmark::Counter::kAvgIterations);
    }
};

void rebuildOnce (StepTimes& sums, const fs::path& workspace)
{
    ToolTests::asFile (workspace / "build-times.log").deleteFile();
    const auto run = ToolTests::runTarpo ({ "rebuild", workspace.string() });
    if (run.exitCode != 0)
        throw std::runtime_error ("rebuild failed: " + run.standardError);

    auto times = lastTimes (workspace);
    const auto sound = times["Compile sound"] + times["Link"];
    sums.sound += sound;
    sums.rest += times["Editable total"] - sound;
}

void RebuildCold (benchmark::State& state)
{
    StepTimes sums;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto workspace = suite().freshWorkspace();
        TestSupport::TemporaryFolder cache ("tarpo-bench-cache");
        ::setenv ("VEMRA_TARPO_CACHE", cache.path().c_str(), 1);
        state.ResumeTiming();

        rebuildOnce (sums, workspace);
    }
    sums.report (state);
    ::unsetenv ("VEMRA_TARPO_CACHE");
}

void RebuildWarm (benchmark::State& state)
{
    const auto workspace = suite().freshWorkspace();
    TestSupport::TemporaryFolder cache ("tarpo-bench-cache");
    ::setenv ("VEMRA_TARPO_CACHE", cache.path().c_str(), 1);
    StepTimes filling, sums;
    rebuildOnce (filling, workspace);

    int edit = 0;
    for (auto _ : state)
    {
        ToolTests::asFile (workspace / "project" / "Shaper.v").appendText ("// edit " + juce::String (edit++) + "\n");
        rebuildOnce (sums, workspace);
    }
    sums.report (state);
    ::unsetenv ("VEMRA_TARPO_CACHE");
}

// The same sound's adapter unit compiled and linked by clang++-14 alone, with the include
// unit compiled once beforehand: the floor under any build of it.
void BareCompileAndLink (benchmark::State& state)
{
    const auto workspace = suite().freshWorkspace();
    const auto include = TestSupport::sdkIncludeFolder();
    std::vector<std::string> flags = TestSupport::miniPluginFlags();
    flags.insert (flags.end(),
                  { "-O2", "-fexceptions", "-I", include.string(), "-I", (workspace / "project").string(),
                    "-DPLUGIN_NAME=Shaper" });

    auto includes = std::vector<std::string> { TestSupport::clangxx() };
    includes.insert (includes.end(), flags.begin(), flags.end());
    includes.insert (includes.end(),
                     { "-c", (include / "include.cpp").string(), "-o", (workspace / "include.o").string() });
    if (TestSupport::runTool (includes).exitCode != 0)
        throw std::runtime_error ("the include unit does not compile");

    for (auto _ : state)
    {
        auto compile = std::vector<std::string> { TestSupport::clangxx() };
        compile.insert (compile.end(), flags.begin(), flags.end());
        compile.insert (compile.end(),
                        { "-c", (include / "VSound.cpp").string(), "-o", (workspace / "VSound.o").string() });
        const auto link = std::vector<std::string> { TestSupport::clangxx(),
                                                     "-shared",
                                                     (workspace / "include.o").string(),
                                                     (workspace / "VSound.o").string(),
                                                     "-o",
                                                     (workspace / "Shaper.so").string() };
        if (TestSupport::runTool (compile).exitCode != 0 || TestSupport::runTool (link).exitCode != 0)
            throw std::runtime_error ("the bare build failed");
    }
}

BENCHMARK (RebuildCold)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (RebuildWarm)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (BareCompileAndLink)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
} // namespace
