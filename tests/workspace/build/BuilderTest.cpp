// Builds of real projects: the real vemra driver and clang++-14, the real build tool, real
// child processes, real files, and the mini-plugin played through a real processor.
#include "BuildFixture.h"
#include "platform/ElfSymbolTable.h"

#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"
#include "support/FileIdentity.h"
#include "support/ToolRun.h"
#include "toolchain/TextResources.h"
#include "toolchain/ToolExtraction.h"

#include <gmock/gmock.h>

#include <miniplugin.hpp>
#include <plugin.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;

// Comparisons below wrap both sides in this, so a failing EXPECT_EQ prints the two texts as
// std::string rather than as juce::String objects.
std::string str (const juce::String& s) { return s.toStdString(); }

// One Gain dial with range 0 to 4 and initial value 0.5. An effect whose formula is x *
// parameters[0].value therefore plays rampAt (i) * 0.5 until the dial is moved.
const juce::String gainControls = "        parameters.add (MiniPlugin::Dial (\"Gain\", 0.0f, 4.0f, 0.5f));\n";

// Where a successful build installs its mini-plugin: after a build of MyEffect it should hold only
// MyEffect.so.
juce::File buildFolder() { return Code::getProjectsFolder().getChildFile ("build"); }
// Holds the include objects, their temporary .part.o files and each builder's capsule workspace,
// which must be a child of this folder.
juce::File cacheFolder() { return Code::getToolchainFolder().getChildFile ("cache"); }

// Lists the names of the files and folders directly inside folder that match the wildcard pattern,
// skipping hidden ones and not recursing. Tests use it to see what a build left behind, such as
// the include-*.o count in the cache.
juce::StringArray namesIn (const juce::File& folder, const juce::String& pattern = "*")
{
    juce::StringArray names;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, pattern))
        names.add (file.getFileName());
    // Case-sensitive sort, so joined lists compare the same way on every run.
    names.sort (false);
    return names;
}
} // namespace

// Builds the same project twice, release and then debug. Each time it checks the status sequence,
// the exact command lines, the build tool's job, the cleanup, the installed plug-in's sound and
// the source capsule inside it.
TEST_F (BuildFixture, ReleaseAndDebugBuildsOfACppEffectRunTheirStepsInOrderAndPlayTheNewSound)
{
    // The Background file has no extension. It must still reach the job's file list last and be
    // carried in the capsule.
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * parameters[0].value"));
    writeSource ("Background", "#define BACKGROUND \"iVBORw0KGgo=\"\n");

    // Release runs first, so the debug build replaces a loaded release sound. Its distinct output
    // then proves that the reload took the new binary.
    for (const bool debug : { false, true })
    {
        SCOPED_TRACE (debug ? "debug" : "release");
        Code::ProjectRecord project (0);
        // Shows up as -O2 in the release options and as the job's optimisation field in both
        // builds. The debug options carry no -O flag at all.
        project.optimisation = 2;
        const auto folder = Code::getProjectsSourceFolder();

        // An unsaved edit: the build saves it before compiling.
        auto& document = project.getSource (0).getDocument();
        // The debug formula adds 1.0f, so its output differs from the release sound that is still
        // loaded from the first pass.
        document.replaceAllContent (effectSource (
            "MyEffect", gainControls, debug ? "x * parameters[0].value + 1.0f" : "x * parameters[0].value"));

        // Flag 0 is a release build. The capsule workspace already exists once the builder is
        // constructed, before any advance, and the status and progress show nothing run yet.
        InspectableBuilder builder (project, debug ? Code::Builder::debugBuild : 0, &host);
        const auto capsule = builder.getCapsuleWorkspace();
        ASSERT_TRUE (capsule.isDirectory());
        ASSERT_TRUE (capsule.isAChildOf (cacheFolder()));
        EXPECT_EQ (builder.getStatusText(), "Initialising...");
        EXPECT_EQ (builder.getProgress(), 0.0);

        // runBuild returns the status texts the builder passed through, in order.
        const auto statuses = runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();

        // The release build ends on "Build successful." and has one step more than debug (9
        // against 8). The debug build stops at "Reloading plugin...".
        juce::StringArray expected { "Saving project...",   "Compiling plugin...", "Compiling includes...",
                                     "Embedding source...", "Linking plugin...",   "Cleaning build files...",
                                     "Reloading plugin..." };
        if (! debug)
            expected.add ("Build successful.");
        EXPECT_EQ (str (statuses.joinIntoString (" | ")), str (expected.joinIntoString (" | ")));
        EXPECT_EQ (builder.getNumSteps(), debug ? 8 : 9);
        EXPECT_EQ (builder.getProgress(), 1.0);

        // The command lines the driver was given, in order.
        const auto data = Code::getToolchainFolder().getFullPathName();
        const auto include = Code::getSdkIncludePath();
        // Wraps a path in double quotes without escaping, which matches the builder's own quoting
        // for these test paths because they hold no quote.
        const auto quoted = [] (const juce::String& path) { return "\"" + path + "\""; };
        // The exact option strings, double spaces included. Debug adds template-tree diagnostics
        // and _DEBUG but no -O flag and no -fexceptions. Release adds -gcodeview, -O2 and
        // -fexceptions.
        const auto options = debug ? "-std=c++17 -g -fdiagnostics-show-template-tree -iquote . -I " + quoted (data)
                + " -I " + quoted (include) + "  -D_DEBUG -DPLUGIN_NAME=MyEffect"
                                   : "-std=c++17 -g -gcodeview -O2 -iquote . -I " + quoted (data) + " -I "
                + quoted (include) + " -fexceptions  -DPLUGIN_NAME=MyEffect";
        // The vemra driver inside the toolchain folder compiles and links every unit.
        const auto compiler = quoted (data + "/vemra");
        const auto lines = builder.getCommandLines();
        // Five tools in order: the plug-in compile, the include compile, the bundle job, the
        // embedded-source compile and the link.
        ASSERT_EQ (lines.size(), 5) << str (lines.joinIntoString ("\n"));
        // The plug-in source is named relative to the project folder. Its dependency list goes to
        // 0.d in the capsule through -MMD -MF.
        EXPECT_EQ (str (lines[0]),
                   str (compiler + " -c \"MyEffect.cpp\" " + options + " -MMD -MF "
                        + quoted (capsule.getChildFile ("0.d").getFullPathName())));
        // The include unit is compiled to a temporary .part.o whose name varies, so only the start
        // and the end of the line are checked.
        EXPECT_TRUE (lines[1].startsWith (compiler + " -c " + quoted (include + "/include.cpp") + " -o \""));
        EXPECT_TRUE (lines[1].endsWith (".part.o\" " + options)) << str (lines[1]);
        // The build tool's bundle command reads its job from bundle.json in the capsule workspace.
        EXPECT_EQ (str (lines[2]),
                   str (quoted (Code::getToolPath().getFullPathName()) + " bundle "
                        + quoted (capsule.getChildFile ("bundle.json").getFullPathName())));
        // The embedded source that the bundle step writes is compiled with the same options as the
        // plug-in.
        EXPECT_EQ (str (lines[3]),
                   str (compiler + " -c " + quoted (capsule.getChildFile ("source.cpp").getFullPathName()) + " -o "
                        + quoted (capsule.getChildFile ("source.o").getFullPathName()) + " " + options));
        // The link names the cached include object, not the .part.o, together with source.o and
        // the plug-in object, and writes MyEffect.so into the project folder.
        EXPECT_EQ (str (lines[4]),
                   str (compiler + " -g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll "
                        + quoted (builder.getIncludeObject().getFullPathName()) + " "
                        + quoted (capsule.getChildFile ("source.o").getFullPathName())
                        + " \"MyEffect.o\" -o \"MyEffect.so\""));

        // The job the build tool was given.
        const auto job = juce::JSON::parse (capsule.getChildFile ("bundle.json"));
        // The job points the tool at the project source folder and the SDK include path. The mode
        // is cpp for a C++ project and vemra for a DSP-language one (see the step-table test).
        EXPECT_EQ (job["root"].toString(), folder.getFullPathName());
        EXPECT_EQ (job["sdk"].toString(), include);
        EXPECT_EQ (job["kind"].toString(), "effect");
        EXPECT_EQ (job["mode"].toString(), "cpp");
        EXPECT_EQ (job["entry"].toString(), "MyEffect.cpp");
        // The project's own files: the entry first, the background last, anything else the
        // installed project holds (the template's header) between them.
        const auto* files = job["files"].getArray();
        // A missing or non-array files entry ends this pass here rather than dereferencing null
        // below.
        ASSERT_NE (files, nullptr);
        ASSERT_GE (files->size(), 2);
        EXPECT_EQ (files->getFirst().toString(), "MyEffect.cpp");
        EXPECT_EQ (files->getLast().toString(), "Background");
        for (const auto& file : *files)
            EXPECT_TRUE (folder.getChildFile (file.toString()).existsAsFile()) << str (file.toString());
        // The optimisation travels as the compiler flag text. sourceTime only has to be a positive
        // time.
        EXPECT_EQ (job["optimisation"].toString(), "-O2");
        EXPECT_GT ((juce::int64) job["sourceTime"], 0);

        // Saved, built, cleaned up, installed, loaded and playing.
        EXPECT_EQ (folder.getChildFile ("MyEffect.cpp").loadFileAsString(), document.getAllContent());
        // The cleanup step removed objects and dependency files, and the .so was moved out to the
        // build folder.
        for (const auto& name : namesIn (folder))
            EXPECT_FALSE (name.endsWith (".o") || name.endsWith (".d") || name.endsWith (".so")) << str (name);
        // Exactly one file, so no backup of an earlier build is left beside the new one.
        EXPECT_EQ (str (namesIn (buildFolder()).joinIntoString (" ")), "MyEffect.so");
        ASSERT_TRUE (host.isPluginLoaded());
        // Gain stays at its initial 0.5. Where the ramp is 0.2, release plays 0.1 and debug plays
        // 1.1.
        const auto out = play();
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 0.5f + (debug ? 1.0f : 0.0f)) << i;

        // The capsule inside the mini-plugin gives the saved project back.
        const auto capsuleBytes = Tarpo::readSourceCapsule (buildFolder().getChildFile ("MyEffect.so"));
        const auto contents = Tarpo::unpackSourceCapsule (Tarpo::viewOf (capsuleBytes));
        EXPECT_EQ (contents.manifest["name"].toString(), "MyEffect");
        juce::StringArray carried;
        for (const auto& entry : contents.entries)
        {
            carried.add (entry.name);
            if (entry.name == "project/MyEffect.cpp")
            {
                // The carried source is the saved editor text, not the text that was on disk
                // before the build.
                EXPECT_EQ (entry.bytes.toString(), document.getAllContent());
            }
        }
        EXPECT_TRUE (carried.contains ("project/MyEffect.cpp")) << str (carried.joinIntoString (" "));
        EXPECT_TRUE (carried.contains ("project/Background")) << str (carried.joinIntoString (" "));

        if (! debug)
        {
            // The pause after success holds the builder for two seconds, then it ends.
            EXPECT_TRUE (builder.isBusy());
            // During the two-second pause advance keeps returning false. Once runBuild has driven
            // it to its end, advance returns true for good.
            EXPECT_FALSE (builder.advance());
            runBuild (builder);
            EXPECT_FALSE (builder.isBusy());
            EXPECT_TRUE (builder.advance());
        }
        else
        {
            // Debug builds have no success pause, so the last status shown is the reload step.
            EXPECT_EQ (builder.getStatusText(), "Reloading plugin...");
        }
    }

    // Release and debug builds never share an include object.
    EXPECT_EQ (namesIn (cacheFolder(), "include-*.o").size(), 2);
    // No temporary include object and no capsule workspace (source-*) outlives its builder.
    EXPECT_EQ (namesIn (cacheFolder(), "*.part.o").size(), 0);
    EXPECT_EQ (namesIn (cacheFolder(), "source-*").size(), 0) << "each builder removed its capsule workspace";
}
namespace
{
// Formats a Dial line with two decimals. For example, dial ("Gain", 0, 4, 0.5f) gives the same
// text as gainControls.
juce::String dial (const char* name, float min, float max, float initial)
{
    return "        parameters.add (MiniPlugin::Dial (\"" + juce::String (name) + "\", " + juce::String (min, 2) + "f, "
        + juce::String (max, 2) + "f, " + juce::String (initial, 2) + "f));\n";
}

// Same layout as dial but declares a Slider, so a row can change only the control's type.
juce::String slider (const char* name, float min, float max, float initial)
{
    return "        parameters.add (MiniPlugin::Slider (\"" + juce::String (name) + "\", " + juce::String (min, 2)
        + "f, " + juce::String (max, 2) + "f, " + juce::String (initial, 2) + "f));\n";
}
} // namespace

