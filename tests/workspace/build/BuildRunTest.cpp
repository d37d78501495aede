// A build from start to end: its steps in order, the new sound playing, the progress it
// reports, the ticks it takes, and a tick of the window's timer that never waits for a
// compiler.
#include "BuildTestHelpers.h"

#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"
#include "toolchain/ToolExtraction.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;
} // namespace

// The same effect is built as a release build and then as a debug build, each with a fresh project
// record. The test checks the statuses, command lines, job, files, output and embedded capsule of
// a successful build.
TEST_F (BuildFixture, ReleaseAndDebugBuildsOfACppEffectRunTheirStepsInOrderAndPlayTheNewSound)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * parameters[0].value"));
    // Background is a second project file. The job must list it last, and the capsule must carry
    // it.
    writeSource ("Background", "#define BACKGROUND \"iVBORw0KGgo=\"\n");

    for (const bool debug : { false, true })
    {
        SCOPED_TRACE (debug ? "debug" : "release");
        Code::ProjectRecord project (0);
        // Optimisation 2 shows up as -O2, both in the release compile options and in the job's
        // "optimisation" field.
        project.optimisation = 2;
        const auto folder = Toolchain::getProjectsSourceFolder();

        // An unsaved edit: the build saves it before compiling.
        auto& document = project.getSource (0).getDocument();
        // The debug formula adds 1 so its output differs from the release binary already
        // installed. With gain 0.5, sample 0 becomes 0.01 * 0.5 + 1 = 1.005.
        document.replaceAllContent (effectSource (
            "MyEffect", gainControls, debug ? "x * parameters[0].value + 1.0f" : "x * parameters[0].value"));

        InspectableBuilder builder (project, debug ? Code::Builder::debugBuild : 0, &host);
        const auto capsule = builder.getCapsuleWorkspace();
        // The constructor has already created the capsule workspace inside the cache folder,
        // before any tick.
        ASSERT_TRUE (capsule.isDirectory());
        ASSERT_TRUE (capsule.isAChildOf (cacheFolder()));
        EXPECT_EQ (builder.getStatusText(), "Initialising...");
        EXPECT_EQ (builder.getProgress(), 0.0);

        // With stopAtPause, the release build returns at "Build successful." so its pause can be
        // checked below. The debug build simply ends after the reload.
        const auto statuses = runBuild (builder, true);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();

        juce::StringArray expected { "Saving project...",   "Compiling plugin...", "Compiling includes...",
                                     "Embedding source...", "Linking plugin...",   "Cleaning build files...",
                                     "Reloading plugin..." };
        // Only the release build has the pause step after success, so it has 9 steps to the debug
        // build's 8.
        if (! debug)
            expected.add ("Build successful.");
        EXPECT_EQ (str (statuses.joinIntoString (" | ")), str (expected.joinIntoString (" | ")));
        EXPECT_EQ (builder.getNumSteps(), debug ? 8 : 9);
        EXPECT_EQ (builder.getProgress(), 1.0);

        // The command lines the driver was given, in order.
        const auto data = Toolchain::getToolchainFolder().getFullPathName();
        const auto include = Toolchain::getSdkIncludePath();
        const auto quoted = [] (const juce::String& path) { return "\"" + path + "\""; };
        // The debug options add -D_DEBUG and template-tree diagnostics. The release options add
        // codeview debug info, -O2 and -fexceptions. The double blank before the defines is part
        // of the expected text.
        const auto options = debug ? "-std=c++17 -g -fdiagnostics-show-template-tree -iquote . -I " + quoted (data)
                + " -I " + quoted (include) + "  -D_DEBUG -DPLUGIN_NAME=MyEffect"
                                   : "-std=c++17 -g -gcodeview -O2 -iquote . -I " + quoted (data) + " -I "
                + quoted (include) + " -fexceptions  -DPLUGIN_NAME=MyEffect";
        const auto compiler = quoted (data + "/vemra");
        const auto lines = builder.getCommandLines();
        // There are five tools in order: the plug-in compile, the include compile, the build
        // tool's bundle, the embedded source compile and the link.
        ASSERT_EQ (lines.size(), 5) << str (lines.joinIntoString ("\n"));
        // The plug-in's source is named relative to the project folder. Its dependency file goes
        // to 0.d inside the capsule.
        EXPECT_EQ (str (lines[0]),
                   str (compiler + " -c \"MyEffect.cpp\" " + options + " -MMD -MF "
                        + quoted (capsule.getChildFile ("0.d").getFullPathName())));
        // The include object is compiled under a .part.o name whose middle is not fixed, so only
        // the start and end of the line are compared.
        EXPECT_TRUE (lines[1].startsWith (compiler + " -c " + quoted (include + "/include.cpp") + " -o \""));
        EXPECT_TRUE (lines[1].endsWith (".part.o\" " + options)) << str (lines[1]);
        EXPECT_EQ (str (lines[2]),
                   str (quoted (Toolchain::getToolPath().getFullPathName()) + " bundle "
                        + quoted (capsule.getChildFile ("bundle.json").getFullPathName())));
        EXPECT_EQ (str (lines[3]),
                   str (compiler + " -c " + quoted (capsule.getChildFile ("source.cpp").getFullPathName()) + " -o "
                        + quoted (capsule.getChildFile ("source.o").getFullPathName()) + " " + options));
        // The link joins the include object, the embedded source object and the plug-in object
        // into MyEffect.so in the project folder. The /include option names the bundle symbol so
        // the linker keeps it.
        EXPECT_EQ (str (lines[4]),
                   str (compiler + " -g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll "
                        + quoted (builder.getIncludeObject().getFullPathName()) + " "
                        + quoted (capsule.getChildFile ("source.o").getFullPathName())
                        + " \"MyEffect.o\" -o \"MyEffect.so\""));

        // The job the build tool was given.
        const auto job = juce::JSON::parse (capsule.getChildFile ("bundle.json"));
        // The job's root is the project folder and its sdk is the SDK include path, the same two
        // paths the compile options use.
        EXPECT_EQ (job["root"].toString(), folder.getFullPathName());
        EXPECT_EQ (job["sdk"].toString(), include);
        EXPECT_EQ (job["kind"].toString(), "effect");
        EXPECT_EQ (job["mode"].toString(), "cpp");
        EXPECT_EQ (job["entry"].toString(), "MyEffect.cpp");
        // The project's own files: the entry first, the background last, anything else the
        // installed project holds (the template's header) between them.
        const auto* files = job["files"].getArray();
        ASSERT_NE (files, nullptr);
        ASSERT_GE (files->size(), 2);
        EXPECT_EQ (files->getFirst().toString(), "MyEffect.cpp");
        EXPECT_EQ (files->getLast().toString(), "Background");
        for (const auto& file : *files)
            EXPECT_TRUE (folder.getChildFile (file.toString()).existsAsFile()) << str (file.toString());
        EXPECT_EQ (job["optimisation"].toString(), "-O2");
        EXPECT_GT ((juce::int64) job["sourceTime"], 0);

        // Saved, built, cleaned up, installed, loaded and playing.
        EXPECT_EQ (folder.getChildFile ("MyEffect.cpp").loadFileAsString(), document.getAllContent());
        // The clean-up step removed objects, dependency files and the built binary from the
        // project folder. The binary now lives only in the build folder.
        for (const auto& name : namesIn (folder))
            EXPECT_FALSE (name.endsWith (".o") || name.endsWith (".d") || name.endsWith (".so")) << str (name);
        EXPECT_EQ (str (buildsIn (buildFolder()).joinIntoString (" ")), "MyEffect.so");
        ASSERT_TRUE (host.isPluginLoaded());
        const auto out = play();
        // The expected sample i is rampAt(i) * 0.5, plus 1 in debug. For i = 9 that gives 0.1 *
        // 0.5 = 0.05 in release and 1.05 in debug.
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
                EXPECT_EQ (entry.bytes.toString(), document.getAllContent());
            }
        }
        EXPECT_TRUE (carried.contains ("project/MyEffect.cpp")) << str (carried.joinIntoString (" "));
        EXPECT_TRUE (carried.contains ("project/Background")) << str (carried.joinIntoString (" "));

        // The release builder is still busy in its pause, and one more immediate tick does not end
        // it. runBuild then ticks until the two-second pause is over.
        if (! debug)
        {
            // The pause after success holds the builder for two seconds, then it ends.
            EXPECT_TRUE (builder.isBusy());
            EXPECT_FALSE (builder.advance());
            runBuild (builder);
            EXPECT_FALSE (builder.isBusy());
            EXPECT_TRUE (builder.advance());
        }
        else
        {
            // The debug build ends at the reload step and has no pause.
            EXPECT_EQ (builder.getStatusText(), "Reloading plugin...");
        }
    }

    // Release and debug builds never share an include object.
    EXPECT_EQ (namesIn (cacheFolder(), "include-*.o").size(), 2);
    // No part file survives the include compiles.
    EXPECT_EQ (namesIn (cacheFolder(), "*.part.o").size(), 0);
    EXPECT_EQ (namesIn (cacheFolder(), "source-*").size(), 0) << "each builder removed its capsule workspace";
}

