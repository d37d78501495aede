// Edit to sound: from the first tick of a build of a freshly saved effect to its new code
// playing in a real processor's audio path, with the SDK's include object compiled anew
// (cold) or taken from the cache (warm). The same sources compiled and linked by bare
// clang++-14 in the same run give the ratio: what the pipeline adds (saving, the build
// tool's capsule, its compile, installing and loading) over the compiler's own work.
//
// The builder is ticked every millisecond here; in the plug-in the window's 50 ms timer
// ticks it, which adds up to 50 ms per step that runs a tool (reported as toolSteps).
#include "FakeHost.h"

#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/Builder.h"
#include "workspace/project/ProjectRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
const char* const includeUnit = "#include <vemra.h>\n\nnamespace vemra\n{\nint includeUnitLinked = 1;\n}\n";

juce::String effectWithGain (int gain)
{
    return "#include <plugin.h>\n\n"
           "class MyEffect : public MiniPlugin::Effect\n{\npublic:\n"
           "    MyEffect() { parameters.add (MiniPlugin::Dial (\"Gain\", 0.0f, 4.0f, 0.5f)); }\n"
           "    void process (const float** inputs, float** outputs, int n) override\n    {\n"
           "        for (int c = 0; c < 2; ++c)\n"
           "            for (int i = 0; i < n; ++i)\n"
           "                outputs[c][i] = inputs[c][i] * "
        + juce::String (gain)
        + ".0f;\n    }\n"
          "    void onControl (int, float) override {}\n"
          "    void onPreset (int) override {}\n"
          "    void setSampleRate (float r) override { rate = r; }\n"
          "    float getSampleRate() const override { return rate; }\n\n"
          "private:\n    float rate = 44100.0f;\n};\n\nEFFECT (MyEffect)\n";
}

struct Setting
{
    juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::TemporaryHome home;
    std::unique_ptr<Engine::PluginAudioProcessor> processor;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<Code::ProjectRecord> project;
    juce::String error;
    int gain = 1;

    Setting()
    {
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        const auto installed = Toolchain::installToolchain();
        if (! installed.succeeded())
            error = juce::String (installed.error);
        Toolchain::getSdkIncludeFolder().getChildFile ("include.cpp").replaceWithText (includeUnit);
        Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.cpp").replaceWithText (effectWithGain (gain));

        processor = std::make_unique<Engine::PluginAudioProcessor> (Engine::PluginAudioProcessor::modeEffect);
        processor->setRateAndBufferSizeDetails (48000.0, 64);
        processor->prepareToPlay (48000.0, 64);
        host = std::make_unique<FakeHost> (processor.get());
        project = std::make_unique<Code::ProjectRecord> (0);
    }

    /** An edit saved by the user: the sound's gain changes. */
    void edit()
    {
        ++gain;
        Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.cpp").replaceWithText (effectWithGain (gain));
        project->reloadSources();
    }

    /** True when the audio path plays the current gain. */
    bool playsCurrentGain()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, 0.25f);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return std::abs (buffer.getSample (0, 10) - 0.25f * (float) gain) < 1.0e-6f;
    }
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

void editToSound (benchmark::State& state, bool cold)
{
    auto& s = setting();
    if (s.error.isNotEmpty())
    {
        state.SkipWithError (s.error.toRawUTF8());
        return;
    }

    int toolSteps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.edit();
        if (cold)
        {
            Code::Builder::forgetIncludeObjects();
            for (const auto& object : Toolchain::getToolchainFolder().getChildFile ("cache").findChildFiles (
                     juce::File::findFiles, false, "include-*.o"))
                object.deleteFile();
        }
        state.ResumeTiming();

        Code::Builder builder (*s.project, 0, s.host.get());
        while (! builder.advance() && builder.getStatusText() != "Build successful.")
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        toolSteps = builder.getCommandLines().size();

        if (builder.hasFailed() || ! s.playsCurrentGain())
        {
            state.SkipWithError (("the new sound does not play: " + builder.getLog()).toRawUTF8());
            return;
        }
    }
    state.counters["toolSteps"] = toolSteps;
}

void BM_EditToSoundCold (benchmark::State& state) { editToSound (state, true); }
void BM_EditToSoundWarm (benchmark::State& state) { editToSound (state, false); }

// The compiler's own work on the same sources: the sound and the include unit compiled with
// the release options, then linked into a shared object.
void BM_BareCompileAndLinkByClang (benchmark::State& state)
{
    auto& s = setting();
    const auto folder = Toolchain::getProjectsSourceFolder().getFullPathName().toStdString();
    const auto include = Toolchain::getSdkIncludePath().toStdString();
    const std::vector<std::string> options { "-std=c++17",          "-g", "-O2",   "-fexceptions",          "-fPIC",
                                             "-fvisibility=hidden", "-I", include, "-DPLUGIN_NAME=MyEffect" };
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

        const auto sound = compile (folder + "/MyEffect.cpp", folder + "/bare.o");
        const auto unit = compile (include + "/include.cpp", folder + "/bare-include.o");
        const auto link = TestSupport::runTool ({ TestSupport::clangxx(), "-shared", "-Wl,--no-undefined",
                                                  folder + "/bare.o", folder + "/bare-include.o", "-o",
                                                  folder + "/bare.so" },
                                                folder);
        if (sound.exitCode != 0 || unit.exitCode != 0 || link.exitCode != 0)
        {
            state.SkipWithError ((sound.output + unit.output + link.output).c_str());
            return;
        }
    }
}
} // namespace

BENCHMARK (BM_EditToSoundCold)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_EditToSoundWarm)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_BareCompileAndLinkByClang)->Unit (benchmark::kMillisecond)->Iterations (3);