// Sets each control to a user value, rebuilds with edited declarations and checks which values are
// kept. A value survives only when name, type, initial value and range are unchanged and it still
// lies within the range. Otherwise the control restarts at its new initial value.
TEST_F (BuildFixture, ControlValuesSurviveARebuildOnlyWhereNameInitialValueTypeAndRangeStillMatch)
{
    struct Control
    {
        // The control keeps its index in both versions because all rows are concatenated in the
        // same order.
        juce::String before, after; // the control's line in each version
        float set;                  // the value the user gave it before the rebuild
        float expected;             // its value after the rebuild
    };
    // Offset's 0.75 falls outside the new range of -0.5 to 0.5, and Edge's -1 falls below its new
    // minimum of 0. Both restart at 0, the initial value.
    const Control controls[] = {
        { dial ("Gain", 0, 4, 0.5f), dial ("Gain", 0, 4, 0.5f), 1.5f, 1.5f },        // unchanged: kept
        { dial ("Offset", -1, 1, 0), dial ("Offset", -0.5f, 0.5f, 0), 0.75f, 0.0f }, // now out of range
        { dial ("Width", 0, 1, 0.5f), dial ("Width", 0, 1, 0.25f), 0.9f, 0.25f },    // initial changed
        { dial ("Drive", 0, 1, 0.1f), dial ("Heat", 0, 1, 0.2f), 0.6f, 0.2f },       // renamed
        { dial ("Mode", 0, 1, 0.3f), slider ("Mode", 0, 1, 0.3f), 0.8f, 0.3f },      // type changed
        { dial ("Level", 0, 1, 0.3f), dial ("Level", 0, 1, 0.3f), 0.7f, 0.7f },      // unchanged: kept
        { dial ("Edge", -1, 1, 0), dial ("Edge", 0, 1, 0), -1.0f, 0.0f },            // minimum moved past it
    };
    juce::String before, after;
    for (const auto& c : controls)
    {
        before << c.before;
        after << c.after;
    }
    // Appended after the seven rows, so it becomes control 7 and has no earlier value to keep.
    after << dial ("Extra", 0, 1, 0.4f); // new: starts at its initial value

    // Uses only Gain and Offset. After the rebuild these are 1.5 and 0, so every sample should be
    // rampAt (i) * 1.5.
    const juce::String formula = "x * parameters[0].value + parameters[1].value";
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", before, formula));
    Code::ProjectRecord project (0);
    {
        Code::Builder first (project, Code::Builder::debugBuild, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }

    // The values go in through the processor, as a user's turns would, and are read back before
    // the rebuild to show they took.
    for (int i = 0; i < (int) std::size (controls); ++i)
        processor.setControlValue (i, controls[i].set, false);
    for (int i = 0; i < (int) std::size (controls); ++i)
        ASSERT_FLOAT_EQ (controlValue (i), controls[i].set) << i;

    // Only the editor holds the new declarations; the second build's save step writes them to
    // disk.
    project.getSource (0).getDocument().replaceAllContent (effectSource ("MyEffect", after, formula));
    Code::Builder second (project, Code::Builder::debugBuild, &host);
    runBuild (second);
    ASSERT_FALSE (second.hasFailed()) << second.getLog();
    // Plug-in compile, bundle, source compile and link. No include compile, because the first
    // debug build left its object in the cache.
    EXPECT_EQ (second.getCommandLines().size(), 4) << "the second build takes the include object from the cache";

    for (int i = 0; i < (int) std::size (controls); ++i)
        EXPECT_FLOAT_EQ (controlValue (i), controls[i].expected) << "control " << i;
    // The new Extra control starts at its declared 0.4.
    EXPECT_FLOAT_EQ (controlValue ((int) std::size (controls)), 0.4f);

    // The sound computes with the values it was given.
    const auto out = play();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 1.5f + 0.0f) << i;
}