// The include object's name depends on the driver's modification time as well as on the options.
// Two builders agree on it, but moving the driver's time an hour later gives a new name.
TEST_F (BuildFixture, ANewCompilerBehindTheDriverGetsAnIncludeObjectOfItsOwn)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);
    // Temporary builders are made only to read the include object path; none of them is ticked.
    const auto before = Code::Builder (project, 0, nullptr).getIncludeObject();
    EXPECT_EQ (Code::Builder (project, 0, nullptr).getIncludeObject(), before);

    // The same options with an updated driver: an object the old one made is not reused.
    const auto driver = Toolchain::getToolchainFolder().getChildFile ("vemra");
    ASSERT_TRUE (driver.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));
    EXPECT_NE (Code::Builder (project, 0, nullptr).getIncludeObject(), before);
}

// The toolchain is reinstalled below a home whose path holds double quotes and blanks, and a debug
// build with gain 3 must then play.
TEST_F (BuildFixture, AHomeWhosePathHoldsADoubleQuoteAndABlankBuildsAndPlaysAsAnyOther)
{
    // Every path reaches the tools as one argument, whatever it holds.
    const auto quotedHome = home.home() / "Say \"hi\" there";
    ASSERT_TRUE (std::filesystem::create_directories (quotedHome));
    // These variables place the toolchain folder below the new home, as the assertion after them
    // checks.
    home.setVariable ("HOME", quotedHome.string());
    home.setVariable ("XDG_DATA_HOME", (quotedHome / ".local" / "share").string());
    home.setVariable ("XDG_CONFIG_HOME", (quotedHome / ".config").string());
    ASSERT_TRUE (Toolchain::getToolchainFolder().getFullPathName().contains ("Say \"hi\" there"));

    const auto installed = Toolchain::installToolchain();
    ASSERT_TRUE (installed.succeeded()) << installed.error;
    // This repeats SetUp's replacement of the include unit for the newly installed SDK. The
    // builder's include objects are then forgotten before the build.
    ASSERT_TRUE (Toolchain::getSdkIncludeFolder()
                     .getChildFile ("include.cpp")
                     .replaceWithText ("#include <vemra.h>\n\nnamespace vemra\n{\nint includeUnitLinked = 1;\n}\n"));
    Code::Builder::forgetIncludeObjects();

    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * 3.0f"));
    Code::ProjectRecord project (0);
    Code::Builder builder (project, Code::Builder::debugBuild, &host);
    runBuild (builder);

    ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
    ASSERT_TRUE (host.isPluginLoaded());
    // With gain 3, sample 5 is 0.06 * 3 = 0.18.
    EXPECT_FLOAT_EQ (play()[5], rampAt (5) * 3.0f);
}

