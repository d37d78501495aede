// What the library probe adds to loading a new or changed mini-plugin: the time of one
// probe run (start the probe program, open the library there, collect the answer) beside
// the time of loading the same library in-process without it. The library is a real
// effect mini-plugin built by clang++-14 against the SDK.
#include "platform/DynamicLibrary.h"
#include "platform/LibraryProbe.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::filesystem::path buildEffect (const TestSupport::TemporaryFolder& folder)
{
    const auto output = folder.path() / "Probed.so";
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" }, {}, {}, output });
    return built.exitCode == 0 ? output : std::filesystem::path();
}

void probeRun (benchmark::State& state)
{
    TestSupport::TemporaryFolder folder { "probe-benchmark" };
    const auto library = buildEffect (folder);
    const int descriptor = library.empty() ? -1 : ::open (library.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        state.SkipWithError ("the effect was not built");
        return;
    }

    for (auto _ : state)
    {
        const auto result = Platform::LibraryProbe::run (descriptor);
        if (result.outcome != Platform::LibraryProbe::Outcome::loaded)
        {
            state.SkipWithError (("the probe did not load it: " + result.detail).c_str());
            break;
        }
    }

    ::close (descriptor);
}

void loadInProcess (benchmark::State& state)
{
    TestSupport::TemporaryFolder folder { "probe-benchmark" };
    const auto library = buildEffect (folder);
    if (library.empty())
    {
        state.SkipWithError ("the effect was not built");
        return;
    }

    Platform::DynamicLibrary::setProbing (false);
    for (auto _ : state)
    {
        Platform::DynamicLibrary loaded;
        if (! loaded.open (library.string()))
        {
            state.SkipWithError (loaded.getLastError().c_str());
            break;
        }
    }
    Platform::DynamicLibrary::setProbing (true);
}
} // namespace

BENCHMARK (probeRun)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (loadInProcess)->Unit (benchmark::kMillisecond)->UseRealTime();
