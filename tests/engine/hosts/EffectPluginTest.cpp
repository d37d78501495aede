// The effect host with real mini-plugins: effects built by clang++-14 into the build folder
// of a temporary projects folder, then listed, loaded, played, rebuilt and broken.
#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/MiniPluginAlerts.h"
#include "engine/hosts/MiniPluginFolder.h"

#include "support/SoundCompiler.h"
#include "EmptyUserFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// Answers the host's warnings by remembering them.
class RecordedAlerts final : public Engine::MiniPluginAlerts
{
public:
    RecordedAlerts() { Engine::MiniPluginAlerts::set (this); }
    ~RecordedAlerts() override { Engine::MiniPluginAlerts::set (nullptr); }

    void showWarning (const juce::String& title, const juce::String& text) override
    {
        titles.add (title);
        texts.add (text);
    }

    juce::StringArray titles, texts;
};

fs::path fixture (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / name;
}

class EffectPluginTest : public testing::Test
{
protected:
    EffectPluginTest() { fs::create_directories (buildFolder); }

    /** Builds fixtures/<source> with the flags into <build folder>/<name>.so. */
    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        flags.push_back ("-O1");
        const auto result = TestSupport::buildSound ({ { fixture (source) }, {}, flags, libraryPath (name) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    void buildProbe (const std::string& name, std::vector<std::string> flags = {})
    {
        build (name, "ProbeEffect.cpp", std::move (flags));
    }

    /** Builds the probe effect as "Probe" and loads it. */
    void loadProbe (Engine::EffectPlugin& effect)
    {
        buildProbe ("Probe");
        ASSERT_TRUE (effect.load ("Probe", true));
    }

    fs::path libraryPath (const std::string& name) const { return buildFolder / (name + ".so"); }

    void write (const std::string& fileName, const std::string& text) const
    {
        std::ofstream (buildFolder / fileName) << text;
    }

    /** Runs one block of a known signal; expects the host to report success as given. */
    struct Block
    {
        static constexpr int size = 64;
        std::vector<float> in[2], out[2];

        Block()
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                in[channel].resize (size);
                out[channel].assign (size, -99.0f);

                for (int i = 0; i < size; ++i)
                    in[channel][(size_t) i] = std::sin (0.1f * (float) i + (float) channel);
            }
        }

        bool run (Engine::IPlugin& plugin)
        {
            const float* inputs[] = { in[0].data(), in[1].data() };
            std::vector<float> spare (size);
            float* outputs[] = { out[0].data(), out[1].data(), spare.data() };
            return plugin.process (inputs, outputs, size);
        }

        /** True when every output sample is in x gain + offset. */
        void expectOutput (float gain, float offset) const
        {
            for (int channel = 0; channel < 2; ++channel)
                for (size_t i = 0; i < size; ++i)
                    ASSERT_FLOAT_EQ (out[channel][i], in[channel][i] * gain + offset)
                        << "channel " << channel << " sample " << i;
        }
    };

    EmptyUserFolders userFolders;
    RecordedAlerts alerts;
    const fs::path buildFolder = Engine::MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
};

TEST_F (EffectPluginTest, TheBuildFolderIsThatOfTheProjectsFolderInTheDocumentsFolder)
{
    EXPECT_EQ (buildFolder, userFolders.home() / "Documents" / "Vemra Projects" / "build");
}

TEST_F (EffectPluginTest, TheListNamesTheEffectsOfTheBuildFolderSortedWithoutLoadingAny)
{
    const auto marker = userFolders.home() / "loaded";
    buildProbe ("Zeta", { "-DMARKER=\"" + marker.string() + "\"" });
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Alpha"));
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Upper").replace_extension (".SO"));
    fs::copy_file (libraryPath ("Zeta"), buildFolder / ".Hidden.so");
    build ("Sound", "StubExports.cpp", { "-DWITH_SOUND" });
    build ("Both", "StubExports.cpp", { "-DWITH_SOUND", "-DWITH_EFFECT" });
    build ("VersionOnly", "StubExports.cpp", { "-DWITH_VERSION" });
    write ("Text.so", "not a library\n");
    ASSERT_EQ (::mkfifo (libraryPath ("Fifo").c_str(), 0600), 0);

    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_EFFECT",
          fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;

    Engine::EffectPlugin effect;
    juce::StringArray names { "stale" };
    effect.listMiniPlugins (names);

    EXPECT_EQ (names.joinIntoString (","), "Alpha,Zeta");
    EXPECT_FALSE (fs::exists (marker)) << "listing ran a library's code";
}

