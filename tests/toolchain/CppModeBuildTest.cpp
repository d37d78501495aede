// The C++-mode templates, written against plugin.h and dsp.h, build with the real vemra
// driver from the installed SDK, link the system's STK, load, and play.
#include "toolchain/fixtures/DriverWorkspace.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using TestSupport::DriverWorkspace;
using MiniPlugin::Sound::Module;

/** A driver workspace whose include folder holds the SDK as it is installed, and whose
    project folder holds the C++-mode templates. */
struct CppModeWorkspace : DriverWorkspace
{
    // Replaces the include folder with a copy of the SDK as installed, brings in the six template
    // sources, and writes the capsule source that defines the bundle symbol.
    CppModeWorkspace()
    {
        fs::remove_all (includeFolder());
        fs::copy (TestSupport::sdkIncludeFolder(), includeFolder(), fs::copy_options::recursive);
        for (const auto* name :
             { "MyEffect.h", "MyEffect.cpp", "MySynth.h", "MySynth.cpp", "MySynthNote.h", "MySynthNote.cpp" })
            fs::copy_file (TestSupport::sourceFolder() / "sdk" / "src" / name, projectFolder() / name,
                           fs::copy_options::overwrite_existing);
        // extern "C" keeps vemra_source_bundle unmangled, so the link's
        // /include:vemra_source_bundle names this exact symbol.
        std::ofstream (capsuleFolder() / "source.cpp")
            << "extern \"C\" const char vemra_source_bundle[] = \"VEMRASRC\";\n";
    }

    // The plug-in's release compile options, with the data and include folders quoted.
    std::string options() const
    {
        // Shared by every compile, so the include unit, the capsule and the project units are all
        // built with the same flags.
        return "-std=c++17 -g -gcodeview -O2 -iquote . -I " + quoted (dataFolder()) + " -I " + quoted (includeFolder())
            + " -fexceptions";
    }

    /** Compiles the include unit, the capsule and the project's units, and links them. */
    fs::path build (const std::string& name, const std::vector<std::string>& units)
    {
        const auto includeObject = dataFolder() / "cache" / "include.o";
        std::vector<std::string> lines {
            "-c " + quoted (includeFolder() / "include.cpp") + " -o " + quoted (includeObject) + " " + options(),
            "-c " + quoted (capsuleFolder() / "source.cpp") + " -o " + quoted (capsuleFolder() / "source.o") + " "
                + options(),
        };
        std::string objects;
        for (const auto& unit : units)
        {
            // Project units get no -o, so each object takes its unit's name with .o, the same bare
            // name the link line lists.
            lines.push_back ("-c " + quoted (projectFolder() / (unit + ".cpp")) + " " + options());
            objects += " " + unit + ".o";
        }
        // The link is written in the plug-in's own form, Windows-style flags included. The output
        // is a relative name.so, which the returned path locates in the project folder.
        lines.push_back ("-g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll " + quoted (includeObject) + " "
                         + quoted (capsuleFolder() / "source.o") + objects + " -o " + quoted (name + ".so"));

        for (const auto& line : lines)
        {
            const auto run = runLine (line);
            EXPECT_EQ (run.exitCode, 0) << line << "\n" << run.output;
            // The build stops at the first failed run and returns an empty path, which the tests
            // check before loading.
            if (run.exitCode != 0)
                return {};
        }

        return projectFolder() / (name + ".so");
    }
};

// A missing export records a failure but still returns the null pointer, so the test can check all
// of its exports in one assertion.
template <typename Function>
Function exportOf (const Module& module, const char* name)
{
    auto function = reinterpret_cast<Function> (module.find (name));
    EXPECT_NE (function, nullptr) << name;
    return function;
}

// readelf -d prints the library's dynamic section, whose NEEDED entries name the shared libraries
// it links.
std::string neededLibraries (const fs::path& library)
{
    return TestSupport::runTool ({ "readelf", "-d", library.string() }).output;
}

