// How long one sound's compile takes through the vemra driver with and without a
// precompiled header of the DSP library (the build tool's editable builds use one), and
// what the header itself costs to build. Uses the SDK's vemra.h once it exists, else the
// driver tests' stand-in library.
#include "toolchain/fixtures/DriverWorkspace.h"
#include "support/SoundCompiler.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>

namespace
{
namespace fs = std::filesystem;
using TestSupport::DriverWorkspace;

class PchBuild
{
public:
    PchBuild()
    {
        const auto sdkHeader = TestSupport::sdkIncludeFolder() / "vemra.h";
        const bool haveSdkHeader = fs::exists (sdkHeader);
        sdk = haveSdkHeader ? TestSupport::sdkIncludeFolder() : workspace.includeFolder();
        label = haveSdkHeader ? "sdk/include/vemra.h" : "stand-in vemra.h";

        const auto folder = workspace.capsuleFolder();
        std::ofstream (folder / "prefix.h") << "#include <vemra.h>\n";
        std::ofstream (folder / "sound.cpp")
            << "#include \"vemra.h\"\n"
               "extern \"C\" __attribute__ ((visibility (\"default\"))) float soundProcess (float x)\n"
               "{\n    return x * 0.5f;\n}\n";
        prefix = (folder / "prefix.h").string();
        header = (folder / "vemra.pch").string();
        source = (folder / "sound.cpp").string();
        object = (folder / "sound.o").string();
        precompile();
    }

    void precompile() const { run ({ "-DVEMRA=1", "-x", "c++-header", prefix, "-o", header }); }
    void compile() const { run ({ "-DVEMRA=1", "-c", source, "-o", object }); }
    void compileWithPch() const { run ({ "-DVEMRA=1", "-include-pch", header, "-c", source, "-o", object }); }

    const std::string& headerName() const { return label; }

private:
    // The build tool's sound-compile arguments for an editable build at -O2.
    void run (std::vector<std::string> tail) const
    {
        std::vector<std::string> arguments { "-std=c++17",
                                             "-O2",
                                             "-fexceptions",
                                             "-I",
                                             sdk.string(),
                                             "-I",
                                             workspace.projectFolder().string(),
                                             "-iquote",
                                             workspace.projectFolder().string(),
                                             "-DPLUGIN_NAME=GainSound",
                                             "-O2" };
        arguments.insert (arguments.end(), tail.begin(), tail.end());

        if (const auto result = workspace.runArguments (arguments); result.exitCode != 0)
            throw std::runtime_error (result.output);
    }

    DriverWorkspace workspace;
    fs::path sdk;
    std::string label, prefix, header, source, object;
};

const PchBuild& pchBuild()
{
    static const PchBuild build;
    return build;
}

void timeCompiles (benchmark::State& state, void (PchBuild::*compile)() const)
{
    const auto& build = pchBuild();
    state.SetLabel (build.headerName());

    for (auto _ : state)
        (build.*compile)();
}

void BM_CompileSoundWithoutPch (benchmark::State& state) { timeCompiles (state, &PchBuild::compile); }
void BM_CompileSoundWithPch (benchmark::State& state) { timeCompiles (state, &PchBuild::compileWithPch); }
void BM_PrecompileDspHeader (benchmark::State& state) { timeCompiles (state, &PchBuild::precompile); }

// The compiles run in child processes, so only wall-clock time means anything.
BENCHMARK (BM_CompileSoundWithoutPch)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_CompileSoundWithPch)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_PrecompileDspHeader)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
