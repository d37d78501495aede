// The precompiled header of a sound's unit: made in the background once per key, shared by
// builders and by a second precompiler (another plug-in instance), never standing in for a
// project file the unit reaches, recovered in the same build when the compiler refuses it or
// its list of inputs is lost, not asked for again after it failed or its new header was
// refused too, and ended by cancel. Real builds with the real driver.
#include "BuildTestHelpers.h"

#include "tool/jobs/PrecompiledHeader.h"
#include "workspace/build/HeaderPrecompiler.h"

#include <gmock/gmock.h>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;

class HeaderPrecompilerFixture : public BuildFixture
{
protected:
    void TearDown() override
    {
        // The workers go before the home they write to.
        precompiler.cancel();
        secondInstance.cancel();
    }

    /** A build of the Fx effect through the precompiler given (none: whole). */
    struct Built
    {
        bool failed;
        juce::String log;
        juce::StringArray lines;
        juce::File headerFolder;
        std::vector<float> played;
    };

    Built build (Code::HeaderPrecompiler* headers, int optimisation = 0)
    {
        Code::ProjectRecord project (0, "Real\\Fx", nullptr);
        project.optimisation = optimisation;
        Code::Builder builder (project, Code::Builder::dspLanguage, &host);
        builder.usePrecompiler (headers);
        runBuild (builder, true);
        return { builder.hasFailed(), builder.getLog(), builder.getCommandLines(), builder.getHeaderFolder(), play() };
    }

    static bool usedHeader (const Built& built) { return built.lines[0].contains ("-include-pch"); }

