// Builds that fail: each failure named by its cause, the previous sound playing on, and a
// builder deleted mid-compile leaving nothing behind.
#include "BuildTestHelpers.h"

#include <gmock/gmock.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;
} // namespace

TEST_F (BuildFixture, ACompileErrorOrAMiniPluginThatWillNotLoadFailsTheBuildAndThePreviousKeepsPlaying)
{
    // The effect goes to disk here. Later versions change only the project's document, and the
    // build's save step writes them to disk.
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * parameters[0].value"));
    Code::ProjectRecord project (0);
    {
        // This is scoped so the good build's builder is gone before the failing builds start. A
        // debug build has no pause after success, so runBuild returns once the reload step has
        // ended.
        Code::Builder first (project, Code::Builder::debugBuild, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }
    // This keeps the installed binary's contents. Each check afterwards compares the build
    // folder's copy with it, which proves that no failing build replaced it.
    const auto installed = buildFolder().getChildFile ("MyEffect.so").loadFileAsString();
    // This runs after each failure. A plug-in must still be loaded, and one ramp block must come
    // out at half gain, the value the gain control plays at here.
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
        // Flags of 0 make a release build. The compile is its first tool, so the failure stops the
        // build there.
        InspectableBuilder broken (project, 0, &host);
        const auto statuses = runBuild (broken);
        // The last status is the failing step's message with " failed." added. Only that compile's
        // command line was ever run.
        EXPECT_EQ (statuses[statuses.size() - 1], "Compiling plugin... failed.");
        EXPECT_EQ (broken.getCommandLines().size(), 1);
        // Column 37 is where effectSource puts the formula. The line starts with 16 blanks, then
        // "outputs[c][i] = " (16 characters), then "x * " (4 characters), so the identifier begins
        // at 16 + 16 + 4 + 1 = 37.
        EXPECT_THAT (str (broken.getLog()),
                     HasSubstr ("MyEffect.cpp:17:37: error: use of undeclared identifier 'undefinedGain'"));
        expectThePreviousPlaying();
    }

    // It compiles and links but has no effect exports: the host cannot load it.
    project.getSource (0).getDocument().replaceAllContent ("#include <plugin.h>\n\nint notAnEffect = 1;\n");
    {
        // The source compiles and links but exports no effect, so the failure only comes at the
        // reload step.
        Code::Builder unloadable (project, 0, &host);
        const auto statuses = runBuild (unloadable);
        EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
        EXPECT_THAT (str (unloadable.getLog()), HasSubstr ("Could not load the compiled mini-plugin.\n"));
        expectThePreviousPlaying();
        // The failed binary is left beside the sources. The build folder still holds one binary,
        // the earlier one, so no backup copy stayed behind.
        EXPECT_TRUE (Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.so").existsAsFile())
            << "the binary that failed stays in the project folder";
        EXPECT_EQ (buildsIn (buildFolder()).size(), 1) << "no backup left behind";
    }
}

// Each case sets up one cause that stops the build before a compile finishes. Then it checks the
// failed step, the start of the log, and how many command lines had been recorded.
TEST_F (BuildFixture, FailuresBeforeTheFirstCompileNameTheirCause)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    const auto data = Toolchain::getToolchainFolder();

    struct Case
    {
        const char* cause;
        std::function<std::unique_ptr<Code::ProjectRecord>()> arrange;
        const char* status;
        juce::String message;
        // Only the missing-driver case expects one command line: its compile is recorded even
        // though the launch fails.
        int commandLines;
    };
    const Case cases[] = {
        { "the sound's name is not an identifier",
          [] {
              // The file name holds a blank, which is not an identifier. The name check fails at
              // the first step, before anything is saved.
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
              // The editor's copy and the file on disk now differ from each other, and the save
              // step refuses to choose between them.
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
              // Without the driver the launch fails. The log then starts with the quoted driver
              // path, so only that prefix is compared.
              EXPECT_TRUE (data.getChildFile ("vemra").deleteFile());
              return std::make_unique<Code::ProjectRecord> (0);
          },
          "Compiling plugin... failed.", "Could not launch build tool: \"" + data.getFullPathName() + "/vemra\" -c ", 1 },
        { "the cache folder cannot be made",
          [data] {
              // A plain file now stands where the cache folder should be. The capsule workspace
              // inside it cannot be made, so the builder fails at its first step.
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
        // Every case uses the same builder flags, host and resolver. Only the arrange function
        // differs.
        InspectableBuilder builder (*project, Code::Builder::dspLanguage, &host,
                                    [] (const juce::String&) { return juce::String(); });
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], c.status);
        EXPECT_TRUE (builder.getLog().startsWith (c.message)) << builder.getLog();
        EXPECT_EQ (builder.getCommandLines().size(), c.commandLines);
        EXPECT_FALSE (builder.isBusy());
        // A builder that has ended keeps returning true from advance and runs no further step.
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
        // If advance returned true here, the build would have ended before reaching the wanted
        // step, which fails the test.
        while (builder.getStatusText() != message)
        {
            ASSERT_FALSE (builder.advance()) << builder.getLog();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        // This waits for the tool to finish without ticking. The step's outcome is then settled,
        // but the builder has not yet acted on it.
        while (builder.isBusy())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };

    {
        SCOPED_TRACE ("the capsule workspace was deleted during the build");
        Code::Builder builder (project, 0, &host);
        runUntilAfter (builder, "Compiling includes...");
        // The workspace is removed while the include compile runs. The embedding step needs it for
        // its job file, so that step fails.
        ASSERT_TRUE (builder.getCapsuleWorkspace().deleteRecursively());
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], "Embedding source... failed.");
        EXPECT_EQ (str (builder.getLog()), "Could not stage source embedding job.\n");
    }

    {
        SCOPED_TRACE ("the build tool cannot be written into the data folder");
        // Every installed copy of the build tool is removed, so the embedding step has to write a
        // fresh one.
        for (const auto& file :
             Toolchain::getToolchainFolder().findChildFiles (juce::File::findFiles, false, "Vemra Tarpo-*"))
            file.deleteFile();

        // The include step compiles again, so the build waits on a tool just before the
        // build tool is written (a ready object would run on into that step in one tick).
        Code::Builder::forgetIncludeObjects();
        Code::Builder builder (project, 0, &host);
        runUntilAfter (builder, "Compiling includes...");

        // No file may grow beyond 64 KiB now: the tool (over a megabyte) cannot be written.
        rlimit saved {};
        // The current limit is kept so it can be restored right after the single tick.
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. While
        // the signal is ignored, the oversized write fails with an error instead.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        // Only this tick runs under the limit. The include compile has ended, so the tick runs on
        // into the embedding step, where writing the tool fails.
        builder.advance();
        // The limit and the handler are restored before any check, so a failing expectation still
        // leaves the process with its normal limits.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);

        EXPECT_EQ (builder.getStatusText(), "Embedding source... failed.");
        EXPECT_EQ (str (builder.getLog()), "The native source embedding helper is not installed.\n");
        // The wildcard on both sides also matches partial or renamed copies of the tool.
        EXPECT_TRUE (
            Toolchain::getToolchainFolder().findChildFiles (juce::File::findFiles, false, "*Vemra Tarpo*").isEmpty())
            << "no part of the tool was left behind";
    }

    {
        SCOPED_TRACE ("the build folder is not a folder");
        // Compiling and linking happen in the project folder, so only the install into the build
        // folder meets the plain file.
        ASSERT_TRUE (buildFolder().deleteRecursively());
        ASSERT_TRUE (buildFolder().replaceWithText ("not a folder"));
        Code::Builder builder (project, 0, &host);
        const auto statuses = runBuild (builder);
        EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
        EXPECT_EQ (str (builder.getLog()),
                   "Could not install the mini-plugin; the compiled binary remains in the project folder.\n");
        EXPECT_TRUE (Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.so").existsAsFile());
    }
}