// What the host hears across rebuilds: an audio thread plays a constant input in the host's
// block size at the host's pace while the window's builds replace a sound that outputs a
// constant of its own with one that outputs another. Every block must be wholly the old
// sound or wholly the new one, the old until the new takes over: never a block of neither,
// and never one that passes the input through unprocessed (a dry burst), the block at the
// exchange included.
TEST_F (BuildFixture, ARebuiltSoundTakesOverFromTheOldOneWithoutPassingTheInputThroughWhileItLoads)
{
    // The input and the three levels are distinct exact values, so a block's constant output
    // identifies which sound produced it, or reveals dry input.
    constexpr float input = 0.25f;
    const float levels[] = { 0.5f, 0.75f, 0.125f };
    // Multiplying x by zero makes the output the constant level regardless of input.
    auto sourceFor = [] (float level) {
        return effectSource ("MyEffect", "", "0.0f * x + " + juce::String (level, 3) + "f");
    };

    Code::ProjectRecord project (0);
    writeSource ("MyEffect.cpp", sourceFor (levels[0]));
    {
        Code::Builder first (project, 0, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }

    // Tracks the sound loaded now: the second run starts from the sound the first run ended with.
    float playing = levels[0];
    for (const int frames : { 64, 512 })
    {
        SCOPED_TRACE (juce::String (frames) + " frames");
        // The processor is prepared for each block size before that run's audio thread starts.
        processor.setRateAndBufferSizeDetails (48000.0, frames);
        processor.prepareToPlay (48000.0, frames);

        // Each block's output: the level it held throughout, or the input's level for a
        // block with any unprocessed sample, or -1 for one that was neither.
        std::vector<float> heard;
        // The thread stops once the reserved capacity is filled. So push_back never reallocates,
        // and a build that runs too long ends the recording instead of growing it without bound.
        heard.reserve (100000);
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, frames);
            juce::MidiBuffer midi;
            // One block's duration in whole microseconds: 64 frames give 1333 µs and 512 frames
            // give 10666 µs.
            const auto period = std::chrono::microseconds (frames * 1000000 / 48000);
            // Sleeping until an absolute schedule keeps the host's pace even when processBlock
            // takes part of the period.
            auto next = std::chrono::steady_clock::now();
            while (! stop.load() && heard.size() < heard.capacity())
            {
                for (int c = 0; c < 2; ++c)
                    std::fill_n (buffer.getWritePointer (c), frames, input);
                processor.processBlock (buffer, midi);

                // A block's level starts as its first sample. Any sample equal to the input marks
                // it dry, and dry wins. Any other differing sample marks it -1. All 0.5 gives 0.5;
                // half 0.5 and half 0.75 gives -1; any 0.25 gives 0.25.
                const float first = buffer.getSample (0, 0);
                float level = first;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < frames; ++i)
                        if (const float sample = buffer.getSample (c, i); sample == input)
                            level = input;
                        else if (sample != first && level != input)
                            level = -1.0f;
                heard.push_back (level);

                next += period;
                std::this_thread::sleep_until (next);
            }
        });

        // Each run rebuilds to a level the other run never uses, so a leftover sound from the
        // previous run would show up.
        const float rebuilt = frames == 64 ? levels[1] : levels[2];
        // The edit and the rebuild happen while the audio thread keeps playing blocks.
        project.getSource (0).getDocument().replaceAllContent (sourceFor (rebuilt));
        Code::Builder rebuild (project, 0, &host);
        runBuild (rebuild);
        EXPECT_FALSE (rebuild.hasFailed()) << rebuild.getLog();

        // Recording stops only after the build has ended, so the blocks after the exchange are
        // captured too.
        stop = true;
        audio.join();

        // The levels heard in order, each once per run of blocks.
        std::vector<float> runs;
        // Counts dry blocks and blocks of neither sound over the whole recording, not just near
        // the exchange.
        int dry = 0, neither = 0;
        for (const float level : heard)
        {
            dry += level == input ? 1 : 0;
            neither += level == -1.0f ? 1 : 0;
            // Collapses consecutive equal levels. Old then new is the only accepted order, with no
            // return to the old sound.
            if (runs.empty() || runs.back() != level)
                runs.push_back (level);
        }

        // Dry time in milliseconds is blocks × frames / 48. For example, three 512-frame blocks
        // would be 32 ms.
        std::cout << frames << "-frame blocks: " << heard.size() << " played across a rebuild, " << dry
                  << " with unprocessed input (" << dry * frames * 1000.0 / 48000.0 << " ms), " << neither
                  << " of neither sound\n";
        // The audio thread makes the exchange itself at the start of a block, so however
        // late the build's thread runs on a loaded machine, no block finds it under way.
        EXPECT_EQ (dry, 0);
        EXPECT_EQ (neither, 0);
        EXPECT_EQ (runs, (std::vector<float> { playing, rebuilt }));
        // The second run's old sound is the one this run loaded.
        playing = rebuilt;
    }
}

TEST_F (BuildFixture, AHomeWhosePathHoldsADoubleQuoteAndABlankBuildsAndPlaysAsAnyOther)
{
    // Every path reaches the tools as one argument, whatever it holds.
    const auto quotedHome = home.home() / "Say \"hi\" there";
    // HOME and the XDG folders are moved under a folder whose name holds a double quote and a
    // blank. The toolchain folder follows them there, as the assertion checks.
    ASSERT_TRUE (std::filesystem::create_directories (quotedHome));
    home.setVariable ("HOME", quotedHome.string());
    home.setVariable ("XDG_DATA_HOME", (quotedHome / ".local" / "share").string());
    home.setVariable ("XDG_CONFIG_HOME", (quotedHome / ".config").string());
    ASSERT_TRUE (Code::getToolchainFolder().getFullPathName().contains ("Say \"hi\" there"));

    // Installs a fresh toolchain into the new home, so every tool path carries the quote.
    const auto installed = Code::installToolchain();
    ASSERT_TRUE (installed.succeeded()) << installed.error;
    // The build compiles this small include unit from the quoted SDK path.
    ASSERT_TRUE (Code::getSdkIncludeFolder()
                     .getChildFile ("include.cpp")
                     .replaceWithText ("#include <vemra.h>\n\nnamespace vemra\n{\nint includeUnitLinked = 1;\n}\n"));
    // Without this, the builder could reuse an include object it remembers from before the home
    // moved, and the include unit would never be compiled under the new path.
    Code::Builder::forgetIncludeObjects();

    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * 3.0f"));
    Code::ProjectRecord project (0);
    Code::Builder builder (project, Code::Builder::debugBuild, &host);
    runBuild (builder);

    ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
    ASSERT_TRUE (host.isPluginLoaded());
    // The sound scales by a constant 3, so sample 5 must be three times the ramp.
    EXPECT_FLOAT_EQ (play()[5], rampAt (5) * 3.0f);
}

