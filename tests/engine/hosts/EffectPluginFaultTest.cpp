// The effect host with broken mini-plugins: a crash, a fault in every block, a failed assert,
// a missing export, a fault while loading, a library probed before it loads, and each way a
// mini-plugin can be unfit to load.
#include "EffectPluginFixture.h"

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <functional>

// After a crash the effect is passed by and its blocks succeed; clearing the status lets it run,
// and crash, once more.
TEST_F (EffectPluginTest, ACrashingEffectSetsStatusNineAndIsPassedByUntilTheStatusIsCleared)
{
    buildProbe ("Crasher", { "-DCRASH" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));

    Block crashed;
    EXPECT_FALSE (crashed.run (effect));
    EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
    // The status code maps to the text shown to the user.
    EXPECT_EQ (Engine::PluginStatus::textFor (effect.getStatusCode()), "Plugin Crashed.");

    Block passed;
    EXPECT_TRUE (passed.run (effect));
    passed.expectOutput (1.0f, 0.0f);

    // Clearing makes the host call the effect again, so the next block faults again.
    effect.clearStatus();
    Block again;
    EXPECT_FALSE (again.run (effect));
    EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
}

// Of 500 blocks only the first reaches the effect's process, and its report is printed by the
// first status call and not by the blocks.
TEST_F (EffectPluginTest, AnEffectThatFaultsInEveryBlockIsReportedOnceByTheStatusCallAndCalledNoMoreUntilCleared)
{
    buildProbe ("Crasher", { "-DCRASH" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));
    // Reads the probe's call counter through the library handle the status holds.
    auto* processCalls = reinterpret_cast<int (*)()> (::dlsym (effect.getStatus().library, "testProcessCalls"));
    ASSERT_NE (processCalls, nullptr);
    // Taken as a baseline so that only calls made by the blocks below are counted.
    const int callsBefore = processCalls();

    // The block path without a window: a block, its rate and its debug data; nobody asks
    // for the status meanwhile.
    const auto runBlocks = [&] (int blocks) {
        int failed = 0;
        for (int i = 0; i < blocks; ++i)
        {
            Block block;
            effect.setSampleRate (44100.0f);
            failed += block.run (effect) ? 0 : 1;
            const float* audio = nullptr;
            effect.getDebugData (&audio, nullptr, nullptr);
        }
        return failed;
    };

    testing::internal::CaptureStdout();
    EXPECT_EQ (runBlocks (500), 1);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << "the blocks print nothing";
    EXPECT_EQ (processCalls(), callsBefore + 1) << "halted after the first";

    // Returns the status code and puts whatever that call printed into printed.
    const auto pollStatus = [&] (std::string& printed) {
        testing::internal::CaptureStdout();
        const int code = effect.getStatusCode();
        printed = testing::internal::GetCapturedStdout();
        return code;
    };

    std::string printed;
    EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
    // The report has an exception line, an access-violation line, an address in
    // ProbeEffect::process inside the built library's path, and a line naming MyEffect::process
    // and the effect.
    EXPECT_THAT (printed,
                 testing::MatchesRegex ("Exception 0xc0000005:\n"
                                        "Access Violation: [^\n]* which could not be written\\.\n"
                                        "0x[0-9A-F]+: ProbeEffect::process\\(\\.\\.\\.\\) in "
                                        + libraryPath ("Crasher").string()
                                        + "\n"
                                          "Crash in MyEffect::process\\(\\) function \\(Crasher\\): "
                                          "Error -?[0-9]+\n"));
    // A second status call prints nothing: the report is given once.
    EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
    EXPECT_EQ (printed, "") << "reported once";

    effect.clearStatus();
    testing::internal::CaptureStdout();
    // One block of three fails; process has now been called twice in all, one call on each side of
    // the clear.
    EXPECT_EQ (runBlocks (3), 1) << "cleared, it runs (and faults) again";
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (processCalls(), callsBefore + 2);
    EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
    EXPECT_NE (printed.find ("Crash in MyEffect::process() function (Crasher)"), std::string::npos) << printed;
}

TEST_F (EffectPluginTest, AFailedAssertOrAbortInTheEffectsOwnCodeIsReportedAsABreakpointAndHaltsIt)
{
    const std::pair<const char*, const char*> cases[] = { { "AssertFails", "-DASSERT_FAILS" },
                                                          { "Aborts", "-DABORTS" } };

    for (const auto& [name, flag] : cases)
    {
        SCOPED_TRACE (name);
        // Undefining NDEBUG keeps assert compiled into the effect so that it can fail.
        buildProbe (name, { flag, "-UNDEBUG" });
        Engine::EffectPlugin effect;
        ASSERT_TRUE (effect.load (name, true));

        // Captures stdout to check the failing block prints nothing; the report waits for the
        // status call.
        testing::internal::CaptureStdout();
        Block failed;
        EXPECT_FALSE (failed.run (effect));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << "the block only records the fault";

        // The status call prints the report.
        testing::internal::CaptureStdout();
        EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
        const auto report = testing::internal::GetCapturedStdout();
        // Both an assert and an abort are reported under the same exception code.
        EXPECT_NE (report.find ("Exception 0x80000003:"), std::string::npos) << report;
        EXPECT_NE (report.find (" in " + libraryPath (name).string() + "\n"), std::string::npos)
            << "the report names the file the user built: " << report;
        EXPECT_NE (report.find ("Crash in MyEffect::process() function (" + std::string (name) + ")"),
                   std::string::npos)
            << report;

        Block passed; // halted: the input passes through
        EXPECT_TRUE (passed.run (effect));
        passed.expectOutput (1.0f, 0.0f);
    }
}