    /** Ticks the builder until the sound's compile has started, and with it the request
        for the header. */
    static void advanceUntilCompiling (Code::Builder& builder)
    {
        for (int tick = 0; builder.getCommandLines().isEmpty() && tick < 2000; ++tick)
        {
            if (builder.advance())
                break;
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_FALSE (builder.getCommandLines().isEmpty()) << builder.getLog();
    }

    Code::HeaderPrecompiler precompiler, secondInstance;
};

juce::StringArray stagedNamesIn (const juce::File& folder) { return namesIn (folder, "*.part.*"); }

TEST_F (HeaderPrecompilerFixture, TheHeaderIsMadeOnceInTheBackgroundAndUsedByLaterBuildsOfEveryInstance)
{
    writeSource ("Real/Fx.v", gainEffect);

    // The first build compiles its unit whole while the header is being made.
    const auto first = build (&precompiler);
    ASSERT_FALSE (first.failed) << first.log;
    EXPECT_FALSE (usedHeader (first)) << str (first.lines[0]);
    ASSERT_TRUE (first.headerFolder.isAChildOf (cacheFolder()));
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    const Tarpo::PrecompiledHeader entry (first.headerFolder);
    ASSERT_TRUE (entry.header.existsAsFile());
    EXPECT_TRUE (entry.list.existsAsFile());
    EXPECT_TRUE (stagedNamesIn (entry.folder).isEmpty());
    const auto madeAt = entry.header.getLastModificationTime();

    // A second build, and a build through a second instance, use the same header as it is.
    for (auto* headers : { &precompiler, &secondInstance })
    {
        const auto again = build (headers);
        ASSERT_FALSE (again.failed) << again.log;
        EXPECT_TRUE (usedHeader (again)) << str (again.lines[0]);
        EXPECT_EQ (again.headerFolder, first.headerFolder);
        EXPECT_EQ (again.played, first.played);
        EXPECT_EQ (again.log, first.log);
        EXPECT_TRUE (headers->waitUntilIdle (0));
        EXPECT_EQ (entry.header.getLastModificationTime(), madeAt);
    }

    // Two instances make one key at once: each asks for it before either has made it, so
    // both compile it together (sounds of two folders, which share no adapter objects); both
    // end with a header the compiler takes and leave no staged file.
    entry.header.deleteFile();
    writeSource ("Other/Fy.v", juce::String (gainEffect).replace ("Fx", "Fy"));
    {
        Code::ProjectRecord fx (0, "Real\\Fx", nullptr), fy (0, "Other\\Fy", nullptr);
        Code::Builder one (fx, Code::Builder::dspLanguage, &host), other (fy, Code::Builder::dspLanguage, &host);
        one.usePrecompiler (&precompiler);
        other.usePrecompiler (&secondInstance);
        advanceUntilCompiling (one);
        advanceUntilCompiling (other);
        EXPECT_EQ (other.getHeaderFolder(), first.headerFolder);
        EXPECT_FALSE (precompiler.waitUntilIdle (0));
        EXPECT_FALSE (secondInstance.waitUntilIdle (0));
        for (auto* builder : { &one, &other })
        {
            runBuild (*builder, true);
            ASSERT_FALSE (builder->hasFailed()) << builder->getLog();
        }
    }
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    ASSERT_TRUE (secondInstance.waitUntilIdle (120000));
    EXPECT_FALSE (precompiler.hasFailed (entry.folder));
    EXPECT_FALSE (secondInstance.hasFailed (entry.folder));
    EXPECT_TRUE (stagedNamesIn (entry.folder).isEmpty());
    const auto after = build (&secondInstance);
    ASSERT_FALSE (after.failed) << after.log;
    EXPECT_TRUE (usedHeader (after));
    EXPECT_EQ (after.played, first.played);
}

TEST_F (HeaderPrecompilerFixture, TheTemplateEffectPlaysTheSameSamplesWithAndWithoutTheHeader)
{
    const auto created = Code::ProjectRecord (0, "Real\\Gain", [] (const juce::String& name) {
                             return Toolchain::findTextResourceText (name);
                         }).createProjectFiles ("Real\\Gain", true);
    ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();

    std::vector<std::vector<float>> played;
    for (const bool withHeader : { false, true })
    {
        SCOPED_TRACE (withHeader ? "with the header" : "whole");
        Code::ProjectRecord project (0, "Real\\Gain", nullptr);
        for (const int optimisation : { 0, 2 })
        {
            project.optimisation = optimisation;
            if (withHeader)
            {
                // Asked for by a first build, used by the next.
                Code::Builder asking (project, Code::Builder::dspLanguage, &host);
                asking.usePrecompiler (&precompiler);
                runBuild (asking, true);
                ASSERT_TRUE (precompiler.waitUntilIdle (120000));
            }
            Code::Builder builder (project, Code::Builder::dspLanguage, &host);
            builder.usePrecompiler (withHeader ? &precompiler : nullptr);
            runBuild (builder, true);
            ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
            EXPECT_EQ (builder.getCommandLines()[0].contains ("-include-pch"), withHeader);
            played.push_back (play());
        }
    }

    ASSERT_EQ (played.size(), 4u);
    EXPECT_EQ (played[2], played[0]);
    EXPECT_EQ (played[3], played[1]);
    EXPECT_NEAR (played[0][9], 0.5 * rampAt (9), 1e-6);
}

TEST_F (HeaderPrecompilerFixture, AProjectWithABackgroundCompilesItsUnitWholeWhateverHeaderExists)
{
    writeSource ("Real/Fx.v", gainEffect);
    const auto first = build (&precompiler);
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    ASSERT_TRUE (Tarpo::PrecompiledHeader (first.headerFolder).header.existsAsFile());

    writeSource ("Real/Background", "#define BACKGROUND \"iVBORw0KGgo=\"\n");
    const auto pictured = build (&precompiler);
    ASSERT_FALSE (pictured.failed) << pictured.log;
    EXPECT_FALSE (usedHeader (pictured));
    EXPECT_EQ (pictured.headerFolder, juce::File());
}

TEST_F (HeaderPrecompilerFixture, ACorruptHeaderIsDeletedAndTheUnitCompiledWholeInTheSameBuildThenMadeAgain)
{
    writeSource ("Real/Fx.v", gainEffect);
    const auto first = build (&precompiler);
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    const Tarpo::PrecompiledHeader entry (first.headerFolder);
    ASSERT_TRUE (entry.header.replaceWithText ("not a precompiled header"));

    const auto recovered = build (&precompiler);
    ASSERT_FALSE (recovered.failed) << recovered.log;
    // The unit's compile with the header, then the same line without it, in one step.
    ASSERT_EQ (recovered.lines.size(), 5) << str (recovered.lines.joinIntoString ("\n"));
    EXPECT_THAT (str (recovered.lines[0]), HasSubstr ("-include-pch"));
    EXPECT_EQ (recovered.lines[1], recovered.lines[0].upToFirstOccurrenceOf (" -include-pch", false, false));
    EXPECT_THAT (str (recovered.lines[2]), HasSubstr (" bundle "));
    EXPECT_EQ (recovered.log, first.log);
    EXPECT_EQ (recovered.played, first.played);

    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    EXPECT_GT (entry.header.getSize(), 1000);
    EXPECT_TRUE (usedHeader (build (&precompiler)));
    EXPECT_FALSE (precompiler.hasFailed (entry.folder));

    // The header made anew is refused too, as one the compiler makes but will not take would
    // be: it is deleted and not made again, and the next build compiles its unit whole at once.
    ASSERT_TRUE (entry.header.replaceWithText ("not a precompiled header"));
    const auto refusedAgain = build (&precompiler);
    ASSERT_FALSE (refusedAgain.failed) << refusedAgain.log;
    ASSERT_EQ (refusedAgain.lines.size(), recovered.lines.size());
    EXPECT_THAT (str (refusedAgain.lines[0]), HasSubstr ("-include-pch"));
    EXPECT_EQ (refusedAgain.lines[1], refusedAgain.lines[0].upToFirstOccurrenceOf (" -include-pch", false, false));
    EXPECT_TRUE (precompiler.waitUntilIdle (0));
    EXPECT_TRUE (precompiler.hasFailed (entry.folder));
    EXPECT_FALSE (entry.header.exists());
    const auto whole = build (&precompiler);
    ASSERT_FALSE (whole.failed) << whole.log;
    EXPECT_EQ (whole.lines.size(), recovered.lines.size() - 1) << str (whole.lines.joinIntoString ("\n"));
    EXPECT_FALSE (usedHeader (whole));
    EXPECT_EQ (whole.played, first.played);
    EXPECT_TRUE (precompiler.waitUntilIdle (0));
    EXPECT_FALSE (entry.header.exists());
}

TEST_F (HeaderPrecompilerFixture, AHeaderWhoseListOfInputsIsLostGivesWayToAWholeCompileInTheSameBuild)
{
    writeSource ("Real/Fx.v", gainEffect);
    const auto first = build (&precompiler);
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    const Tarpo::PrecompiledHeader entry (first.headerFolder);
    ASSERT_TRUE (entry.list.deleteFile());

    // The compile with the header succeeds, but the capsule's list of headers could not be
    // made from it: the unit is compiled whole in the same step, the log as for any build.
    const auto recovered = build (&precompiler);
    ASSERT_FALSE (recovered.failed) << recovered.log;
    ASSERT_EQ (recovered.lines.size(), 5) << str (recovered.lines.joinIntoString ("\n"));
    EXPECT_THAT (str (recovered.lines[0]), HasSubstr ("-include-pch"));
    EXPECT_EQ (recovered.lines[1], recovered.lines[0].upToFirstOccurrenceOf (" -include-pch", false, false));
    EXPECT_EQ (recovered.log, first.log);
    EXPECT_EQ (recovered.played, first.played);

    // The header went with its list and is made again whole.
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    EXPECT_TRUE (entry.list.existsAsFile());
    EXPECT_TRUE (usedHeader (build (&precompiler)));
}

TEST_F (HeaderPrecompilerFixture, AnErrorOfTheSoundsOwnFailsTheBuildOnceAndKeepsTheHeader)
{
    writeSource ("Real/Fx.v", gainEffect);
    const auto first = build (&precompiler);
    ASSERT_TRUE (precompiler.waitUntilIdle (120000));
    const Tarpo::PrecompiledHeader entry (first.headerFolder);
    ASSERT_TRUE (entry.header.existsAsFile());

    // An error of the sound's own is the build's failure, shown once; the header stays.
    writeSource ("Real/Fx.v", juce::String (gainEffect).replace ("in * controls[0]", "in * undeclaredGain"));
    const auto broken = build (&precompiler);
    EXPECT_TRUE (broken.failed);
    EXPECT_EQ (broken.lines.size(), 1);
    EXPECT_TRUE (usedHeader (broken));
    EXPECT_THAT (str (broken.log), HasSubstr ("undeclaredGain"));
    EXPECT_EQ (broken.log.indexOf ("undeclared identifier"), broken.log.lastIndexOf ("undeclared identifier"));
    EXPECT_TRUE (entry.header.existsAsFile());
}

TEST_F (HeaderPrecompilerFixture, TheKeyChangesWithAnOptionAndAHeadersContentButNotWithHiddenOrObjectFiles)
{
    writeSource ("Real/Fx.v", gainEffect);
    EXPECT_EQ (build (nullptr).headerFolder, juce::File()); // no precompiler: no header is looked for

    const auto include = Toolchain::getSdkIncludeFolder(), objects = cacheFolder();
    const auto key = [&] {
        juce::MemoryOutputStream stream;
        juce::StringArray optional;
        EXPECT_TRUE (
            Code::HeaderPrecompiler::writeSdkContent (stream, include, include.getChildFile ("cache"), optional));
        EXPECT_TRUE (optional.contains ("Background"));
        return stream.getMemoryBlock();
    };
    const auto original = key();

    const struct
    {
        const char* file;
        bool changesKey;
    } cases[] = {
        { ".hidden.h", false }, { "cache/include-1.o", false }, { "vemra/.swap", false }, { "vemra/extra.h", true }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = include.getChildFile (c.file);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("// added\n"));
        EXPECT_EQ (key() != original, c.changesKey);
        file.deleteFile();
    }