TEST_F (EffectPluginTest, ALoadedEffectProcessesAudioWithItsOwnCode)
{
    buildProbe ("MyEffect", { "-DOFFSET=0.125f" });

    Engine::EffectPlugin effect; // loads MyEffect quietly

    ASSERT_TRUE (effect.isLoaded());
    EXPECT_EQ (effect.getStatusCode(), Engine::statusOk);
    EXPECT_TRUE (effect.isLegacy());
    EXPECT_FALSE (effect.isSynth());
    EXPECT_TRUE (Engine::EffectPlugin::isSupportedVersion (effect.getVersion()));
    EXPECT_FALSE (effect.isDebugBuild());

    Block block;
    EXPECT_TRUE (block.run (effect));
    block.expectOutput (0.5f, 0.125f);
    EXPECT_TRUE (alerts.texts.isEmpty());
}

TEST_F (EffectPluginTest, ControlsAndPresetsAreReadAndSetThroughTheObjectsRecords)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    EXPECT_EQ (effect.getNumControls(), 128);
    EXPECT_EQ (effect.getControlName (0), "Gain");
    EXPECT_EQ (effect.getControlName (3), "");
    EXPECT_EQ (effect.getControlName (-1), "");
    EXPECT_EQ (effect.getControlValue (127, false), 0.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, true), 0.25f);
    EXPECT_EQ (effect.getControlText (0), "0.50");

    effect.setControlValue (0, 0.75f, true);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 1.5f);
    effect.setControlValue (0, 9.0f, false);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 2.0f);

    effect.onControl (0, 0.375f); // the effect doubles what it is told
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 0.75f);

    juce::StringArray names;
    effect.getPresetNames (names);
    EXPECT_EQ (names.joinIntoString (","), "Quiet,Loud");
    EXPECT_EQ (effect.getPresetName (200), "Invalid");

    effect.selectPreset (1); // values beyond the range are clamped, then the effect hears of it
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 2.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (1, false), 0.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (2, false), 1.0f);

    Block block;
    EXPECT_TRUE (block.run (effect));
    block.expectOutput (2.0f, 0.0f);

    effect.unload();
    EXPECT_FALSE (effect.isLoaded());
    auto copy = std::make_unique<MiniPlugin::Parameters>();
    EXPECT_FALSE (effect.copyControls (*copy));
    EXPECT_EQ (effect.getNumPresets(), 0);
    EXPECT_EQ (effect.getPresetName (0), "Invalid");
}

