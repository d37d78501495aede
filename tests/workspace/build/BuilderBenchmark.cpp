// Edit to sound: from the first tick of a build of the template effect (the DSP-language
// MyEffect through its adapter, with the SDK's real include unit) to its edited code playing
// in a real processor's audio path, at -O0 and -O2. Cold: the include object and the
// precompiled headers removed (the first build after install); warm: both ready, as from the
// second build on. WholeUnit is the warm build without a precompiled header, as before there
// was one. The same sources compiled and linked by bare clang++-14 in the same run give the
// compiler's own share.
//
// The builder is ticked every millisecond here; in the plug-in the window's 50 ms timer
// ticks it, which adds up to 50 ms per step that runs a tool (reported as toolSteps).
#include "FakeHost.h"

#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/TextResources.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/Builder.h"
#include "workspace/build/HeaderPrecompiler.h"
#include "workspace/project/ProjectRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
const juce::String templateLine ("in * controls[0] >> out");

struct Setting
{
    juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::TemporaryHome home;
    std::unique_ptr<Engine::PluginAudioProcessor> processor;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<Code::ProjectRecord> project;
    Code::HeaderPrecompiler precompiler;
    juce::File source;
    juce::String templateText, error;
    int gain = 1;

    Setting()
    {
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        const auto installed = Toolchain::installToolchain();
        if (! installed.succeeded())
            error = juce::String (installed.error);

        project = std::make_unique<Code::ProjectRecord> (0, "MyEffect",
                                                         Toolchain::TextLookup (Toolchain::findTextResourceText));
        const auto created = project->createProjectFiles ("MyEffect", true);
        if (! created.wasOk())
            error = created.getErrorMessage();
        source = Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.v");
        templateText = source.loadFileAsString();
        if (error.isEmpty() && ! templateText.contains (templateLine))
            error = "the template effect no longer scales its input by its dial";

        processor = std::make_unique<Engine::PluginAudioProcessor> (Engine::PluginAudioProcessor::modeEffect);
        processor->setRateAndBufferSizeDetails (48000.0, 64);
        processor->prepareToPlay (48000.0, 64);
        host = std::make_unique<FakeHost> (processor.get());
    }

    ~Setting() { precompiler.cancel(); }

    /** A one-line edit saved by the user: the effect's output is scaled by a new factor. */
    void edit()
    {
        ++gain;
        source.replaceWithText (
            templateText.replace (templateLine, "in * controls[0] * " + juce::String (gain) + ".0f >> out"));
        project->reloadSources();
    }

    /** True when the audio path plays the current factor (the dial stays at 0.5). */
    bool playsCurrentGain()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, 0.25f);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return std::abs (buffer.getSample (0, 10) - 0.125f * (float) gain) < 1.0e-6f;
    }

    void removeCachedObjects()
    {
        Code::Builder::forgetIncludeObjects();
        const auto cache = Toolchain::getToolchainFolder().getChildFile ("cache");
        for (const auto& object : cache.findChildFiles (juce::File::findFiles, false, "include-*.o"))
            object.deleteFile();
        for (const auto& folder : cache.findChildFiles (juce::File::findDirectories, false, "pch-*"))
            folder.deleteRecursively();
    }
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

enum Mode
{
    cold,
    warm,
    wholeUnit
};

void editToSound (benchmark::State& state, Mode mode)
{
    auto& s = setting();
    if (s.error.isNotEmpty())
    {
        state.SkipWithError (s.error.toRawUTF8());
        return;
    }

    s.project->optimisation = (int) state.range (0);
    int toolSteps = 0;

    // A warm build finds the include object and the header of its options ready, as from
    // the second build after install on: an untimed build asks for them first.
    if (mode != cold)
    {
        Code::Builder first (*s.project, Code::Builder::dspLanguage, s.host.get());
        first.usePrecompiler (&s.precompiler);
        while (! first.advance() && first.getStatusText() != "Build successful.")
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        s.precompiler.waitUntilIdle (120000);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        s.edit();
        if (mode == cold)
            s.removeCachedObjects();
        s.precompiler.waitUntilIdle (120000);
        state.ResumeTiming();

        Code::Builder builder (*s.project, Code::Builder::dspLanguage, s.host.get());
        builder.usePrecompiler (mode == wholeUnit ? nullptr : &s.precompiler);
        while (! builder.advance() && builder.getStatusText() != "Build successful.")
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        toolSteps = builder.getCommandLines().size();

        if (builder.hasFailed() || ! s.playsCurrentGain())
        {
            state.SkipWithError (("the new sound does not play: " + builder.getLog()).toRawUTF8());
            return;
        }

        state.PauseTiming();
        s.precompiler.waitUntilIdle (120000);
        state.ResumeTiming();
    }
    state.counters["toolSteps"] = toolSteps;
}

void BM_EditToSoundCold (benchmark::State& state) { editToSound (state, cold); }
void BM_EditToSoundWarm (benchmark::State& state) { editToSound (state, warm); }
void BM_EditToSoundWholeUnit (benchmark::State& state) { editToSound (state, wholeUnit); }

// The compiler's own work on the same sources: the adapter's unit and the include unit
// compiled with the options the driver gives a build, then linked into a shared object as
// the driver links it (the include unit reaches the system's STK).
void BM_BareCompileAndLinkByClang (benchmark::State& state)
{
    auto& s = setting();
    const auto folder = Toolchain::getProjectsSourceFolder().getFullPathName().toStdString();
    const auto include = Toolchain::getSdkIncludePath().toStdString();
    const std::vector<std::string> options { "-std=c++17",
                                             "-g",
                                             state.range (0) == 0 ? "-O0" : "-O2",
                                             "-fexceptions",
                                             "-fPIC",
                                             "-fvisibility=hidden",
                                             "-fvisibility-inlines-hidden",
                                             "-iquote",
                                             ".",
                                             "-I",
                                             include,
                                             "-DPLUGIN_NAME=MyEffect" };
    auto compile = [&] (const std::string& source, const std::string& object) {
        std::vector<std::string> arguments { TestSupport::clangxx(), "-c", source, "-o", object };
        arguments.insert (arguments.end(), options.begin(), options.end());
        return TestSupport::runTool (arguments, folder);
    };

    for (auto _ : state)
    {
        state.PauseTiming();
        s.edit();
        state.ResumeTiming();

        const auto sound = compile (include + "/VEffect.cpp", folder + "/bare.o");
        const auto unit = compile (include + "/include.cpp", folder + "/bare-include.o");
        const auto link = TestSupport::runTool (
            { TestSupport::clangxx(), "-shared", "-Wl,--no-undefined", folder + "/bare.o", folder + "/bare-include.o",
              "-Wl,--push-state,--as-needed", "-lstk", "-Wl,--pop-state", "-o", folder + "/bare.so" },
            folder);
        if (sound.exitCode != 0 || unit.exitCode != 0 || link.exitCode != 0)
        {
            state.SkipWithError ((sound.output + unit.output + link.output).c_str());
            return;
        }
    }
}
} // namespace

BENCHMARK (BM_EditToSoundCold)->Unit (benchmark::kMillisecond)->Iterations (3)->Arg (0)->Arg (2);
BENCHMARK (BM_EditToSoundWarm)->Unit (benchmark::kMillisecond)->Iterations (5)->Arg (0)->Arg (2);
BENCHMARK (BM_EditToSoundWholeUnit)->Unit (benchmark::kMillisecond)->Iterations (3)->Arg (0)->Arg (2);
BENCHMARK (BM_BareCompileAndLinkByClang)->Unit (benchmark::kMillisecond)->Iterations (3)->Arg (0)->Arg (2);