TEST_F (BuildFixture, ACompileErrorOrAMiniPluginThatWillNotLoadFailsTheBuildAndThePreviousKeepsPlaying)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * parameters[0].value"));
    Code::ProjectRecord project (0);
    {
        Code::Builder first (project, Code::Builder::debugBuild, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }
    // The installed binary's bytes, which the failed builds below must leave untouched.
    const auto installed = buildFolder().getChildFile ("MyEffect.so").loadFileAsString();
    // The previous sound is still loaded, still plays gain 0.5, and its installed file is byte for
    // byte the same.
    auto expectThePreviousPlaying = [&] {
        ASSERT_TRUE (host.isPluginLoaded());
        const auto out = play();
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 0.5f) << i;
        EXPECT_TRUE (buildFolder().getChildFile ("MyEffect.so").loadFileAsString() == installed);
    };

    // A compile error: the build stops at its step with the compiler's diagnostics.
    project.getSource (0).getDocument().replaceAllContent (
        effectSource ("MyEffect", gainControls, "x * undefinedGain"));
    {
        // A release builder, so the failure also has to keep the earlier debug build in place.
        InspectableBuilder broken (project, 0, &host);
        const auto statuses = runBuild (broken);
        // A failing step keeps its status text with " failed." appended.
        EXPECT_EQ (statuses[statuses.size() - 1], "Compiling plugin... failed.");
        // Only the plug-in compile ran; nothing after it started.
        EXPECT_EQ (broken.getCommandLines().size(), 1);
        // The compiler's diagnostic reaches the log with file, line and column, which depend on
        // effectSource's layout.
        EXPECT_THAT (str (broken.getLog()),
                     HasSubstr ("MyEffect.cpp:17:37: error: use of undeclared identifier 'undefinedGain'"));
        expectThePreviousPlaying();
    }

    // It compiles and links but has no effect exports: the host cannot load it.
    project.getSource (0).getDocument().replaceAllContent ("#include <plugin.h>\n\nint notAnEffect = 1;\n");
    {
        // The source includes plugin.h and compiles and links, but the reload cannot use it.
        Code::Builder unloadable (project, 0, &host);
        const auto statuses = runBuild (unloadable);
        EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
        EXPECT_THAT (str (unloadable.getLog()), HasSubstr ("Could not load the compiled mini-plugin.\n"));
        expectThePreviousPlaying();
        // The rejected binary is not installed, so it stays in the project folder.
        EXPECT_TRUE (Code::getProjectsSourceFolder().getChildFile ("MyEffect.so").existsAsFile())
            << "the binary that failed stays in the project folder";
        // The build folder still holds only the previous MyEffect.so.
        EXPECT_EQ (namesIn (buildFolder()).size(), 1) << "no backup left behind";
    }
}

// Each case breaks one precondition and expects the build to stop with a message naming it. The
// cases run in order in one fixture and their changes persist: the driver deleted in the fourth is
// still gone in the fifth, which fails before any tool runs.
TEST_F (BuildFixture, FailuresBeforeTheFirstCompileNameTheirCause)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    const auto data = Code::getToolchainFolder();

    // The fields are the cause's label, a setup that disturbs the state and returns the project,
    // the last status, the start of the log, and how many command lines were started before the
    // failure.
    struct Case
    {
        const char* cause;
        std::function<std::unique_ptr<Code::ProjectRecord>()> arrange;
        const char* status;
        juce::String message;
        int commandLines;
    };
    // The project is created before the disk copy changes, so the editor edit and the newer file
    // conflict and saving refuses. In the Sound case, the empty text lookup at the builder leaves
    // no adapter text to write.
    const Case cases[] = {
        { "the sound's name is not an identifier",
          [] {
              writeSource ("My Effect.cpp", "");
              return std::make_unique<Code::ProjectRecord> (0, "My Effect");
          },
          "Initialising... failed.",
          "Invalid sound name \"My Effect\": use letters, digits and underscores, starting with a letter or "
          "underscore.\n",
          0 },
        { "a source changed both on disk and in the editor",
          [] {
              auto project = std::make_unique<Code::ProjectRecord> (0);
              project->getSource (0).getDocument().insertText (0, "// mine\n");
              writeSource ("MyEffect.cpp", "// theirs\n");
              return project;
          },
          "Saving project... failed.", "Could not save project source.\n", 0 },
        { "the Sound adapter is not carried",
          [] {
              writeSource ("Pad.v", "");
              return std::make_unique<Code::ProjectRecord> (Code::ProjectRecord::sound, "Pad");
          },
          "Compiling plugin... failed.", "Could not install the Vemra Sound adapter.\n", 0 },
        { "the compiler driver is missing",
          [data] {
              EXPECT_TRUE (data.getChildFile ("vemra").deleteFile());
              return std::make_unique<Code::ProjectRecord> (0);
          },
          "Compiling plugin... failed.", "Could not launch build tool: \"" + data.getFullPathName() + "/vemra\" -c ", 1 },
        { "the cache folder cannot be made",
          [data] {
              EXPECT_TRUE (data.getChildFile ("cache").deleteRecursively());
              EXPECT_TRUE (data.getChildFile ("cache").replaceWithText ("not a folder"));
              return std::make_unique<Code::ProjectRecord> (0);
          },
          "Initialising... failed.", "Could not create source capsule workspace.\n", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cause);
        auto project = c.arrange();
        // The lookup returns an empty string for every name; only the Sound case reaches a step
        // that asks it for text.
        InspectableBuilder builder (*project, Code::Builder::dspLanguage, &host,
                                    [] (const juce::String&) { return juce::String(); });
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], c.status);
        EXPECT_TRUE (builder.getLog().startsWith (c.message)) << builder.getLog();
        EXPECT_EQ (builder.getCommandLines().size(), c.commandLines);
        EXPECT_FALSE (builder.isBusy());
        // Once ended, advance keeps returning true, and the failed status is not replaced.
        EXPECT_TRUE (builder.advance()) << "an ended build stays ended";
    }
}

TEST_F (BuildFixture, FailuresLaterInTheBuildNameTheirCause)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);

    // Steps on until the step with that message has started, then waits for its tool to
    // end: the next tick runs the following step.
    auto runUntilAfter = [] (Code::Builder& builder, const juce::String& message) {
        // The build must not end before the named step starts; advance returns true only once a
        // build has ended.
        while (builder.getStatusText() != message)
        {
            ASSERT_FALSE (builder.advance()) << builder.getLog();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        // Waits for the named step's tool to exit, so the next advance runs the step after it.
        while (builder.isBusy())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };

    {
        // Deleting the workspace after the include compile leaves the bundle step with nowhere to
        // write its job.
        SCOPED_TRACE ("the capsule workspace was deleted during the build");
        Code::Builder builder (project, 0, &host);
        runUntilAfter (builder, "Compiling includes...");
        ASSERT_TRUE (builder.getCapsuleWorkspace().deleteRecursively());
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], "Embedding source... failed.");
        EXPECT_EQ (str (builder.getLog()), "Could not stage source embedding job.\n");
    }

    {
        SCOPED_TRACE ("the build tool cannot be written into the data folder");
        // Removes every installed copy of the build tool, so the embedding step has to write it
        // anew under the limit below.
        for (const auto& file :
             Code::getToolchainFolder().findChildFiles (juce::File::findFiles, false, "Vemra Tarpo-*"))
            file.deleteFile();

        Code::Builder builder (project, 0, &host);
        runUntilAfter (builder, "Compiling includes...");

        // No file may grow beyond 64 KiB now: the tool (over a megabyte) cannot be written.
        rlimit saved {};
        // The current limit is saved, so the process can be given it back right after the one
        // tick.
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ would otherwise end the test process when a write passes the limit. Ignored, the
        // write just fails.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        // This single tick runs the embedding step, which tries to write the tool under the 64 KiB
        // limit.
        builder.advance();
        // Restored at once, so nothing else in the run is limited.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);

        EXPECT_EQ (builder.getStatusText(), "Embedding source... failed.");
        EXPECT_EQ (str (builder.getLog()), "The native source embedding helper is not installed.\n");
        // A partly written tool must not remain under any name containing the tool's name.
        EXPECT_TRUE (
            Code::getToolchainFolder().findChildFiles (juce::File::findFiles, false, "*Vemra Tarpo*").isEmpty())
            << "no part of the tool was left behind";
    }

    {
        // A plain file where the build folder should be makes installation fail after a successful
        // compile and link.
        SCOPED_TRACE ("the build folder is not a folder");
        ASSERT_TRUE (buildFolder().deleteRecursively());
        ASSERT_TRUE (buildFolder().replaceWithText ("not a folder"));
        Code::Builder builder (project, 0, &host);
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
        EXPECT_EQ (str (builder.getLog()),
                   "Could not install the mini-plugin; the compiled binary remains in the project folder.\n");
        EXPECT_TRUE (Code::getProjectsSourceFolder().getChildFile ("MyEffect.so").existsAsFile());
    }
}