TEST_F (BuildFixture, ABuilderOfOneStepReportsItsProgressWithoutDividingByZero)
{
    Code::ProjectRecord project (0);
    InspectableBuilder builder (project, 0, nullptr);
    // A tolerance of zero demands exactly 0 before the first tick.
    EXPECT_NEAR (builder.getProgress(), 0.0, 0.0);

    const auto last = builder.getNumSteps() - 1;
    while (builder.getCurrentStep() < 1)
        builder.advance();
    // Progress is the current step over the last step's index. With N steps, step 1 reports 1 / (N
    // - 1).
    EXPECT_DOUBLE_EQ (builder.getProgress(), 1.0 / last);

    InspectableBuilder single (project, 0, nullptr);
    // With one step, the last index is 0, so progress cannot be a ratio. It reads 0 before the
    // tick and 1 after it.
    single.keepOnlyFirstStep();
    EXPECT_EQ (single.getProgress(), 0.0);
    // The first tick runs the only step without ending the build. The next tick ends it, and the
    // status stays that step's message.
    EXPECT_FALSE (single.advance());
    EXPECT_EQ (single.getProgress(), 1.0);
    EXPECT_TRUE (single.advance());
    EXPECT_EQ (single.getStatusText(), "Saving project...");
}

// With the include object ready, a tick runs on through every step that starts no tool: the
// save (and a DSP-language synth's note step) into the sound's compile on the first tick
// after Build, the skipped include step into the bundle, the clean-up and the reload into
// the pause. Only the tools and the pause take ticks of their own.
TEST_F (BuildFixture, StepsThatStartNoToolRunOnIntoTheNextWithinTheSameTick)
{
    struct Case
    {
        const char* what;
        int projectFlags, builderFlags;
        const char* name;
        const char* file;
        juce::String source;
        // The compiled field is matched against the first command line. The synth's is its
        // generated VSynth.cpp, not the project's own file.
        const char* compiled; // how the first command line names its source
    };
    const Case cases[] = {
        { "a C++ effect", 0, 0, "MyEffect", "MyEffect.cpp",
          effectSource ("MyEffect", gainControls, "x * parameters[0].value"), " -c \"MyEffect.cpp\" " },
        { "a DSP-language synth, whose note step starts no tool", Code::ProjectRecord::instrument,
          Code::Builder::dspLanguage, "Bell", "Bell.v", heldSynth, "/VSynth.cpp\" " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSource (c.file, c.source);
        Code::ProjectRecord project (c.projectFlags, c.name);
        project.optimisation = 0;
        // Only the effect gets the fixture's host, because the processor runs in effect mode. The
        // synth builds with no host.
        auto* hostOfKind = c.projectFlags == 0 ? &host : nullptr;
        {
            // The first build leaves the include object in the cache, so the timed build finds it
            // ready.
            Code::Builder first (project, c.builderFlags, hostOfKind);
            runBuild (first, true);
            ASSERT_FALSE (first.hasFailed()) << first.getLog();
        }

        // This time lies before the second build, so a newer binary proves that build installed
        // it.
        const auto started = juce::Time::getCurrentTime();
        Code::Builder builder (project, c.builderFlags, hostOfKind);
        ASSERT_TRUE (builder.getIncludeObject().existsAsFile());

        // The first tick after Build has started the sound's compile.
        EXPECT_FALSE (builder.advance());
        EXPECT_TRUE (builder.isRunningTool());
        EXPECT_EQ (str (builder.getStatusText()), "Compiling plugin...");
        ASSERT_EQ (builder.getCommandLines().size(), 1);
        EXPECT_TRUE (builder.getCommandLines()[0].contains (c.compiled)) << str (builder.getCommandLines()[0]);

        // Every later tick that finds the builder idle (its tool ended) runs at least a step.
        juce::StringArray ticks { builder.getStatusText() };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (ticks[ticks.size() - 1] != "Build successful." && ! builder.hasFailed()
               && std::chrono::steady_clock::now() < deadline)
        {
            // Ticks that find a tool still running are skipped, so only idle ticks are recorded.
            if (builder.isBusy())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                continue;
            }
            const int before = builder.getCurrentStep();
            builder.advance();
            EXPECT_GT (builder.getCurrentStep(), before) << "a tick ran no step";
            ticks.add (builder.getStatusText());
        }

        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
        // After the compile, one tick runs the skipped include step into the bundle tool. The next
        // starts the source compile under the same message. One more starts the link. The last
        // runs the clean-up and the reload into the pause.
        EXPECT_EQ (str (ticks.joinIntoString (" | ")),
                   "Compiling plugin... | Embedding source... | Embedding source... | Linking plugin... | "
                   "Build successful.");
        const auto lines = builder.getCommandLines();
        // Each tool takes exactly one tick, and the pause takes one more: 4 tools give 5 entries.
        EXPECT_EQ (ticks.size(), lines.size() + 1) << str (lines.joinIntoString ("\n"));
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("include.cpp")) << "the include object was ready";
        EXPECT_GT (buildFolder().getChildFile (juce::String (c.name) + ".so").getLastModificationTime(), started)
            << "the reload ran on the last tick";
    }
}

TEST_F (BuildFixture, ATickNeverWaitsForACompilerAndTheProcessKeepsItsWorkingFolder)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    InspectableBuilder builder (project, Code::Builder::debugBuild, &host);
    int ticksWhileCompiling = 0;
    // The debug build has no pause, so advance returns true once the reload has run.
    while (! builder.advance())
    {
        // The tick has returned and the compiler still runs: it did not wait for it.
        if (builder.toolIsRunning() && builder.getStatusText() == "Compiling plugin...")
            ++ticksWhileCompiling;
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
    // More than one tick saw the compiler still running, so advance returned without waiting for
    // it.
    EXPECT_GT (ticksWhileCompiling, 1);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
    // The command lines use names relative to the project folder. The loaded plug-in shows the
    // tools were run there, while this process's working folder stayed where it was.
    EXPECT_TRUE (host.isPluginLoaded()) << "the relative names resolved in the project folder";
}
} // namespace WorkspaceTest