TEST_F (EffectPluginTest, UnusualButValidRecordsLoadAndValuesAreClampedToTheOrderedRange)
{
    buildProbe ("Odd", { "-DODD_RECORDS" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Odd", true)) << "status " << effect.getStatusCode();

    // 3: an empty menu, its range [0, -1]; 4: a dial from 1 down to -1.
    struct Case
    {
        int index;
        float raw, expected;
    };

    const Case cases[] = {
        { 3, 0.5f, 0.0f }, { 3, -3.0f, -1.0f }, { 3, -0.25f, -0.25f },
        { 4, 5.0f, 1.0f }, { 4, -5.0f, -1.0f }, { 4, 0.25f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "control " << c.index << " set to " << c.raw);
        effect.setControlValue (c.index, c.raw, false);
        EXPECT_FLOAT_EQ (effect.getControlValue (c.index, false), c.expected);
    }

    effect.setControlValue (4, 0.25f, true); // a quarter of the way from 1 to -1
    EXPECT_FLOAT_EQ (effect.getControlValue (4, false), 0.5f);

    effect.selectPreset (2); // "Odd": 7 for the dial that counts down
    EXPECT_FLOAT_EQ (effect.getControlValue (4, false), 1.0f);

    // Bytes that are not UTF-8 become U+FFFD; nothing past the field is read.
    EXPECT_EQ (effect.getControlName (5),
               juce::String (juce::CharPointer_UTF8 ("Bad \xef\xbf\xbd\xef\xbf\xbd name \xef\xbf\xbd")));
    EXPECT_EQ (effect.getPresetName (2), juce::String (juce::CharPointer_UTF8 ("Odd \xef\xbf\xbd\xef\xbf\xbd")));
}

TEST_F (EffectPluginTest, TheEffectIsToldTheSampleRateOnlyWhenItsOwnRateDiffers)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    effect.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 48000.0f);

    effect.setControlValue (1, 0.0f, false);
    effect.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);

    // A halted mini-plugin is not called; it hears of the rate once it may run again.
    effect.getStatus().code = Engine::statusCrashed;
    effect.setSampleRate (96000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);
    effect.clearStatus();
    effect.setSampleRate (96000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 96000.0f);

    // A rate no mini-plugin could run at (a host playing before it prepared the plug-in)
    // never reaches it: it keeps the one it has, also for the next object a load creates.
    for (const float rate :
         { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        effect.setSampleRate (rate);
        EXPECT_EQ (effect.getControlValue (1, false), 96000.0f) << rate;
    }
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));
    EXPECT_EQ (effect.getControlValue (1, false), 96000.0f);
}