TEST_F (BuildFixture, DeletingABuilderDuringACompileKillsTheCompilerAndLeavesNothingBehind)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);

    // Catches the builder during each of its two compiles in turn.
    for (const char* step : { "Compiling plugin...", "Compiling includes..." })
    {
        SCOPED_TRACE (step);
        // Held by pointer so it can be destroyed in the middle of a compile.
        auto builder = std::make_unique<InspectableBuilder> (project, 0, &host);
        const auto capsule = builder->getCapsuleWorkspace();

        // Ticks until the wanted step's compiler is running.
        while (! (builder->getStatusText() == step && builder->toolIsRunning()))
        {
            ASSERT_FALSE (builder->advance()) << builder->getLog();
            // Reaching the embedding step means the compile finished before the builder could be
            // destroyed during it.
            ASSERT_NE (builder->getStatusText(), "Embedding source...") << "the compile ended before it was caught";
        }

        const auto pid = (pid_t) builder->toolProcessId();
        ASSERT_GT (pid, 0);
        // Destroying the builder must end the running compiler and remove what the build had made.
        builder.reset();

        // A killed but unreaped child would still have a /proc entry, so its absence shows it was
        // ended and collected.
        EXPECT_FALSE (juce::File ("/proc/" + juce::String (pid)).exists()) << "the compiler was ended and collected";
        EXPECT_FALSE (capsule.exists());
        // Neither a .part.o nor a finished include object from the interrupted compile remains in
        // the cache.
        EXPECT_TRUE (namesIn (cacheFolder(), "include-*").isEmpty()) << "no include object, torn or whole";
    }
}

TEST_F (BuildFixture, ABuilderOfOneStepReportsItsProgressWithoutDividingByZero)
{
    Code::ProjectRecord project (0);
    // No host: these ticks never reach a reload that needs one.
    InspectableBuilder builder (project, 0, nullptr);
    EXPECT_NEAR (builder.getProgress(), 0.0, 0.0);

    // Progress is the current step divided by the last step's index.
    const auto last = builder.getNumSteps() - 1;
    while (builder.getCurrentStep() < 1)
        builder.advance();
    // For example, with nine steps, step 1 reports 1/8 = 0.125.
    EXPECT_DOUBLE_EQ (builder.getProgress(), 1.0 / last);

    // With only one step the last index is 0. Progress still reads 0 before the step and 1 after
    // it, rather than dividing by zero.
    InspectableBuilder single (project, 0, nullptr);
    single.keepOnlyFirstStep();
    EXPECT_EQ (single.getProgress(), 0.0);
    // The first tick runs the only step and does not yet end the build.
    EXPECT_FALSE (single.advance());
    EXPECT_EQ (single.getProgress(), 1.0);
    // The next tick ends it. With no success step, the status stays at the first step's text.
    EXPECT_TRUE (single.advance());
    EXPECT_EQ (single.getStatusText(), "Saving project...");
}
namespace
{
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

TEST_F (BuildFixture, TheDspLanguageSynthAndSoundStepTablesStartTheirCommandLinesInOrder)
{
    // The recording script replaces the real driver. It is written with Unix line endings so the
    // shell can run it.
    const auto driver = Code::getToolchainFolder().getChildFile ("vemra");
    ASSERT_TRUE (driver.replaceWithText (recordingDriver, false, false, "\n"));
    ASSERT_TRUE (driver.setExecutePermission (true));

    // Each row gives the project kind, the builder flags, the sources to write, the expected
    // dependency compiles and link inputs, and the kind, mode and file list of the job.
    struct Case
    {
        int projectFlags, builderFlags;
        const char* name;
        std::vector<juce::String> sources;  // written into the project
        std::vector<juce::String> compiles; // the quoted sources of the dependency compiles
        const char* linked;                 // what the link adds before " -o "
        const char* kind;
        const char* mode;
        const char* files;
    };
    const auto include = Code::getSdkIncludePath();
    // DSP-language projects compile the adapter unit for their kind from the SDK include folder.
    // The C++ instrument compiles each of its .cpp files, and each compile writes its own .d file.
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
        // Sources go into a Tables subfolder of the project sources.
        for (const auto& source : c.sources)
            writeSource (juce::String ("Tables/") + source, "// " + source + "\n");

        // The project name carries the same Tables folder with a backslash separator. Optimisation
        // 5 should reach the tools as -Oz.
        Code::ProjectRecord project (c.projectFlags, juce::String ("Tables\\") + c.name);
        project.optimisation = 5;
        // Every case then compiles the include unit itself, so the expected include line sits
        // right after the dependency compiles.
        Code::Builder::forgetIncludeObjects();
        // No host, since the recorded outputs are empty files that nothing could load. The lookup
        // answers each adapter name with a one-line comment, which lets the Sound case check what
        // was written.
        Code::Builder builder (project, c.builderFlags, nullptr,
                               [] (const juce::String& name) { return "// adapter " + name + "\n"; });
        const auto statuses = runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
        // Instruments take ten steps and effects and sounds nine, whether the instrument is C++ or
        // DSP-language.
        EXPECT_EQ (builder.getNumSteps(), c.projectFlags == Code::ProjectRecord::instrument ? 10 : 9);

        const auto capsule = builder.getCapsuleWorkspace();
        const auto quoted = [] (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; };
        const auto compiler = quoted (Code::getToolchainFolder().getChildFile ("vemra"));
        const auto options = "-std=c++17 -g -gcodeview -Oz -iquote . -I " + quoted (Code::getToolchainFolder())
            + " -I \"" + include + "\" -fexceptions  -DPLUGIN_NAME=" + c.name;

        juce::StringArray expected;
        // The i-th dependency compile writes i.d, numbered from 0 in table order.
        for (size_t i = 0; i < c.compiles.size(); ++i)
            expected.add (compiler + " -c " + c.compiles[i] + " " + options + " -MMD -MF "
                          + quoted (capsule.getChildFile (juce::String ((int) i) + ".d")));
        // A placeholder for the include compile, whose temporary output name varies.
        expected.add ("include");
        expected.add (quoted (Code::getToolPath()) + " bundle " + quoted (capsule.getChildFile ("bundle.json")));
        expected.add (compiler + " -c " + quoted (capsule.getChildFile ("source.cpp")) + " -o "
                      + quoted (capsule.getChildFile ("source.o")) + " " + options);
        // The link always lists the include object and source.o first, then the row's own objects.
        expected.add (compiler + " -g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll "
                      + quoted (builder.getIncludeObject()) + " " + quoted (capsule.getChildFile ("source.o")) + " "
                      + c.linked + " -o \"" + c.name + ".so\"");

        auto lines = builder.getCommandLines();
        const int includeLine = (int) c.compiles.size();
        // Only a real include compile at that index is replaced by the placeholder; anything else
        // there makes the comparison fail.
        if (lines[includeLine].contains ("/include.cpp\" -o "))
            lines.set (includeLine, "include");
        EXPECT_EQ (str (lines.joinIntoString ("\n")), str (expected.joinIntoString ("\n")));

        const auto job = juce::JSON::parse (capsule.getChildFile ("bundle.json"));
        EXPECT_EQ (job["kind"].toString(), c.kind);
        EXPECT_EQ (job["mode"].toString(), c.mode);
        EXPECT_EQ (job["optimisation"].toString(), "-Oz");
        EXPECT_EQ (juce::JSON::toString (job["files"], true), c.files);
        // One dependency entry per dependency compile.
        EXPECT_EQ (job["dependencies"].size(), (int) c.compiles.size());

        EXPECT_TRUE (buildFolder().getChildFile (juce::String (c.name) + ".so").existsAsFile());
        // The project's own object was cleaned up after the link.
        EXPECT_FALSE (project.getFolder().getChildFile (juce::String (c.name) + ".o").exists()) << "cleaned up";
        if (c.projectFlags == Code::ProjectRecord::sound)
        {
            // A Sound build writes the adapter text it looked up into the shared SDK include
            // folder.
            EXPECT_EQ (Code::getSdkIncludeFolder().getChildFile ("VSound.cpp").loadFileAsString(),
                       "// adapter VSound.cpp\n");
        }
    }
}
namespace
{
/** The C names the shared object exports, sorted. */
std::vector<std::string> plainExports (const juce::File& library)
{
    // Exported function names are read from the ELF file, and names starting with _Z are dropped
    // as C++ mangled symbols. The result is sorted for binary_search. If the file cannot be
    // opened, the list is empty, and the count check fails.
    std::vector<std::string> names, plain;
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const int descriptor = ::open (library.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        Platform::ElfSymbolTable::readExportedFunctions (descriptor, names);
        ::close (descriptor);
    }
    for (const auto& name : names)
        if (name.rfind ("_Z", 0) != 0)
            plain.push_back (name);
    std::sort (plain.begin(), plain.end());
    return plain;
}

// The Gain dial starts at 2, so the effect plays 2 × rampAt (i).
const char* const gainEffect = R"(#include <vemra.h>

using namespace vemra::basic;

struct Fx : Effect
{
    Fx() { controls = { Dial ("Gain", 0, 4, 2) }; }
    void process() override { in * controls[0] >> out; }
};
)";