    // One byte of a header changes the key; the builder's key adds the options.
    const auto header = include.getChildFile ("vemra.h");
    const auto text = header.loadFileAsString();
    ASSERT_TRUE (header.replaceWithText (text + " "));
    EXPECT_NE (key(), original);
    ASSERT_TRUE (header.replaceWithText (text));

    const auto withO0 = build (&precompiler, 0).headerFolder;
    const auto withO2 = build (&precompiler, 2).headerFolder;
    EXPECT_NE (withO0, withO2);
    EXPECT_TRUE (withO0.isAChildOf (objects));
    ASSERT_TRUE (header.replaceWithText (text + "\n// edited\n"));
    EXPECT_NE (build (&precompiler, 0).headerFolder, withO0);
}

TEST_F (HeaderPrecompilerFixture, AFailedHeaderIsNotAskedForAgainUntilItsKeyChangesAndCancelEndsACompile)
{
    ASSERT_TRUE (cacheFolder().createDirectory());
    const auto runs = cacheFolder().getChildFile ("runs");
    const auto request = [&] (const juce::String& key, const juce::String& script) {
        return Code::HeaderPrecompiler::Request {
            cacheFolder().getChildFile ("pch-" + key),
            "#include <vemra.h>\n",
            { "/bin/sh", "-c", ("echo run >> '" + runs.getFullPathName() + "'; " + script).toStdString() }
        };
    };

    const auto failing = request ("1", "exit 1");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (precompiler.find (failing), juce::File());
        ASSERT_TRUE (precompiler.waitUntilIdle (20000));
    }
    EXPECT_TRUE (precompiler.hasFailed (failing.folder));
    EXPECT_EQ (juce::StringArray::fromLines (runs.loadFileAsString().trim()).size(), 1);

    const auto changed = request ("2", "exit 1");
    EXPECT_EQ (precompiler.find (changed), juce::File());
    ASSERT_TRUE (precompiler.waitUntilIdle (20000));
    EXPECT_EQ (juce::StringArray::fromLines (runs.loadFileAsString().trim()).size(), 2);

    // A compile that would run for a minute ends at once, is not counted as failed, leaves
    // no staged file, and the next find() starts the worker again.
    const auto slow = request ("3", "sleep 60");
    EXPECT_EQ (precompiler.find (slow), juce::File());
    while (juce::StringArray::fromLines (runs.loadFileAsString().trim()).size() < 3)
        juce::Thread::sleep (5);
    const auto started = juce::Time::getMillisecondCounter();
    precompiler.cancel();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_FALSE (precompiler.hasFailed (slow.folder));
    EXPECT_TRUE (stagedNamesIn (slow.folder).isEmpty());
    EXPECT_TRUE (precompiler.waitUntilIdle (0));

    // A make sweeps the staged files a killed maker left an hour ago or more, and no other.
    const auto next = request ("4", "exit 1");
    ASSERT_TRUE (next.folder.createDirectory());
    const auto left = next.folder.getChildFile ("vemra.0123.part.pch"),
               live = next.folder.getChildFile ("prefix.4567.part.d");
    ASSERT_TRUE (left.replaceWithText ("left by a killed maker") && live.replaceWithText ("being written"));
    ASSERT_TRUE (left.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (61)));
    ASSERT_TRUE (live.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (59)));
    EXPECT_EQ (precompiler.find (next), juce::File());
    ASSERT_TRUE (precompiler.waitUntilIdle (20000));
    EXPECT_EQ (juce::StringArray::fromLines (runs.loadFileAsString().trim()).size(), 4);
    EXPECT_FALSE (left.exists());
    EXPECT_TRUE (live.existsAsFile());
}