TEST_F (EffectPluginTest, ReloadingAfterARebuildPlaysTheNewCode)
{
    buildProbe ("Probe", { "-DOFFSET=0.0f" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ((buildFolder / "Probe.so").c_str(), true));
    EXPECT_EQ (effect.getStatus().getName(), "Probe");

    Block before;
    before.run (effect);
    before.expectOutput (0.5f, 0.0f);

    buildProbe ("Probe", { "-DOFFSET=0.25f" });
    ASSERT_TRUE (effect.reload());

    Block after;
    EXPECT_TRUE (after.run (effect));
    after.expectOutput (0.5f, 0.25f);
}

TEST_F (EffectPluginTest, ACrashingEffectSetsStatusNineAndIsPassedByUntilTheStatusIsCleared)
{
    buildProbe ("Crasher", { "-DCRASH" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));

    Block crashed;
    EXPECT_FALSE (crashed.run (effect));
    EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
    EXPECT_EQ (Engine::PluginStatus::textFor (effect.getStatusCode()), "Plugin Crashed.");

    Block passed;
    EXPECT_TRUE (passed.run (effect));
    passed.expectOutput (1.0f, 0.0f);

    effect.clearStatus();
    Block again;
    EXPECT_FALSE (again.run (effect));
    EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
}

TEST_F (EffectPluginTest, AnEffectThatFaultsInEveryBlockIsReportedOnceByTheStatusCallAndCalledNoMoreUntilCleared)
{
    buildProbe ("Crasher", { "-DCRASH" });
    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));
    auto* processCalls = reinterpret_cast<int (*)()> (::dlsym (effect.getStatus().library, "testProcessCalls"));
    ASSERT_NE (processCalls, nullptr);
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

    const auto pollStatus = [&] (std::string& printed) {
        testing::internal::CaptureStdout();
        const int code = effect.getStatusCode();
        printed = testing::internal::GetCapturedStdout();
        return code;
    };

    std::string printed;
    EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
    EXPECT_THAT (printed,
                 testing::MatchesRegex ("Exception 0xc0000005:\n"
                                        "Access Violation: [^\n]* which could not be written\\.\n"
                                        "0x[0-9A-F]+: ProbeEffect::process\\(\\.\\.\\.\\) in "
                                        + libraryPath ("Crasher").string()
                                        + "\n"
                                          "Crash in MyEffect::process\\(\\) function \\(Crasher\\): "
                                          "Error -?[0-9]+\n"));
    EXPECT_EQ (pollStatus (printed), Engine::statusCrashed);
    EXPECT_EQ (printed, "") << "reported once";

    effect.clearStatus();
    testing::internal::CaptureStdout();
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
        buildProbe (name, { flag, "-UNDEBUG" });
        Engine::EffectPlugin effect;
        ASSERT_TRUE (effect.load (name, true));

        testing::internal::CaptureStdout();
        Block failed;
        EXPECT_FALSE (failed.run (effect));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << "the block only records the fault";

        // The status call prints the report.
        testing::internal::CaptureStdout();
        EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
        const auto report = testing::internal::GetCapturedStdout();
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
        const auto countReports = [&] (const std::function<bool()>& load, int blocks) {
            testing::internal::CaptureStdout();
            const bool loaded = load();
            for (int i = 0; i < blocks; ++i)
            {
                Block block;
                block.run (effect);
                const float* audio = nullptr;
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
        const std::vector<int> once (c.reports.size(), 1), never (c.reports.size(), 0);

        EXPECT_EQ (countReports ([&] { return effect.load (c.name, true); }, 5), once);
        EXPECT_EQ (effect.getStatusCode(), c.status);
        EXPECT_EQ (countReports ([] { return true; }, 3), never) << "said once";

        Block passed;
        EXPECT_TRUE (passed.run (effect));
        if (c.status != Engine::statusOk)
            passed.expectOutput (1.0f, 0.0f);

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

    const Case cases[] = {
        { "NullWrite", "-DLOAD_FAULT=1", "signal 11" }, { "DivideByZero", "-DLOAD_FAULT=2", "signal 8" },
        { "Trap", "-DLOAD_FAULT=3", "signal 4" },       { "Throw", "-DLOAD_FAULT=4", "signal 6" },
        { "Exit", "-DLOAD_FAULT=5", "exit code 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        buildProbe (c.name, { c.flag });
        alerts.texts.clear();

        Engine::EffectPlugin effect;
        testing::internal::CaptureStderr();
        EXPECT_FALSE (effect.load (c.name, false));
        const auto written = testing::internal::GetCapturedStderr();

        EXPECT_FALSE (effect.isLoaded());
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
    EXPECT_EQ (loads(), 2) << "the probe, then the host";

    ASSERT_TRUE (effect.reload());
    EXPECT_EQ (loads(), 3) << "the same library again: the host only";

    buildProbe ("Counted", { "-DMARKER=\"" + marker.string() + "\"", "-DOFFSET=0.5f" });
    ASSERT_TRUE (effect.reload());
    EXPECT_EQ (loads(), 5) << "rebuilt: probed again";
}

TEST_F (EffectPluginTest, EachBrokenMiniPluginGivesItsStatusAndLeavesNothingLoaded)
{
    write ("Foreign.so", "#!/bin/sh\necho not a library\n");
    ASSERT_EQ (::mkfifo (libraryPath ("Fifo").c_str(), 0600), 0); // waited for, it would hold the host
    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_VERSION",
          "-DWITH_EFFECT", fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;
    build ("NoVersion", "StubExports.cpp", { "-DWITH_EFFECT" });
    build ("NoCreate", "StubExports.cpp", { "-DWITH_VERSION" });
    build ("NoObject", "StubExports.cpp", { "-DWITH_VERSION", "-DWITH_EFFECT" });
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

    Engine::EffectPlugin effect;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        alerts.texts.clear();

        EXPECT_FALSE (effect.load (c.name, true));
        EXPECT_TRUE (alerts.texts.isEmpty()) << "a quiet load warned";

        EXPECT_FALSE (effect.reload());
        EXPECT_EQ (effect.getStatusCode(), c.status);
        EXPECT_FALSE (effect.isLoaded());

        if (c.warningStart == nullptr)
        {
            EXPECT_TRUE (alerts.texts.isEmpty());
            continue;
        }

        ASSERT_EQ (alerts.texts.size(), 1);
        EXPECT_EQ (alerts.titles[0], "Effect Belmor");
        EXPECT_TRUE (alerts.texts[0].startsWith (c.warningStart)) << alerts.texts[0];

        Block passed; // nothing loaded: the block passes through
        EXPECT_TRUE (passed.run (effect));
        passed.expectOutput (1.0f, 0.0f);
    }
}

TEST_F (EffectPluginTest, WhileTheDebuggerHoldsTheSemaphoreBlocksAreSkippedUntouched)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));
    ASSERT_TRUE (effect.wait (0));

    Block skipped;
    EXPECT_TRUE (skipped.run (effect));
    EXPECT_EQ (skipped.out[0][0], -99.0f);
    EXPECT_EQ (skipped.out[1][Block::size - 1], -99.0f);

    effect.release();
    Block played;
    EXPECT_TRUE (played.run (effect));
    played.expectOutput (0.5f, 0.0f);
}