TEST_F (BuildFixture, DeletingABuilderDuringACompileKillsTheCompilerAndLeavesNothingBehind)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x"));
    Code::ProjectRecord project (0);

    // These are the two driver runs that happen before embedding. A builder is destroyed during
    // each of them.
    for (const char* step : { "Compiling plugin...", "Compiling includes..." })
    {
        SCOPED_TRACE (step);
        // The builder is held on the heap so reset can destroy it while the driver is running.
        auto builder = std::make_unique<InspectableBuilder> (project, 0, &host);
        // The workspace path is copied now because the builder will not be there to ask
        // afterwards.
        const auto capsule = builder->getCapsuleWorkspace();

        // This ticks until the step's driver is still running. Reaching embedding means the
        // compile finished before it could be caught.
        while (! (builder->getStatusText() == step && builder->toolIsRunning()))
        {
            ASSERT_FALSE (builder->advance()) << builder->getLog();
            ASSERT_NE (builder->getStatusText(), "Embedding source...") << "the compile ended before it was caught";
        }

        // The process id is read before reset, because the tool goes away with the builder.
        const auto pid = (pid_t) builder->toolProcessId();
        ASSERT_GT (pid, 0);
        builder.reset();

        // /proc/<pid> remains while a process runs or waits to be reaped. Its absence means the
        // driver was killed and collected.
        EXPECT_FALSE (juce::File ("/proc/" + juce::String (pid)).exists()) << "the compiler was ended and collected";
        EXPECT_FALSE (capsule.exists());
        // A killed include compile may leave neither its part file nor a finished object under any
        // include-* name.
        EXPECT_TRUE (namesIn (cacheFolder(), "include-*").isEmpty()) << "no include object, torn or whole";
    }
}
} // namespace WorkspaceTest