// A stereo Sound: the left channel plays the level (0.25) and the right plays twice it (0.5).
const char* const levelSound = R"(#include <vemra.h>

using namespace vemra::basic;

struct Pad : stereo::Sound
{
    Pad() { controls = { Dial ("Level", 0, 1, 0.25f) }; }
    void process() override
    {
        out.l = float (controls[0]);
        out.r = 2 * float (controls[0]);
    }
};
)";

// Each of its eight notes outputs its velocity, so a note started at velocity 0.5 plays a constant
// 0.5.
const char* const heldSynth = R"(#include <vemra.h>

using namespace vemra::basic;

struct Bell : Synth
{
    struct Ring : Note
    {
        void process() override { out = float (velocity); }
    };

    Bell() { notes.add<Ring> (8); }
};
)";

/** The project templates as the plug-in carries them, or, for the fuller synth kept only in
    the SDK's src folder, as that file reads. */
juce::String carriedTemplate (const juce::String& name) { return Code::findTextResourceText (name); }
// Reads the named file from the source tree's sdk/src folder.
juce::String sdkSourceTemplate (const juce::String& name)
{
    return juce::File (VEMRA_TEST_SOURCE_DIR).getChildFile ("sdk/src").getChildFile (name).loadFileAsString();
}

constexpr double sampleRate = 48000.0;
constexpr double middleC = 261.6255653005986; // 440 x 2^(-9/12), the note the synths are played
constexpr double twoPi = 6.283185307179586;

// A phase-zero sine at hz, sampled at the 48 kHz rate the sounds and synths are created with.
double sineAt (double hz, int i) { return std::sin (twoPi * hz * i / sampleRate); }

/** A straight attack from 0 to 1 over `attack` seconds, then held: the templates' envelopes up
    to their sustain. */
double attackAt (double attack, int i) { return std::min (1.0, i / (attack * sampleRate)); }
} // namespace