TEST_F (EffectPluginTest, WhileTheDebuggerIsAttachedControlsAndPresetsAreQueuedForItsHarness)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    Debug::SharedMemory<Debug::State> shared;
    ASSERT_TRUE (shared.create());
    effect.attach (&shared);

    effect.onControl (0, 0.75f);
    effect.onPreset (1);

    auto& state = *shared.get();
    ASSERT_EQ (state.getEventCount(), 2);
    EXPECT_EQ (state.events[0].kind, (std::uint32_t) Debug::EventKind::control);
    EXPECT_EQ (state.events[0].arguments[0], 0u);
    EXPECT_EQ (state.events[0].arguments[1], Debug::floatWord (0.75f));
    EXPECT_EQ (state.events[1].kind, (std::uint32_t) Debug::EventKind::preset);
    EXPECT_EQ (state.events[1].arguments[0], 1u);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 0.5f) << "the mini-plugin itself heard of the control";
    EXPECT_FLOAT_EQ (effect.getControlValue (2, false), -1.0f) << "the mini-plugin itself heard of the preset";

    // The harness's debug audio is handed out as a copy: the block may change under it.
    state.currentDebugAudio = 1;
    state.debugAudio[1].frames = 3;
    std::fill_n (state.debugAudio[1].samples, 3, 0.25f);

    const float* audio = nullptr;
    ASSERT_EQ (effect.getDebugData (&audio, nullptr, nullptr), 3);
    EXPECT_EQ (std::vector<float> (audio, audio + 3), std::vector<float> (3, 0.25f));
    const auto* blockStart = reinterpret_cast<const char*> (&state);
    const auto* copy = reinterpret_cast<const char*> (audio);
    EXPECT_TRUE (copy < blockStart || copy >= blockStart + sizeof (Debug::State)) << "a pointer into the shared block";

    effect.attach (nullptr);
}

TEST_F (EffectPluginTest, DebugDataAndThePictureComeFromTheMiniPlugin)
{
    Engine::EffectPlugin effect;
    juce::MemoryBlock picture ("old", 3);
    effect.getBackground (picture);
    EXPECT_EQ (effect.getStatusCode(), Engine::statusNotFound);

    // The export fixture's effect keeps the left input of its block as debug audio.
    build ("Legacy", "../../sdk/fixtures/LegacyEffect.cpp", { "-DBACKGROUND=\"aGVsbG8=\"" });
    ASSERT_TRUE (effect.load ("Legacy", true));

    effect.getBackground (picture);
    EXPECT_EQ (picture.toString(), "hello");
    EXPECT_EQ (effect.describeLoad().background.toString(), "hello") << "the window's copy, read by the load";
    EXPECT_TRUE (effect.describeLoad().loaded);

    Block block;
    ASSERT_TRUE (block.run (effect));

    // The fixture's graph and console are one-byte stand-ins, which the host would fault
    // on reading (and then halt the effect): only the debug track is asked for here.
    const float* audio = nullptr;
    ASSERT_EQ (effect.getDebugData (&audio, nullptr, nullptr), Block::size);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (std::vector<float> (audio, audio + Block::size), block.in[0]);
    EXPECT_EQ (effect.getStatusCode(), Engine::statusOk);
}

TEST_F (EffectPluginTest, VersionWordsFrom072OnAreAccepted)
{
    const std::map<std::uint32_t, bool> words = {
        { 0x00010700, false }, { 0x00020700, true }, { 0x00000800, true }, { 0x00000001, true }, { 0, false },
    };

    for (const auto& [word, accepted] : words)
        EXPECT_EQ (Engine::EffectPlugin::isSupportedVersion (word), accepted) << std::hex << word;
}
} // namespace