TEST (HeaderPrecompilerRefusal, OnlyClangsOwnErrorsAboutTheHeaderCountAsARefusal)
{
    const struct
    {
        const char* output;
        bool refusal;
    } cases[] = {
        { "error: input is not a PCH file: '/c/vemra.pch'\n", true },
        { "fatal error: file '/c/vemra.pch' is not a valid precompiled PCH file\n", true },
        { "fatal error: malformed block record in PCH file: '/c/vemra.pch'\n", true },
        { "error: __OPTIMIZE__ predefined macro was disabled in PCH file but is currently enabled\n", true },
        { "fatal error: file '/s/vemra.h' has been modified since the precompiled header '/c/vemra.pch' was "
          "built: mtime changed\nnote: please rebuild precompiled header '/c/vemra.pch'\n",
          true },
        { "fatal error: malformed or corrupted AST file: 'unable to load module'\n", true },
        { "/p/Fx.v:3:5: error: use of undeclared identifier 'PCH file'\n", false },
        { "In file included from /c/prefix.h:2:\n/s/VEffect.h:9:1: error: unknown type name 'precompiled'\n", false },
        { "warning: precompiled header used PCH file '/c/vemra.pch'\n", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Code::HeaderPrecompiler::isRefusal (c.output), c.refusal) << c.output;
}
} // namespace
} // namespace WorkspaceTest