TEST_F (BuildFixture, TheDspLanguageStepTablesBuildRealSoundsThatExportTheirSetsAndPlay)
{
    // Every kind exports these five.
    const std::vector<std::string> common { "getBackground", "getControls", "getDebugData", "getMiniPluginABIVersion",
                                            "getVersion" };
    // Effects and sounds export these; synths do not.
    const std::vector<std::string> effect { "effectCreate", "effectDestroy", "effectOnControl", "effectOnPreset",
                                            "effectProcess" };
    using Sample = std::function<double (int)>;
    // A row either writes its own source or creates the project from templates; exactly one of
    // source and templates is set. The export counts include the five common names: effects 10,
    // sounds 35, synths 17.
    const struct
    {
        int projectFlags, builderFlags;
        const char* name;
        const char* source;                              // written as the project's .v, or
        juce::String (*templates) (const juce::String&); // the templates the project is created from
        const char* firstExport;                         // of the set that tells the kind
        int exportCount;
        // A null right means only the left channel is compared.
        Sample left, right; // what the effect makes of play()'s ramp, the Sound, or the note (pitch 60, velocity 0.5)
        // Zero demands exact equality, as for the constant outputs of Pad and Bell.
        double tolerance;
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
        // Only source rows write a .v file; template rows get their files from createProjectFiles
        // below.
        if (c.source != nullptr)
            writeSource (juce::String ("Real/") + c.name + ".v", c.source);

        Code::ProjectRecord project (c.projectFlags, projectName, c.templates);
        if (c.templates != nullptr)
        {
            // The second argument is true for the DSP-language rows and false for the C++ Sound.
            const auto created = project.createProjectFiles (projectName, c.builderFlags != 0);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
        }
        project.optimisation = 1;
        // Only effects get the host and are reloaded into the processor. Sounds and synths are
        // loaded from the built file below.
        Code::Builder builder (project, c.builderFlags, c.projectFlags == 0 ? &host : nullptr);
        runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();

        const auto library = buildFolder().getChildFile (juce::String (c.name) + ".so");
        ASSERT_TRUE (library.existsAsFile());
        const auto exports = plainExports (library);
        EXPECT_EQ ((int) exports.size(), c.exportCount);
        for (const auto& name : common)
            EXPECT_TRUE (std::binary_search (exports.begin(), exports.end(), name)) << name;
        EXPECT_TRUE (std::binary_search (exports.begin(), exports.end(), std::string (c.firstExport)));
        // True for effects and sounds, false for instruments.
        for (const auto& name : effect)
            EXPECT_EQ (std::binary_search (exports.begin(), exports.end(), name),
                       c.projectFlags != Code::ProjectRecord::instrument)
                << name;

        // Sounds and notes play a tenth of a second; the effect was reloaded into the
        // processor and plays a block of the ramp.
        const int frames = c.projectFlags == 0 ? 64 : 4800;
        // Prefilled with -1, so any sample the plug-in never wrote fails the comparison.
        std::vector<float> left ((size_t) frames, -1.0f), right ((size_t) frames, -1.0f);
        float* outputs[] { left.data(), right.data() };

        if (c.projectFlags == 0)
        {
            // play returns the left channel only; effect rows compare no right channel.
            left = play (frames);
        }
        else if (c.projectFlags == Code::ProjectRecord::sound)
        {
            // Through the loader for other hosts.
            MiniPlugin::Sound::Library sounds;
            std::string error;
            ASSERT_TRUE (sounds.load (library.getFullPathName().toStdString(), &error)) << error;
            auto sound = sounds.create ((float) sampleRate, &error);
            ASSERT_TRUE (sound) << error;
            // Two channels when the row gives a right reference: Pad is stereo, while Tone and
            // CppTone are mono.
            EXPECT_EQ (sound.channels(), c.right != nullptr ? 2 : 1);
            EXPECT_EQ (sound.process (outputs, frames), 0);
        }
        else
        {
            // One note, driven through the synth exports.
            void* module = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (module, nullptr) << ::dlerror();
            auto create = reinterpret_cast<MiniPlugin::Synth::CreateFunction> (::dlsym (module, "synthCreate"));
            auto start = reinterpret_cast<MiniPlugin::Note::StartFunction> (::dlsym (module, "noteOnStart"));
            auto stop = reinterpret_cast<MiniPlugin::Note::StopFunction> (::dlsym (module, "noteOnStop"));
            auto process = reinterpret_cast<MiniPlugin::Note::ProcessFunction> (::dlsym (module, "noteProcess"));
            auto destroy = reinterpret_cast<MiniPlugin::Synth::DestroyFunction> (::dlsym (module, "synthDestroy"));
            ASSERT_TRUE (create != nullptr && start != nullptr && stop != nullptr && process != nullptr
                         && destroy != nullptr);
            // The synth is created at the reference sample rate, so the sine references line up
            // with its output.
            auto* synth = static_cast<MiniPlugin::Synth*> (create ((float) sampleRate));
            ASSERT_NE (synth, nullptr);
            auto* note = synth->notes[2];
            // Pitch 60 is the middleC frequency used by the references, and velocity 0.5 is what
            // Bell echoes.
            EXPECT_EQ (start (note, 60, 0.5f), 0);
            bool sounding = false;
            EXPECT_EQ (process (note, outputs, frames, &sounding), 0);
            EXPECT_TRUE (sounding);

            // Only Keys checks its release, which should last 0.255 s.
            if (c.releaseSeconds > 0)
            {
                bool hasRelease = false;
                EXPECT_EQ (stop (note, 0.5f, &hasRelease), 0);
                std::vector<float> tail (64), tailRight (64);
                float* tailOutputs[] { tail.data(), tailRight.data() };
                int released = 0;
                // Plays 64-frame blocks until the note stops, capped at twice the expected length.
                // For Keys that is 0.255 × 48000 = 12240 samples, so the cap is 24480.
                while (sounding && released < 2 * (int) (c.releaseSeconds * sampleRate))
                {
                    EXPECT_EQ (process (note, tailOutputs, 64, &sounding), 0);
                    released += 64;
                }
                EXPECT_FALSE (sounding);
                // The stop must fall within one block of the expected 12240 samples.
                EXPECT_NEAR (released, c.releaseSeconds * sampleRate, 64);
                // The last block's final sample must already be near silence.
                EXPECT_NEAR (tail[63], 0.0f, 1e-3f) << "silent when it stops";
            }
            // The synth is destroyed before its library is unloaded, so no code from the closed
            // module runs afterwards.
            destroy (synth);
            ::dlclose (module);
        }

        // The first sample off the reference, on either channel; every case is checked.
        for (int i = 0; i < frames; ++i)
        {
            // Only the first sample off the reference is reported, so a wrong sound gives one
            // failure per case instead of thousands.
            const bool leftOff = std::abs (left[(size_t) i] - c.left (i)) > c.tolerance;
            const bool rightOff = c.right != nullptr && std::abs (right[(size_t) i] - c.right (i)) > c.tolerance;
            if (leftOff || rightOff)
            {
                ADD_FAILURE() << "sample " << i << ": left " << left[(size_t) i] << " where the reference is "
                              << c.left (i)
                              << (c.right != nullptr ? ", right " + std::to_string (right[(size_t) i])
                                          + " where the reference is " + std::to_string (c.right (i))
                                                     : std::string());
                break;
            }
        }
    }
}

namespace
{
// Run only as child processes of the test below, in the home it set up; each builds one of
// its two projects without a window.
void buildInChild (const char* name)
{
    // The parent test sets this variable. Without it, these helpers skip rather than build on
    // their own in an ordinary run.
    if (std::getenv ("VEMRA_TEST_BUILD_CHILD") == nullptr)
        GTEST_SKIP() << "runs only as a child of TwoBuildersInTwoProcessesAtOnceLeaveBothBuildsCorrect";

    // An effect project named after its source, built with no host, because the child has no
    // window.
    Code::ProjectRecord project (0, name);
    Code::Builder builder (project, 0, nullptr);
    runBuild (builder, true);
    EXPECT_FALSE (builder.hasFailed()) << builder.getLog();
    EXPECT_EQ (builder.getStatusText(), "Build successful.");
}
} // namespace

// Each helper builds one of the two projects, chosen by the parent through --gtest_filter.
TEST (BuildChildProcessHelper, BuildsSoundA) { buildInChild ("SoundA"); }
TEST (BuildChildProcessHelper, BuildsSoundB) { buildInChild ("SoundB"); }

