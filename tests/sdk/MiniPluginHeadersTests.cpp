// The mini-plugin headers compiled alone, with -I so that their warnings count, as user
// sounds, the adapters and outside hosts compile them, under both compilers.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The header is compiled on its own, as user sounds and outside hosts compile it, with
// every template instantiated so that their warnings count too.
TEST (MiniPluginHeader, CompilesAloneWithoutWarnings)
{
    TestSupport::TemporaryFolder folder ("vemra-miniplugin-header");
    // The source is written to a file because each compiler runs as a separate process that reads
    // it from disk. It touches the header's pieces once each: list initialisation, +=, both add
    // overloads, groups, copy assignment and copyFrom, presets, Caption comparisons in both orders
    // and against nullptr, and the chained set and setNormalised. The return value uses every
    // result, so the statements do not trip -Wall -Wextra.
    const auto source = folder.write ("UsesHeader.cpp", R"(
#include <miniplugin.h>

static MiniPlugin::Parameters params;
static MiniPlugin::Parameters copy;
static MiniPlugin::Presets presets;

int useEverything (MiniPlugin::Sound::ProcessWithInputFunction, MiniPlugin::GetControlsFunction)
{
    params = { MiniPlugin::Dial ("Gain"), MiniPlugin::Button ("Go"), MiniPlugin::Toggle ("On", true),
               MiniPlugin::Slider ("Mix"), MiniPlugin::Menu ("Wave", "Sine", "Saw") };
    params += MiniPlugin::Menu ("Empty");
    params.add ("Cutoff", MiniPlugin::Parameter::SLIDER, 20.0f, 20000.0f, 440.0f);
    params.add ("Mode", MiniPlugin::Parameter::MENU, { "A", "B" });
    params.groups.add ({ "All", MiniPlugin::AUTO_SIZE, 0, 3 });
    copy = params;
    copy.copyFrom (params);
    presets.add ({ "Init", { 0.5f, 1.0f } });
    const MiniPlugin::Caption name = "Gain";
    const bool same = name == "Gain" && "Gain" == name && name != nullptr;
    copy[0].set (2.0f).setNormalised (copy[0].normalised());
    return (same && copy.changed() && copy.inGroup (1) ? 1 : 0) + static_cast<int> (copy[0]);
}
)");

    struct Case
    {
        std::string compiler;
        std::string standard;
    };

    // Each case pairs a compiler with a language level, clang at C++17 and g++-12 at C++20, so the
    // header has to parse under both.
    const Case cases[] = { { TestSupport::clangxx(), "-std=c++17" }, { "g++-12", "-std=c++20" } };

    for (auto& c : cases)
    {
        // The same expectation runs once per case, so the trace labels a failure with the compiler
        // and standard that produced it.
        SCOPED_TRACE (c.compiler + " " + c.standard);
        // The -fsyntax-only flag checks the code without producing an object, and -Werror turns
        // any warning into a nonzero exit code. The header folder comes in through -I rather than
        // -isystem, so warnings raised inside the header are not suppressed.
        const auto result = TestSupport::runTool ({ c.compiler, c.standard, "-Wall", "-Wextra", "-Werror",
                                                    "-fsyntax-only", "-I" + TestSupport::sdkIncludeFolder().string(),
                                                    source.string() });
        // The compiler's diagnostics are printed only when the exit code is not 0.
        EXPECT_EQ (result.exitCode, 0) << result.output;
    }
}

//==============================================================================
// The header as user projects, adapters and hosts compile it: alone, with -I so that its
// warnings count, under both compilers.
TEST (PluginHeader, CompilesWithoutWarningsInEveryMode)
{
    const TestSupport::TemporaryFolder folder ("vemra-plugin-header");
    // Wrapper in the adapter-mode source holds a Bass and reads its notes member. The second -I
    // below makes this folder searchable for includes.
    folder.write ("Bass.v", "struct Bass { int notes = 0; };\n");

    // C++ mode: a plain effect subclass closed by the EFFECT macro, compiled without VEMRA
    // defined.
    const auto cppMode = folder.write ("CppMode.cpp", R"(
#include <plugin.h>

class Gain : public MiniPlugin::Effect
{
public:
    void process (const float** in, float** out, int n) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = in[c][i] * parameters[0].value;
    }

    void setSampleRate (float) override {}
    float getSampleRate() const override { return 44100.0f; }
};

EFFECT (Gain)
)");

    // What the adapters do: VEMRA first, their own create function, then the export sets.
    const auto adapterMode = folder.write ("AdapterMode.cpp", R"(
#define VEMRA 1
#define PLUGIN_NAME Bass
#include <plugin.h>
#include PLUGIN_V

#if defined (EFFECT) || defined (SYNTH)
 #error "the C++-mode macros are off in the adapters"
#endif

class Voice : public MiniPlugin::Note
{
public:
    using Note::Note;
    void onStartNote (int, float) override {}
    bool onStopNote (float) override { return true; }
    bool process (float**, int, int) override { return false; }
};

class Wrapper : public MiniPlugin::Synth
{
public:
    Wrapper() { notes[0] = new Voice (this); }
    ~Wrapper() override { delete notes[0]; }
    void process (const float**, float**, int) override { (void) bass.notes; }
    void setSampleRate (float rate) override { vemra::fs = rate; }
    float getSampleRate() const override { return vemra::fs; }
    Bass bass;
};

PLUGIN (MiniPlugin::Synth)
PTR_FUNCTION synthCreate (float sampleRate)
{
    return MiniPlugin::Exports::create<Wrapper, MiniPlugin::Synth> ([sampleRate] { vemra::fs = sampleRate; });
}
MINIPLUGIN_SYNTH_EXPORTS (Wrapper)
)");

    // The host includes miniplugin.hpp and plugin.h in one translation unit, so the two headers
    // must coexist. Its return expression uses every result, so nothing is left unused.
    const auto host = folder.write ("Host.cpp", R"(
#include <miniplugin.hpp>
#include <plugin.h>

bool isSynth (MiniPlugin::Effect* effect) { return dynamic_cast<MiniPlugin::Synth*> (effect) != nullptr; }

int main()
{
    MiniPlugin::Sound::Library library;
    std::string error;
    auto instance = library.create (44100.0f, &error);
    return library.load ("none.so", &error) || instance || isSynth (nullptr) ? 1 : 0;
}
)");

    struct Compiler
    {
        std::string command, standard;
    };

    // VEMRA_TEST_PROJECT_CXX is not defined in this file and has to come from outside it.
    const Compiler compilers[] = { { TestSupport::clangxx(), "-std=c++17" }, { VEMRA_TEST_PROJECT_CXX, "-std=c++20" } };

    // Every source goes through every compiler, which makes three files times two compilers, or
    // six runs.
    for (auto& compiler : compilers)
        for (auto& source : { cppMode, adapterMode, host })
        {
            SCOPED_TRACE (compiler.command + " " + source.filename().string());
            // The -fvisibility=hidden flag means the export macros are also checked with hidden
            // default visibility. The second -I points at the temporary folder holding Bass.v.
            const auto result = TestSupport::runTool ({ compiler.command, compiler.standard, "-Wall", "-Wextra",
                                                        "-Werror", "-fsyntax-only", "-fvisibility=hidden", "-I",
                                                        TestSupport::sdkIncludeFolder().string(), "-I",
                                                        folder.path().string(), source.string() });
            EXPECT_EQ (result.exitCode, 0) << result.output;
        }
}
} // namespace
