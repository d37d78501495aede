// Time and peak memory of installing the SDK and toolchain into a fresh home, and the cost
// of the check that every later window opening makes.
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>

namespace
{
using TestSupport::TestArchive;

/** Resident memory from /proc/self/status ("VmRSS" now, "VmHWM" the peak), in KiB. */
long statusKiB (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.starts_with (field + ":"))
            return std::stol (line.substr (field.size() + 1));
    return -1;
}

/** Starts the peak-resident-memory count afresh from the current resident memory. */
void resetPeakMemory() { std::ofstream ("/proc/self/clear_refs") << "5"; }

/** About the size of the SDK tree (STK sources, headers, examples) and a driver program. */
const TestArchive& sdkSizedArchive()
{
    static const TestArchive archive ("vemra.zip", TestSupport::syntheticSdk (200, 60, 16000));
    return archive;
}

const TestArchive& driverSizedArchive()
{
    static const TestArchive archive ("toolchain.zip", TestSupport::syntheticToolchain (2'000'000));
    return archive;
}

void installIntoFreshHomes (benchmark::State& state, const Toolchain::PackedArchive& sdk,
                            const Toolchain::PackedArchive& toolchain)
{
    long peakGrowth = 0;
    std::optional<TestSupport::TemporaryHome> home;

    for (auto _ : state)
    {
        state.PauseTiming();
        home.reset();
        home.emplace();
        ::malloc_trim (0); // so the install's own allocations show as new resident pages
        const auto before = statusKiB ("VmRSS");
        resetPeakMemory();
        state.ResumeTiming();

        const Toolchain::Installer installer (sdk, toolchain, Toolchain::getToolchainFolder(),
                                              Toolchain::getProjectsFolder());
        const auto result = installer.install();

        state.PauseTiming();
        peakGrowth = std::max (peakGrowth, statusKiB ("VmHWM") - before);
        if (! result.succeeded())
            state.SkipWithError (result.error.c_str());
        state.ResumeTiming();
    }

    state.counters["archive_KiB"] = (double) (sdk.getSize() + toolchain.getSize()) / 1024.0;
    state.counters["peak_rss_growth_KiB"] = (double) peakGrowth;
}

void BM_FreshInstallOfAnSdkSizedArchive (benchmark::State& state)
{
    installIntoFreshHomes (state, sdkSizedArchive().archive(), driverSizedArchive().archive());
}
BENCHMARK (BM_FreshInstallOfAnSdkSizedArchive)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_FreshInstallOfTheEmbeddedArchives (benchmark::State& state)
{
    installIntoFreshHomes (state, Toolchain::EmbeddedArchives::sdk(), Toolchain::EmbeddedArchives::toolchain());
}
BENCHMARK (BM_FreshInstallOfTheEmbeddedArchives)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PassOverACompleteInstall (benchmark::State& state)
{
    TestSupport::TemporaryHome home;
    const Toolchain::Installer installer (sdkSizedArchive().archive(), driverSizedArchive().archive(),
                                          Toolchain::getToolchainFolder(), Toolchain::getProjectsFolder());
    if (! installer.install().succeeded())
        state.SkipWithError ("the first install failed");

    for (auto _ : state)
    {
        // What a window opening costs: opening the archives and checking the install.
        const Toolchain::Installer check (sdkSizedArchive().archive(), driverSizedArchive().archive(),
                                          Toolchain::getToolchainFolder(), Toolchain::getProjectsFolder());
        benchmark::DoNotOptimize (check.install().outcome);
    }
}
BENCHMARK (BM_PassOverACompleteInstall)->Unit (benchmark::kMicrosecond);

void BM_HashingAnSdkSizedArchive (benchmark::State& state)
{
    // Done once per process for the embedded archives, on the first install check.
    const auto& archive = sdkSizedArchive().archive();
    for (auto _ : state)
        benchmark::DoNotOptimize (
            Toolchain::PackedArchive ("vemra.zip", archive.getData(), archive.getSize()).getHash());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) archive.getSize());
}
BENCHMARK (BM_HashingAnSdkSizedArchive)->Unit (benchmark::kMillisecond);
} // namespace