// Two copies of this test binary build different projects at the same time in one home and share
// one cache. Both must succeed, leave one include object and install sounds that play correctly.
TEST_F (BuildFixture, TwoBuildersInTwoProcessesAtOnceLeaveBothBuildsCorrect)
{
    writeSource ("SoundA.cpp", effectSource ("SoundA", "", "x * 2.0f"));
    writeSource ("SoundB.cpp", effectSource ("SoundB", "", "x * 3.0f"));
    // The child processes find this variable and run their builds.
    home.setVariable ("VEMRA_TEST_BUILD_CHILD", "1");

    // The path of this very test binary, which is started twice as a child.
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    TestSupport::ToolResult results[2];
    {
        // Both jthreads are joined at the end of this block, so the children run concurrently and
        // both have finished before their results are read.
        std::jthread first ([&] {
            results[0] = TestSupport::runTool ({ self, "--gtest_filter=BuildChildProcessHelper.BuildsSoundA" });
        });
        std::jthread second ([&] {
            results[1] = TestSupport::runTool ({ self, "--gtest_filter=BuildChildProcessHelper.BuildsSoundB" });
        });
    }

    for (const auto& child : results)
    {
        EXPECT_EQ (child.exitCode, 0) << child.output;
        // The child must have run its one test and passed, not skipped it or matched nothing.
        EXPECT_NE (child.output.find ("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    // Both compiled the include object at once; one whole object is left and no part file.
    EXPECT_EQ (namesIn (cacheFolder(), "include-*").size(), 1) << str (namesIn (cacheFolder()).joinIntoString (" "));

    for (const auto& [name, gain] : { std::pair ("SoundA", 2.0f), std::pair ("SoundB", 3.0f) })
    {
        SCOPED_TRACE (name);
        // Loads each installed sound by name and plays it; gains 2 and 3 tell the two builds
        // apart.
        ASSERT_TRUE (host.loadPlugin (name, true));
        const auto out = play();
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * gain) << i;
    }
}
namespace
{
// The identity of a file at its path; a different identity means the file at that path was
// replaced.
TestSupport::FileIdentity fileIdentity (const juce::File& file)
{
    return TestSupport::fileIdentity (file.getFullPathName().toStdString());
}
} // namespace

// The effect adapter reaches miniplugin.h twice, as include/miniplugin.h and as
// include/vemra/../miniplugin.h, and #pragma once takes the two for one file only while
// they are one inode. Sound builds write their adapter files into that shared include
// folder, and an install pass of another plug-in instance repairs it; each runs here again
// and again through a whole effect build (a Sound build is killed once its own compile has
// started).
TEST_F (BuildFixture, WhatRunsBesideAnEffectBuildLeavesTheSharedIncludeFilesInPlaceAndTheEffectBuilds)
{
    // The effect and the Sound live in separate project folders but share the SDK include folder.
    writeSource ("Beside/Fx.v", gainEffect);
    writeSource ("Drone/Pad.v", levelSound);

    struct Case
    {
        const char* what;
        std::function<void()> runOnce;
    };
    // The Sound build ticks twice, until its compile has started, and is destroyed when the lambda
    // returns. The install pass deletes the stamp first, so installToolchain runs a full install
    // each time.
    const Case cases[] = {
        { "Sound builds",
          [] {
              Code::ProjectRecord soundProject (Code::ProjectRecord::sound, "Drone\\Pad");
              Code::Builder sound (soundProject, Code::Builder::dspLanguage, nullptr);
              sound.advance();
              sound.advance();
              EXPECT_EQ (sound.getStatusText(), "Compiling plugin...") << sound.getLog();
          } },
        { "install passes that find the stamp missing",
          [] {
              Code::getToolchainFolder().getChildFile (Code::Installer::stampFileName).deleteFile();
              const auto installed = Code::installToolchain();
              EXPECT_EQ (installed.outcome, Code::Installer::Outcome::installed) << installed.error;
          } },
    };

    const auto include = Code::getSdkIncludeFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::pair<juce::File, TestSupport::FileIdentity>> sharedFiles;
        // Records each shared file's identity before the effect build starts.
        for (const auto* name : { "miniplugin.h", "VSound.h", "VSound.cpp", "plugin.h", "vemra/array.h" })
        {
            const auto file = include.getChildFile (name);
            ASSERT_TRUE (file.existsAsFile()) << name;
            sharedFiles.emplace_back (file, fileIdentity (file));
        }

        Code::ProjectRecord effectProject (0, "Beside\\Fx");
        Code::Builder effect (effectProject, Code::Builder::dspLanguage, nullptr);
        int runs = 0;
        // A two-minute bound, so a build that never ends cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        // Between the effect build's ticks, the disturbing action runs once per tick.
        while (! effect.advance() && effect.getStatusText() != "Build successful."
               && std::chrono::steady_clock::now() < deadline)
        {
            c.runOnce();
            ++runs;
            // Handles messages queued by the builders and installs in the meantime.
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EXPECT_FALSE (effect.hasFailed()) << effect.getLog();
        EXPECT_EQ (effect.getStatusText(), "Build successful.");
        // A redefinition error would mean one header was included twice as two files.
        EXPECT_THAT (str (effect.getLog()), ::testing::Not (HasSubstr ("redefinition")));
        // More than twenty runs shows the disturbances overlapped most of the build.
        EXPECT_GT (runs, 20) << "runs during the effect build";

        // Each shared file must be the same file as before, not a replacement with the same
        // content.
        for (const auto& [file, identity] : sharedFiles)
            EXPECT_EQ (fileIdentity (file), identity) << file.getFileName() << " was replaced";
    }
}

TEST (BuilderText, PathsAreQuotedWithTheirDoubleQuotesEscapedAndOnlyIdentifiersNameASound)
{
    struct Quote
    {
        const char *path, *suffix, *quoted;
    };
    // The path and the suffix are joined, then wrapped in double quotes. Any double quote inside
    // gets a backslash, and an empty path still gives a pair of quotes.
    for (const auto& c : { Quote { "MyEffect", ".cpp", "\"MyEffect.cpp\"" },
                           Quote { "/home/a b/Vemra Works", "/vemra", "\"/home/a b/Vemra Works/vemra\"" },
                           Quote { "/tmp/say \"hi\"/x", "", "\"/tmp/say \\\"hi\\\"/x\"" }, Quote { "", "", "\"\"" } })
        EXPECT_EQ (str (Code::Builder::quotePath (c.path, c.suffix)), c.quoted);

    // Valid names start with a letter or an underscore and continue with letters, digits or
    // underscores.
    for (const char* name : { "MyEffect", "_x", "a1", "FM_2" })
        EXPECT_TRUE (Code::Builder::isValidSoundName (name)) << name;
    // Empty names, leading digits, blanks, quotes, dots, hyphens and semicolons are all rejected.
    for (const char* name : { "", "1st", "My Effect", "a\"b", "..", "a-b", "a.b", "x;rm" })
        EXPECT_FALSE (Code::Builder::isValidSoundName (name)) << name;
    // A name holding a non-ASCII letter in UTF-8 is rejected too.
    EXPECT_FALSE (Code::Builder::isValidSoundName (juce::CharPointer_UTF8 ("W\xc3\xa4rme")));
}

TEST_F (BuildFixture, ATickNeverWaitsForACompilerAndTheProcessKeepsItsWorkingFolder)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);
    // The process's working folder must stay the same throughout the build, although the tools run
    // in the project folder.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    InspectableBuilder builder (project, Code::Builder::debugBuild, &host);
    int ticksWhileCompiling = 0;
    // Ticks every 5 ms until the build ends.
    while (! builder.advance())
    {
        // The tick has returned and the compiler still runs: it did not wait for it.
        if (builder.toolIsRunning() && builder.getStatusText() == "Compiling plugin...")
            ++ticksWhileCompiling;
        // Checked after every tick, so even a brief change of the working folder during a tick
        // would fail.
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
    // More than one tick returned while the same compile was still running.
    EXPECT_GT (ticksWhileCompiling, 1);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
    EXPECT_TRUE (host.isPluginLoaded()) << "the relative names resolved in the project folder";
}
namespace
{
// A window that shows no control set, whatever is loaded.
class HostWithoutControls final : public FakeHost
{
public:
    using FakeHost::FakeHost;
    // Returns no controls record for whatever plug-in is loaded.
    MiniPlugin::Parameters* getControls() override { return nullptr; }
};
} // namespace

TEST_F (BuildFixture, AReloadThatFindsNoControlsRecordSaysSoInTheLog)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * 3.0f"));
    Code::ProjectRecord project (0);
    // This window replaces the fixture's host for the build.
    HostWithoutControls window (&processor);

    Code::Builder builder (project, Code::Builder::debugBuild, &window);
    const auto statuses = runBuild (builder);

    // The reload step reports failure even though the new plug-in did load.
    EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
    EXPECT_EQ (str (builder.getLog()),
               "The reloaded mini-plugin handed out no controls record; its controls start at their initial values.\n");
    ASSERT_TRUE (window.isPluginLoaded()) << "the new mini-plugin itself was loaded";
    // The new sound plays: sample 5 is three times the ramp.
    EXPECT_FLOAT_EQ (play()[5], rampAt (5) * 3.0f);
}
TEST (BuilderTool, AUtf8SequenceSplitBetweenTwoWritesReachesTheLogWhole)
{
    // The tool writes the second half only after the test has read the first (a byte on
    // its input says so), so the split falls between two reads however loaded the machine.
    Code::Builder::Tool tool ("sh -c \"printf 'a\\303'; head -c 1 >/dev/null; printf '\\244b'\"");
    // Standard input is wanted too, because the byte that releases the second write goes through
    // it.
    ASSERT_TRUE (tool.start (tool.commandLine.toStdString(),
                             Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr
                                 | Platform::ChildProcess::wantStdIn));

    juce::String log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    // Polls for up to 20 seconds until the first write has been read.
    while (log.isEmpty() && std::chrono::steady_clock::now() < deadline)
    {
        tool.readOutput (log);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (log, "a") << "the first write, without its half character";

    // The half character came with the first write and stays pending until its end comes.
    tool.readOutput (log);
    // A second read before the rest arrives still adds nothing.
    EXPECT_EQ (log, "a") << "no half character";

    // The one byte lets head -c 1 finish, so the shell prints the second half.
    ASSERT_EQ (tool.writeToStdin ("x", 1), 1);
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    // The remaining output completes the held-back bytes into one character.
    tool.readRemainingOutput (log);
    EXPECT_EQ (log,
               juce::String (juce::CharPointer_UTF8 ("a\xc3\xa4"
                                                     "b")));
    // The shell exited normally once both writes were made.
    EXPECT_EQ (tool.getExitCode(), 0u);
}
} // namespace WorkspaceTest
