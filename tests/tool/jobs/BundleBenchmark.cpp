// What the source-embedding step of a build costs as the capsule grows: the bundle verb
// and the compile of the source.cpp it writes, for capsules of 10 KiB, 1 MiB and 8 MiB
// (a project carrying that much incompressible data). Wall time and the peak memory of each
// child process are reported; the compile should take about the same time whatever the size.
// For contrast, the compile of the same capsule written as a C array.
#include "tool/capsule/CapsuleEmbedding.h"
#include "tool/capsule/SectionNames.h"
#include "tool/files/FileHelpers.h"

#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

struct ChildCost
{
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs the program to its end with its output sent to the log file, and measures it.
ChildCost runMeasured (const std::vector<std::string>& arguments, const fs::path& log)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const auto spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
        throw std::runtime_error ("could not start " + arguments[0]);

    int status = 0;
    rusage usage {};
    wait4 (child, &status, 0, &usage);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        std::ifstream in (log);
        throw std::runtime_error (arguments[0] + " failed: " + std::string (std::istreambuf_iterator<char> (in), {}));
    }

    return { elapsed.count(), (double) usage.ru_maxrss / 1024.0 }; // ru_maxrss is in KiB
}

// A sound project that carries the given number of incompressible bytes beside its entry,
// a small SDK, and the capsule workspace with the compile's dependency file and the job.
class Project
{
public:
    explicit Project (size_t carriedBytes)
    {
        folder.write ("project/MySound.v", "struct MySound : Sound {};\n");
        folder.write ("sdk/vemra.h", "#pragma once\nnamespace vemra {}\n");
        folder.write ("build/0.d", "VSound.o: " + (folder.path() / "project" / "MySound.v").string() + "\n");

        std::string data (carriedBytes, '\0');
        std::mt19937_64 random (carriedBytes);
        for (auto& byte : data)
            byte = (char) random();
        folder.write ("project/Background", data);

        auto* job = new juce::DynamicObject();
        job->setProperty ("root", text (folder.path() / "project"));
        job->setProperty ("sdk", text (sdk()));
        job->setProperty ("name", "MySound");
        job->setProperty ("kind", "sound");
        job->setProperty ("mode", "vemra");
        job->setProperty ("entry", "MySound.v");
        job->setProperty ("files", juce::Array<juce::var> { "Background" });
        job->setProperty ("dependencies", juce::Array<juce::var> { text (build() / "0.d") });
        job->setProperty ("output", text (build() / "source.cpp"));
        job->setProperty ("optimisation", "-O2");
        folder.write ("build/bundle.json", juce::JSON::toString (juce::var (job)).toStdString());
    }

    ChildCost bundle() const
    {
        return runMeasured ({ VEMRA_TARPO_PROGRAM, "bundle", (build() / "bundle.json").string() },
                            build() / "tool.log");
    }

    /** Compiles the source with the plug-in's release options. */
    ChildCost compile (const std::string& source) const
    {
        return runMeasured ({ VEMRA_DRIVER_PROGRAM, "-c", (build() / source).string(), "-o",
                              (build() / "source.o").string(), "-std=c++17", "-g", "-gcodeview", "-O2", "-iquote", ".",
                              "-I", sdk().string(), "-I", sdk().string(), "-fexceptions", "-DPLUGIN_NAME=MySound" },
                            build() / "driver.log");
    }

    /** The capsule the last bundle wrote, as a C array source named array.cpp. */
    void writeArraySource() const
    {
        const auto capsule = Tarpo::readBinary (text (build() / "source.bin"));
        Tarpo::writeCapsuleSource (Tarpo::viewOf (capsule), text (build() / "array.cpp"), Tarpo::sourceSymbolName,
                                   false);
    }

    double capsuleKiB() const { return (double) fs::file_size (build() / "source.bin") / 1024.0; }

private:
    static juce::String text (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

    fs::path sdk() const { return folder.path() / "sdk"; }
    fs::path build() const { return folder.path() / "build"; }

    TestSupport::TemporaryFolder folder { "tarpo-bundle-bench" };
};

void BM_BundleAndCompileCapsuleSource (benchmark::State& state)
{
    const Project project ((size_t) state.range (0));
    ChildCost bundle, compile, peak;

    for (auto _ : state)
    {
        const auto bundled = project.bundle();
        const auto compiled = project.compile ("source.cpp");
        state.SetIterationTime ((bundled.milliseconds + compiled.milliseconds) / 1000.0);

        bundle.milliseconds += bundled.milliseconds;
        compile.milliseconds += compiled.milliseconds;
        bundle.peakMiB = std::max (bundle.peakMiB, bundled.peakMiB);
        compile.peakMiB = std::max (compile.peakMiB, compiled.peakMiB);
    }

    state.counters["capsule_KiB"] = project.capsuleKiB();
    state.counters["bundle_ms"] = benchmark::Counter (bundle.milliseconds, benchmark::Counter::kAvgIterations);
    state.counters["compile_ms"] = benchmark::Counter (compile.milliseconds, benchmark::Counter::kAvgIterations);
    state.counters["bundle_peak_MiB"] = bundle.peakMiB;
    state.counters["compile_peak_MiB"] = compile.peakMiB;
}

// The array form at the smaller sizes only: at 8 MiB it takes far longer and gigabytes.
void BM_CompileCapsuleAsArray (benchmark::State& state)
{
    const Project project ((size_t) state.range (0));
    project.bundle();
    project.writeArraySource();
    double peakMiB = 0;

    for (auto _ : state)
    {
        const auto compiled = project.compile ("array.cpp");
        state.SetIterationTime (compiled.milliseconds / 1000.0);
        peakMiB = std::max (peakMiB, compiled.peakMiB);
    }

    state.counters["capsule_KiB"] = project.capsuleKiB();
    state.counters["compile_peak_MiB"] = peakMiB;
}

// Every step runs in a child process, so the wall-clock time is measured by hand.
BENCHMARK (BM_BundleAndCompileCapsuleSource)
    ->Arg (10 << 10)
    ->Arg (1 << 20)
    ->Arg (8 << 20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_CompileCapsuleAsArray)
    ->Arg (10 << 10)
    ->Arg (1 << 20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
} // namespace