TEST (CppModeBuild, TheEffectTemplateBuildsWithTheDriverAndScalesItsInputByTheGain)
{
    CppModeWorkspace w;
    const auto library = w.build ("MyEffect", { "MyEffect" });
    ASSERT_FALSE (library.empty());

    std::string error;
    const auto module = Module::open (library, error);
    ASSERT_NE (module, nullptr) << error;
    const auto create = exportOf<MiniPlugin::Effect::CreateFunction> (*module, "effectCreate");
    const auto process = exportOf<MiniPlugin::Effect::ProcessFunction> (*module, "effectProcess");
    const auto onControl = exportOf<MiniPlugin::Effect::OnControlFunction> (*module, "effectOnControl");
    const auto destroy = exportOf<MiniPlugin::Effect::DestroyFunction> (*module, "effectDestroy");
    ASSERT_TRUE (create && process && onControl && destroy);

    auto* effect = static_cast<MiniPlugin::Effect*> (create (48000.0f));
    ASSERT_NE (effect, nullptr);
    EXPECT_FLOAT_EQ (effect->getSampleRate(), 48000.0f); // kept by STK
    EXPECT_EQ (effect->parameters[0].name, "Gain");
    ASSERT_EQ (effect->presets.count, 1u);
    EXPECT_EQ (effect->presets[0].name, "My Preset");

    // With the template's starting gain, inputs of 0.8 and -0.4 come out as 0.4 and -0.2, a factor
    // of 0.5.
    std::vector<float> left (64, 0.8f), right (64, -0.4f), outLeft (64), outRight (64);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    EXPECT_EQ (process (effect, inputs, outputs, 64), 0);
    EXPECT_FLOAT_EQ (outLeft[10], 0.4f);
    EXPECT_FLOAT_EQ (outRight[63], -0.2f);

    // Control 0 sets the gain to 0.25, so 0.8 now becomes 0.2.
    EXPECT_EQ (onControl (effect, 0, 0.25f), 0);
    process (effect, inputs, outputs, 64);
    EXPECT_FLOAT_EQ (outLeft[0], 0.2f);
    destroy (effect);
}

TEST (CppModeBuild, TheSynthTemplateLinksTheSystemStkAndPlaysASineAtTheNotesPitch)
{
    CppModeWorkspace w;
    const auto library = w.build ("MySynth", { "MySynth", "MySynthNote" });
    ASSERT_FALSE (library.empty());
    EXPECT_NE (neededLibraries (library).find ("libstk"), std::string::npos) << neededLibraries (library);

    std::string error;
    const auto module = Module::open (library, error);
    ASSERT_NE (module, nullptr) << error;
    const auto create = exportOf<MiniPlugin::Synth::CreateFunction> (*module, "synthCreate");
    const auto destroy = exportOf<MiniPlugin::Synth::DestroyFunction> (*module, "synthDestroy");
    const auto start = exportOf<MiniPlugin::Note::StartFunction> (*module, "noteOnStart");
    const auto stop = exportOf<MiniPlugin::Note::StopFunction> (*module, "noteOnStop");
    const auto render = exportOf<MiniPlugin::Note::ProcessFunction> (*module, "noteProcess");
    ASSERT_TRUE (create && destroy && start && stop && render);

    const double rate = 44100.0;
    auto* synth = static_cast<MiniPlugin::Synth*> (create (float (rate)));
    ASSERT_NE (synth, nullptr);
    // The synth fills slots 0 to 31 with notes and leaves slot 32 empty.
    ASSERT_NE (synth->notes[31], nullptr);
    EXPECT_EQ (synth->notes[32], nullptr);
    EXPECT_EQ (synth->parameters[0].name, "Gain");

    auto* note = synth->notes[0];
    // Note 81 is 12 semitones above 69, which is 440 Hz, so 440 × 2 = 880 Hz.
    ASSERT_EQ (start (note, 81, 0.8f), 0); // A5: 880 Hz

    // 4,410 frames at 44,100 Hz is 0.1 s, which holds exactly 88 cycles of 880 Hz and 44 of 440
    // Hz. With whole cycles, the single-frequency sums below do not leak into each other.
    const int frames = 4410;
    std::vector<float> left (frames, 0.0f), right (frames, 0.0f);
    float* outputs[] = { left.data(), right.data() };
    bool sounding = false;
    ASSERT_EQ (render (note, outputs, frames, &sounding), 0);
    EXPECT_TRUE (sounding);

    // The level is control 0 (0.5) times the velocity: a sine of amplitude 0.4 at 880 Hz.
    auto amplitudeAt = [&] (double hz) {
        std::complex<double> sum;
        for (int n = 0; n < frames; ++n)
            sum += double (left[size_t (n)]) * std::polar (1.0, -2.0 * M_PI * hz * n / rate);
        // Correlates the left channel with a complex exponential at hz; for a real sine of
        // amplitude A, 2|sum|/N comes back as A.
        return 2.0 * std::abs (sum) / frames;
    };
    EXPECT_NEAR (amplitudeAt (880.0), 0.4, 0.004);
    EXPECT_LT (amplitudeAt (440.0), 0.004);
    // The note writes the same signal to both channels.
    EXPECT_EQ (left, right);

    // The flag starts true, so a false can only come from stop.
    bool hasRelease = true;
    EXPECT_EQ (stop (note, 0.0f, &hasRelease), 0);
    EXPECT_FALSE (hasRelease);
    destroy (synth);
}
} // namespace
