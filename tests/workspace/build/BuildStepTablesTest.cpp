// The step tables of the DSP-language effect, Sound and synth builds: their command lines in
// order, and real sounds built by them that export their sets and play.
#include "BuildTestHelpers.h"
#include "platform/ElfSymbolTable.h"

#include "toolchain/TextResources.h"
#include "toolchain/ToolExtraction.h"

#include <gmock/gmock.h>

#include <miniplugin.hpp>
#include <plugin.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;

// Stands in for the compiler driver where the SDK has no adapter yet: it writes every output
// its command names (the object, the dependency file naming the source, the library), so
// the real build tool and the rest of the pipeline run as they would.
const char* const recordingDriver = R"sh(#!/bin/sh
out=""; dep=""; src=""
while [ $# -gt 0 ]; do
    case "$1" in
        -o) out="$2"; shift ;;
        -MF) dep="$2"; shift ;;
        -c) src="$2"; shift ;;
    esac
    shift
done
if [ -n "$src" ] && [ -z "$out" ]; then
    name=$(basename "$src"); out="${name%.*}.o"
fi
[ -n "$out" ] && : > "$out"
[ -n "$dep" ] && printf '%s: %s\n' "$out" "$(printf '%s' "$src" | sed 's/ /\\ /g')" > "$dep"
exit 0
)sh";
} // namespace