// The optional getDebugData is reported when the library loads; a missing process export is
// reported by the first block, and each report appears once until a new load.
TEST_F (EffectPluginTest, AMissingExportIsReportedOncePerLoadNotOnEveryBlock)
{
    struct Case
    {
        const char* name;
        const char* flag;
        std::vector<std::string> reports;
        int status;
    };

    // The optional getDebugData is said missing by the load; a missing effectProcess by the
    // first block, whose report the next status call prints.
    const Case cases[] = {
        { "Quiet", "-DNO_DEBUG_DATA", { "Could not find getDebugData() function (Quiet)" }, Engine::statusOk },
        { "NoProcess",
          "-DNO_PROCESS",
          { "Could not find getDebugData() function (NoProcess)",
            "Could not find MyEffect::process function (NoProcess)" },
          Engine::statusExportMissing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        buildProbe (c.name, { c.flag });
        Engine::EffectPlugin effect;

        // Loads (when asked to), then runs blocks, each followed by a status call as the
        // code panel's timer makes them; gives how often each report was printed.
        auto graph = std::make_unique<vemra::Graph>();
        // Counts each report's occurrences in everything printed during the load and blocks; the
        // search resumes one character past each hit.
        const auto countReports = [&] (const std::function<bool()>& load, int blocks) {
            testing::internal::CaptureStdout();
            const bool loaded = load();
            for (int i = 0; i < blocks; ++i)
            {
                Block block;
                block.run (effect);
                const float* audio = nullptr;
                // Every block also asks for debug data into a graph; with the export missing it
                // answers 0 and writes nothing.
                Engine::IPlugin::GraphDestination destination { *graph };
                vemra::Console* console = nullptr;
                EXPECT_EQ (effect.getDebugData (&audio, &destination, &console), 0);
                EXPECT_FALSE (destination.written);
                effect.getStatus();
            }
            const auto output = testing::internal::GetCapturedStdout();
            EXPECT_TRUE (loaded);

            std::vector<int> counts;
            for (const auto& report : c.reports)
            {
                int count = 0;
                for (auto at = output.find (report); at != std::string::npos; at = output.find (report, at + 1))
                    ++count;
                counts.push_back (count);
            }
            return counts;
        };
        // One expected count per report text of the case.
        const std::vector<int> once (c.reports.size(), 1), never (c.reports.size(), 0);

        // The first load with five blocks prints each report exactly once.
        EXPECT_EQ (countReports ([&] { return effect.load (c.name, true); }, 5), once);
        EXPECT_EQ (effect.getStatusCode(), c.status);
        // Without a new load, three more blocks print no report at all.
        EXPECT_EQ (countReports ([] { return true; }, 3), never) << "said once";

        Block passed;
        EXPECT_TRUE (passed.run (effect));
        // Only a halted effect is checked for passing its input through; the Quiet effect still
        // runs its own process.
        if (c.status != Engine::statusOk)
            passed.expectOutput (1.0f, 0.0f);

        // A reload is a new load, so each report appears once more.
        EXPECT_EQ (countReports ([&] { return effect.reload(); }, 2), once) << "a new load says it again";
    }
}

TEST_F (EffectPluginTest, AnEffectWhoseLoadingFaultsIsRefusedAsFailingToInitialiseAndTheHostCarriesOn)
{
    struct Case
    {
        const char* name;
        const char* flag;
        const char* reason; // part of the line on standard error
    };

    // Each load fault is refused the same way; only the reason on standard error differs, a signal
    // number or the exit code.
    const Case cases[] = {
        { "NullWrite", "-DLOAD_FAULT=1", "signal 11" }, { "DivideByZero", "-DLOAD_FAULT=2", "signal 8" },
        { "Trap", "-DLOAD_FAULT=3", "signal 4" },       { "Throw", "-DLOAD_FAULT=4", "signal 6" },
        { "Exit", "-DLOAD_FAULT=5", "exit code 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        buildProbe (c.name, { c.flag });
        // The fixture's alert list is shared, so it is cleared for each case before counting.
        alerts.texts.clear();

        Engine::EffectPlugin effect;
        testing::internal::CaptureStderr();
        // Loaded with false, so the refusal raises an alert that the checks below read.
        EXPECT_FALSE (effect.load (c.name, false));
        const auto written = testing::internal::GetCapturedStderr();

        EXPECT_FALSE (effect.isLoaded());
        // A refused load leaves the status at statusOk rather than setting a fault status.
        EXPECT_EQ (effect.getStatusCode(), Engine::statusOk);
        ASSERT_EQ (alerts.texts.size(), 1);
        EXPECT_TRUE (alerts.texts[0].startsWith (
            "Could not load mini plugin. The .so file was found, but failed to initialise."));
        EXPECT_NE (written.find ("Could not load library (" + libraryPath (c.name).string()
                                 + "): Error it failed to initialise"),
                   std::string::npos)
            << written;
        EXPECT_NE (written.find (c.reason), std::string::npos) << written;

        Block passed;
        EXPECT_TRUE (passed.run (effect));
        passed.expectOutput (1.0f, 0.0f);
    }
}

// The probe appends a line to the marker file each time the library loads, so the line count tells
// how often it was loaded.
TEST_F (EffectPluginTest, OnlyANewOrChangedLibraryIsProbedBeforeItLoads)
{
    const auto marker = userFolders.home() / "loads";
    const auto loads = [&] {
        std::ifstream file (marker);
        int lines = 0;
        for (std::string line; std::getline (file, line);)
            ++lines;
        return lines;
    };

    buildProbe ("Counted", { "-DMARKER=\"" + marker.string() + "\"" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Counted", true));
    // The first load is probed, so two loads: the probe and the host.
    EXPECT_EQ (loads(), 2) << "the probe, then the host";

    ASSERT_TRUE (effect.reload());
    EXPECT_EQ (loads(), 3) << "the same library again: the host only";

    buildProbe ("Counted", { "-DMARKER=\"" + marker.string() + "\"", "-DOFFSET=0.5f" });
    ASSERT_TRUE (effect.reload());
    // Rebuilt with a new offset, the library is probed again, adding two lines.
    EXPECT_EQ (loads(), 5) << "rebuilt: probed again";
}

TEST_F (EffectPluginTest, EachBrokenMiniPluginGivesItsStatusAndLeavesNothingLoaded)
{
    // A file named as a library that holds a shell script.
    write ("Foreign.so", "#!/bin/sh\necho not a library\n");
    ASSERT_EQ (::mkfifo (libraryPath ("Fifo").c_str(), 0600), 0); // waited for, it would hold the host
    // A library built for another processor, with the stub exports, so it cannot load on the host.
    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_VERSION",
          "-DWITH_EFFECT", fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;
    // Each of these three stub libraries is built with a different set of export defines.
    build ("NoVersion", "StubExports.cpp", { "-DWITH_EFFECT" });
    build ("NoCreate", "StubExports.cpp", { "-DWITH_VERSION" });
    build ("NoObject", "StubExports.cpp", { "-DWITH_VERSION", "-DWITH_EFFECT" });
    // Probe builds with BAD from 1 to 4.
    buildProbe ("TooManyOptions", { "-DBAD=1" });
    buildProbe ("NotFinite", { "-DBAD=2" });
    buildProbe ("TooMany", { "-DBAD=3" });
    buildProbe ("Unterminated", { "-DBAD=4" });

    struct Case
    {
        const char* name;
        int status;
        const char* warningStart; // null: no warning
    };

    // Files that cannot be loaded at all keep statusOk and warn; libraries that load but are unfit
    // set a status and do not warn.
    const Case cases[] = {
        { "Missing", Engine::statusOk, "Could not find mini plugin." },
        { "Foreign", Engine::statusOk, "Could not load mini plugin." },
        { "Fifo", Engine::statusOk, "Could not load mini plugin." },
        { "Arm", Engine::statusOk, "Could not load mini plugin." },
        { "NoVersion", Engine::statusOutdated, nullptr },
        { "NoCreate", Engine::statusCreateFailed, nullptr },
        { "NoObject", Engine::statusCreateFailed, nullptr },
        { "TooManyOptions", Engine::statusCreateFailed, nullptr },
        { "NotFinite", Engine::statusCreateFailed, nullptr },
        { "TooMany", Engine::statusCreateFailed, nullptr },
        { "Unterminated", Engine::statusCreateFailed, nullptr },
    };

    // One host is used for every case, so each case also shows that a failed load leaves nothing
    // loaded from the one before.
    Engine::EffectPlugin effect;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        alerts.texts.clear();

        // Loaded with true, so the failure must raise no alert.
        EXPECT_FALSE (effect.load (c.name, true));
        EXPECT_TRUE (alerts.texts.isEmpty()) << "a quiet load warned";

        // Loading the same name again; this is the call whose alert and status the case checks.
        EXPECT_FALSE (effect.reload());
        EXPECT_EQ (effect.getStatusCode(), c.status);
        EXPECT_FALSE (effect.isLoaded());

        if (c.warningStart == nullptr)
        {
            EXPECT_TRUE (alerts.texts.isEmpty());
            continue;
        }

        ASSERT_EQ (alerts.texts.size(), 1);
        // Each warning carries the host's title.
        EXPECT_EQ (alerts.titles[0], "Effect Belmor");
        EXPECT_TRUE (alerts.texts[0].startsWith (c.warningStart)) << alerts.texts[0];

        Block passed; // nothing loaded: the block passes through
        EXPECT_TRUE (passed.run (effect));
        passed.expectOutput (1.0f, 0.0f);
    }
}