// Writes a fake compiler driver over the toolchain's vemra, then builds an effect, a Sound and two
// synths in turn; each case checks the exact command lines, the step count, the bundle job file
// and where the output library lands.
TEST_F (BuildFixture, TheDspLanguageSynthAndSoundStepTablesStartTheirCommandLinesInOrder)
{
    // Every expected compile and link line below names this path as the compiler, so replacing the
    // file here puts the recording script in their place.
    const auto driver = Toolchain::getToolchainFolder().getChildFile ("vemra");
    // The script is written with "\n" line endings so that /bin/sh can read it.
    ASSERT_TRUE (driver.replaceWithText (recordingDriver, false, false, "\n"));
    ASSERT_TRUE (driver.setExecutePermission (true));

    // One build per entry: the project and builder flags pick the kind and mode, and the remaining
    // fields are the text the build must produce.
    struct Case
    {
        // A projectFlags of 0 gives an effect, ProjectRecord::sound a Sound and
        // ProjectRecord::instrument a synth; builderFlags dspLanguage yields mode "vemra", and 0
        // yields "cpp".
        int projectFlags, builderFlags;
        const char* name;
        std::vector<juce::String> sources;  // written into the project
        std::vector<juce::String> compiles; // the quoted sources of the dependency compiles
        // These are the objects from the dependency compiles; for Keys that is two quoted objects,
        // in the order shown.
        const char* linked;                 // what the link adds before " -o "
        const char* kind;
        const char* mode;
        // This is the exact JSON text of the bundle's "files" array, compared after toString with
        // its one-line flag.
        const char* files;
    };
    // The SDK include path appears both in the DSP-language dependency compiles and in the -I
    // option.
    const auto include = Toolchain::getSdkIncludePath();
    const Case cases[] = {
        { 0,
          Code::Builder::dspLanguage,
          "Fx",
          { "Fx.v" },
          { "\"" + include + "/VEffect.cpp\"" },
          "VEffect.o",
          "effect",
          "vemra",
          "[\"Fx.v\"]" },
        { Code::ProjectRecord::sound,
          Code::Builder::dspLanguage,
          "Pad",
          { "Pad.v" },
          { "\"" + include + "/VSound.cpp\"" },
          "VSound.o",
          "sound",
          "vemra",
          "[\"Pad.v\"]" },
        { Code::ProjectRecord::instrument,
          0,
          "Keys",
          { "KeysNote.cpp", "KeysNote.h", "Keys.cpp", "Keys.h" },
          { "\"KeysNote.cpp\"", "\"Keys.cpp\"" },
          "\"Keys.o\" \"KeysNote.o\"",
          "synth",
          "cpp",
          "[\"KeysNote.cpp\", \"KeysNote.h\", \"Keys.cpp\", \"Keys.h\"]" },
        { Code::ProjectRecord::instrument,
          Code::Builder::dspLanguage,
          "Bell",
          { "Bell.v" },
          { "\"" + include + "/VSynth.cpp\"" },
          "VSynth.o",
          "synth",
          "vemra",
          "[\"Bell.v\"]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& source : c.sources)
            writeSource (juce::String ("Tables/") + source, "// " + source + "\n");

        // The name is given with a backslash separator after the Tables folder.
        Code::ProjectRecord project (c.projectFlags, juce::String ("Tables\\") + c.name);
        // Optimisation 5 must reach the tools as -Oz, both in the options and in bundle.json.
        project.optimisation = 5;
        // The cached include object is dropped so that every case compiles include.cpp again; the
        // expected list has a line for that compile.
        Code::Builder::forgetIncludeObjects();
        // With no host, nothing is reloaded into the processor. The adapter lambda supplies the
        // adapter text, which the Sound case finds written into the SDK include folder.
        Code::Builder builder (project, c.builderFlags, nullptr,
                               [] (const juce::String& name) { return "// adapter " + name + "\n"; });
        const auto statuses = runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
        // A synth build has 10 steps, and an effect or Sound build has 9.
        EXPECT_EQ (builder.getNumSteps(), c.projectFlags == Code::ProjectRecord::instrument ? 10 : 9);

        // The capsule folder holds the dependency files (0.d, 1.d, and so on), bundle.json and
        // source.cpp/source.o named in the expected lines.
        const auto capsule = builder.getCapsuleWorkspace();
        const auto quoted = [] (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; };
        const auto compiler = quoted (Toolchain::getToolchainFolder().getChildFile ("vemra"));
        // The double space before -DPLUGIN_NAME is part of the exact text the builder produces.
        const auto options = "-std=c++17 -g -gcodeview -Oz -iquote . -I " + quoted (Toolchain::getToolchainFolder())
            + " -I \"" + include + "\" -fexceptions  -DPLUGIN_NAME=" + c.name;

        // The expected order is one compile per dependency with its own numbered .d file, then the
        // include object, then the bundle tool, then source.cpp, then the link. For Keys this puts
        // the include compile third, after two dependency compiles.
        juce::StringArray expected;
        for (size_t i = 0; i < c.compiles.size(); ++i)
            expected.add (compiler + " -c " + c.compiles[i] + " " + options + " -MMD -MF "
                          + quoted (capsule.getChildFile (juce::String ((int) i) + ".d")));
        expected.add ("include");
        expected.add (quoted (Toolchain::getToolPath()) + " bundle " + quoted (capsule.getChildFile ("bundle.json")));
        expected.add (compiler + " -c " + quoted (capsule.getChildFile ("source.cpp")) + " -o "
                      + quoted (capsule.getChildFile ("source.o")) + " " + options);
        expected.add (compiler + " -g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll "
                      + quoted (builder.getIncludeObject()) + " " + quoted (capsule.getChildFile ("source.o")) + " "
                      + c.linked + " -o \"" + c.name + ".so\"");

        auto lines = builder.getCommandLines();
        // The include compile's line has an index equal to the number of dependency compiles. It
        // is reduced to the word "include" only when it really compiles include.cpp, so a missing
        // or misplaced include step still fails the comparison.
        const int includeLine = (int) c.compiles.size();
        if (lines[includeLine].contains ("/include.cpp\" -o "))
            lines.set (includeLine, "include");
        // The whole lists are joined and compared as one string, so a failure shows every line
        // side by side.
        EXPECT_EQ (str (lines.joinIntoString ("\n")), str (expected.joinIntoString ("\n")));

        // The bundle tool's job file must agree with the case on kind, mode, optimisation flag,
        // files, and the number of dependencies compiled.
        const auto job = juce::JSON::parse (capsule.getChildFile ("bundle.json"));
        EXPECT_EQ (job["kind"].toString(), c.kind);
        EXPECT_EQ (job["mode"].toString(), c.mode);
        EXPECT_EQ (job["optimisation"].toString(), "-Oz");
        EXPECT_EQ (juce::JSON::toString (job["files"], true), c.files);
        EXPECT_EQ (job["dependencies"].size(), (int) c.compiles.size());

        EXPECT_TRUE (buildFolder().getChildFile (juce::String (c.name) + ".so").existsAsFile());
        // The link's objects must not be left behind in the project folder.
        EXPECT_FALSE (project.getFolder().getChildFile (juce::String (c.name) + ".o").exists()) << "cleaned up";
        if (c.projectFlags == Code::ProjectRecord::sound)
        {
            EXPECT_EQ (Toolchain::getSdkIncludeFolder().getChildFile ("VSound.cpp").loadFileAsString(),
                       "// adapter VSound.cpp\n");
        }
    }
}

namespace
{
/** The C names the shared object exports, sorted. */
std::vector<std::string> plainExports (const juce::File& library)
{
    // If the file cannot be opened, the result is empty and the caller's count check fails.
    std::vector<std::string> names, plain;
    const int descriptor = ::open (library.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        // Only exported function symbols are read from the ELF file through the open descriptor.
        Platform::ElfSymbolTable::readExportedFunctions (descriptor, names);
        ::close (descriptor);
    }
    // Names that begin with "_Z" are C++ mangled names and are skipped, which leaves only the C
    // entry points.
    for (const auto& name : names)
        if (name.rfind ("_Z", 0) != 0)
            plain.push_back (name);
    // The list is sorted because the caller looks names up with std::binary_search.
    std::sort (plain.begin(), plain.end());
    return plain;
}

/** The project templates as the plug-in carries them, or, for the fuller synth kept only in
    the SDK's src folder, as that file reads. */
juce::String carriedTemplate (const juce::String& name) { return Toolchain::findTextResourceText (name); }
// The file is read from sdk/src under the test source directory; a missing file gives an empty
// string from JUCE's loadFileAsString.
juce::String sdkSourceTemplate (const juce::String& name)
{
    return juce::File (VEMRA_TEST_SOURCE_DIR).getChildFile ("sdk/src").getChildFile (name).loadFileAsString();
}

constexpr double sampleRate = 48000.0;
constexpr double middleC = 261.6255653005986; // 440 x 2^(-9/12), the note the synths are played
constexpr double twoPi = 6.283185307179586;

// For example, sineAt (220, 12000) is sin(2π·220·0.25) = sin(110π) = 0.
double sineAt (double hz, int i) { return std::sin (twoPi * hz * i / sampleRate); }

/** A straight attack from 0 to 1 over `attack` seconds, then held: the templates' envelopes up
    to their sustain. */
double attackAt (double attack, int i) { return std::min (1.0, i / (attack * sampleRate)); }
} // namespace

// Builds real sounds from .v sources or from templates. Each case checks the exact set of C
// exports, then plays the result through the path its kind uses and compares every sample with a
// reference function.
TEST_F (BuildFixture, TheDspLanguageStepTablesBuildRealSoundsThatExportTheirSetsAndPlay)
{
    // Every kind of library must export these five names.
    const std::vector<std::string> common { "getBackground", "getControls", "getDebugData", "getMiniPluginABIVersion",
                                            "getVersion" };
    // Effects and Sounds must export these five names, and synths must not. With the common set
    // this gives an effect's count of 10.
    const std::vector<std::string> effect { "effectCreate", "effectDestroy", "effectOnControl", "effectOnPreset",
                                            "effectProcess" };
    using Sample = std::function<double (int)>;
    const struct
    {
        int projectFlags, builderFlags;
        const char* name;
        // When source is null, templates must be set, and the project files are created from them
        // instead.
        const char* source;                              // written as the project's .v, or
        juce::String (*templates) (const juce::String&); // the templates the project is created from
        const char* firstExport;                         // of the set that tells the kind
        int exportCount;
        // A null right reference leaves the right channel unchecked; for a Sound it also means the
        // library must report one channel.
        Sample left, right; // what the effect makes of play()'s ramp, the Sound, or the note (pitch 60, velocity 0.5)
        // A tolerance of 0 demands an exact match, which the constant Pad and Bell outputs allow.
        double tolerance;
        // For Keys, 0.255 s at 48 kHz is 12240 samples.
        double releaseSeconds; // how long after its note-off a synth note stops, to a block; 0: not checked
    } cases[] = {
        { 0, Code::Builder::dspLanguage, "Fx", gainEffect, nullptr, "effectCreate", 10,
          [] (int i) { return 2.0 * rampAt (i); }, nullptr, 1e-6, 0 },
        { 0, Code::Builder::dspLanguage, "Gain", nullptr, carriedTemplate, "effectCreate", 10,
          [] (int i) { return 0.5 * rampAt (i); }, nullptr, 1e-6, 0 },
        { Code::ProjectRecord::sound, Code::Builder::dspLanguage, "Pad", levelSound, nullptr, "soundCreate", 35,
          [] (int) { return 0.25; }, [] (int) { return 0.5; }, 0, 0 },
        { Code::ProjectRecord::sound, Code::Builder::dspLanguage, "Tone", nullptr, carriedTemplate, "soundCreate", 35,
          [] (int i) { return 0.1 * sineAt (220, i); }, nullptr, 1e-4, 0 },
        { Code::ProjectRecord::sound, 0, "CppTone", nullptr, carriedTemplate, "soundCreate", 35,
          [] (int i) { return 0.1 * sineAt (220, i); }, nullptr, 1e-4, 0 },
        { Code::ProjectRecord::instrument, Code::Builder::dspLanguage, "Bell", heldSynth, nullptr, "synthCreate", 17,
          [] (int) { return 0.5; }, [] (int) { return 0.5; }, 0, 0 },
        { Code::ProjectRecord::instrument, Code::Builder::dspLanguage, "Keys", nullptr, carriedTemplate, "synthCreate",
          17, [] (int i) { return sineAt (middleC, i) * attackAt (0.001, i); },
          [] (int i) { return sineAt (middleC, i) * attackAt (0.001, i); }, 1e-3, 0.255 },
        { Code::ProjectRecord::instrument, Code::Builder::dspLanguage, "Swell", nullptr, sdkSourceTemplate,
          "synthCreate", 17, [] (int i) { return sineAt (middleC, i) * attackAt (1, i); },
          [] (int i) { return sineAt (middleC, i) * attackAt (1, i); }, 1e-3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto projectName = juce::String ("Real\\") + c.name;
        if (c.source != nullptr)
            writeSource (juce::String ("Real/") + c.name + ".v", c.source);

        Code::ProjectRecord project (c.projectFlags, projectName, c.templates);
        if (c.templates != nullptr)
        {
            // The flag selects DSP-language templates when the builder uses dspLanguage, and C++
            // templates otherwise (as for CppTone).
            const auto created = project.createProjectFiles (projectName, c.builderFlags != 0);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
        }
        project.optimisation = 1;
        // Only effects are built with the host, so only they are reloaded into the processor and
        // played through play(). Sounds and synths are loaded straight from the library below.
        Code::Builder builder (project, c.builderFlags, c.projectFlags == 0 ? &host : nullptr);
        runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();

        const auto library = buildFolder().getChildFile (juce::String (c.name) + ".so");
        ASSERT_TRUE (library.existsAsFile());
        // This list is sorted, as the binary searches below require.
        const auto exports = plainExports (library);
        EXPECT_EQ ((int) exports.size(), c.exportCount);
        for (const auto& name : common)
            EXPECT_TRUE (std::binary_search (exports.begin(), exports.end(), name)) << name;
        EXPECT_TRUE (std::binary_search (exports.begin(), exports.end(), std::string (c.firstExport)));
        for (const auto& name : effect)
            EXPECT_EQ (std::binary_search (exports.begin(), exports.end(), name),
                       c.projectFlags != Code::ProjectRecord::instrument)
                << name;

        // Sounds and notes play a tenth of a second; the effect was reloaded into the
        // processor and plays a block of the ramp.
        const int frames = c.projectFlags == 0 ? 64 : 4800;
        // Both channels start at -1 so that any sample a sound leaves unwritten misses its
        // reference.
        std::vector<float> left ((size_t) frames, -1.0f), right ((size_t) frames, -1.0f);
        float* outputs[] { left.data(), right.data() };

        if (c.projectFlags == 0)
        {
            // play() returns one channel, and no effect case has a right reference.
            left = play (frames);
        }
        else if (c.projectFlags == Code::ProjectRecord::sound)
        {
            // Through the loader for other hosts.
            MiniPlugin::Sound::Library sounds;
            std::string error;
            ASSERT_TRUE (sounds.load (library.getFullPathName().toStdString(), &error)) << error;
            // The Sound is created at the same 48 kHz rate that the reference sines assume.
            auto sound = sounds.create ((float) sampleRate, &error);
            ASSERT_TRUE (sound) << error;
            // The library must report two channels when a right reference exists, and one
            // otherwise.
            EXPECT_EQ (sound.channels(), c.right != nullptr ? 2 : 1);
            EXPECT_EQ (sound.process (outputs, frames), 0);
        }
        else
        {
            // One note, driven through the synth exports.
            void* module = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            // RTLD_NOW resolves every symbol at load time, so a library with unresolved references
            // fails here rather than mid-play.
            ASSERT_NE (module, nullptr) << ::dlerror();
            auto create = reinterpret_cast<MiniPlugin::Synth::CreateFunction> (::dlsym (module, "synthCreate"));
            auto start = reinterpret_cast<MiniPlugin::Note::StartFunction> (::dlsym (module, "noteOnStart"));
            auto stop = reinterpret_cast<MiniPlugin::Note::StopFunction> (::dlsym (module, "noteOnStop"));
            auto process = reinterpret_cast<MiniPlugin::Note::ProcessFunction> (::dlsym (module, "noteProcess"));
            auto destroy = reinterpret_cast<MiniPlugin::Synth::DestroyFunction> (::dlsym (module, "synthDestroy"));
            ASSERT_TRUE (create != nullptr && start != nullptr && stop != nullptr && process != nullptr
                         && destroy != nullptr);
            // The synth is created at the 48 kHz rate the references use.
            auto* synth = static_cast<MiniPlugin::Synth*> (create ((float) sampleRate));
            ASSERT_NE (synth, nullptr);
            auto* note = synth->notes[2];
            // The note is pitch 60 at velocity 0.5, which is what the middleC references describe.
            EXPECT_EQ (start (note, 60, 0.5f), 0);
            bool sounding = false;
            // One 4800-frame call fills the tenth of a second checked below and must report that
            // the note is still sounding.
            EXPECT_EQ (process (note, outputs, frames, &sounding), 0);
            EXPECT_TRUE (sounding);

            // Only Keys has a release time, so only its note is stopped and played out.
            if (c.releaseSeconds > 0)
            {
                bool hasRelease = false;
                EXPECT_EQ (stop (note, 0.5f, &hasRelease), 0);
                // The release tail is played in 64-frame blocks, so its length is only measured to
                // a block.
                std::vector<float> tail (64), tailRight (64);
                float* tailOutputs[] { tail.data(), tailRight.data() };
                int released = 0;
                // The loop is capped at twice the release time, so a note that never stops ends
                // the loop and then fails the check below. For Keys the cap is 24480 samples.
                while (sounding && released < 2 * (int) (c.releaseSeconds * sampleRate))
                {
                    EXPECT_EQ (process (note, tailOutputs, 64, &sounding), 0);
                    released += 64;
                }
                EXPECT_FALSE (sounding);
                // Keys should stop after 12240 samples, which lies inside the 192nd block (12288
                // samples). That is within the 64-sample margin.
                EXPECT_NEAR (released, c.releaseSeconds * sampleRate, 64);
                EXPECT_NEAR (tail[63], 0.0f, 1e-3f) << "silent when it stops";
            }
            // The synth is destroyed before dlclose, while its code is still mapped.
            destroy (synth);
            ::dlclose (module);
        }

        // The first sample off the reference, on either channel; every case is checked.
        for (int i = 0; i < frames; ++i)
        {
            const bool leftOff = std::abs (left[(size_t) i] - c.left (i)) > c.tolerance;
            const bool rightOff = c.right != nullptr && std::abs (right[(size_t) i] - c.right (i)) > c.tolerance;
            if (leftOff || rightOff)
            {
                ADD_FAILURE() << "sample " << i << ": left " << left[(size_t) i] << " where the reference is "
                              << c.left (i)
                              << (c.right != nullptr ? ", right " + std::to_string (right[(size_t) i])
                                          + " where the reference is " + std::to_string (c.right (i))
                                                     : std::string());
                // Stopping at the first mismatch keeps the failure output to one line per case.
                break;
            }
        }
    }
}
} // namespace WorkspaceTest
