// The effect host with real mini-plugins: effects built by clang++-14 into the build folder
// of a temporary projects folder, then listed, loaded, played, rebuilt and broken.
#include "engine/EffectPlugin.h"
#include "engine/MiniPluginAlerts.h"
#include "engine/MiniPluginFolder.h"

#include "support/SoundCompiler.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

namespace
{
namespace fs = std::filesystem;

// Answers the host's warnings by remembering them.
class RecordedAlerts final : public MiniPluginAlerts
{
public:
    // The fixture owns one of these, so every warning the host shows during a test lands here
    // instead of on screen.
    RecordedAlerts() { MiniPluginAlerts::set (this); }
    ~RecordedAlerts() override { MiniPluginAlerts::set (nullptr); }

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

// The member order matters: userFolders is set up before buildFolder is computed, so the build
// folder lies under the temporary home.
class EffectPluginTest : public testing::Test
{
protected:
    EffectPluginTest() { fs::create_directories (buildFolder); }

    /** Builds fixtures/<source> with the flags into <build folder>/<name>.so. */
    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        // -O1 is added after the caller's flags for every fixture build.
        flags.push_back ("-O1");
        // The second field of the build description is left empty; the sources, flags and output
        // library are given.
        const auto result = TestSupport::buildSound ({ { fixture (source) }, {}, flags, libraryPath (name) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    void buildProbe (const std::string& name, std::vector<std::string> flags = {})
    {
        build (name, "ProbeEffect.cpp", std::move (flags));
    }

    /** Builds the probe effect as "Probe" and loads it. */
    void loadProbe (EffectPlugin& effect)
    {
        buildProbe ("Probe");
        // The second argument makes the load quiet; the broken-library test shows that warnings
        // appear only on the reload that follows.
        ASSERT_TRUE (effect.load ("Probe", true));
    }

    fs::path libraryPath (const std::string& name) const { return buildFolder / (name + ".so"); }

    void write (const std::string& fileName, const std::string& text) const
    {
        // Overwrites the file, which is how the tests plant files that are not libraries.
        std::ofstream (buildFolder / fileName) << text;
    }

    /** Runs one block of a known signal; expects the host to report success as given. */
    struct Block
    {
        // Every block holds 64 frames on two channels.
        static constexpr int size = 64;
        std::vector<float> in[2], out[2];

        Block()
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                in[channel].resize (size);
                // Outputs start at -99 so that a block the host leaves untouched can be told apart
                // from one it wrote.
                out[channel].assign (size, -99.0f);

                for (int i = 0; i < size; ++i)
                    in[channel][(size_t) i] = std::sin (0.1f * (float) i + (float) channel);
            }
        }

        bool run (IPlugin& plugin)
        {
            const float* inputs[] = { in[0].data(), in[1].data() };
            std::vector<float> spare (size);
            // A third output pointer goes to a scratch buffer that is never checked.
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
    // Computed after userFolders, so it follows the temporary home; the constructor body then
    // creates it.
    const fs::path buildFolder = MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
};

TEST_F (EffectPluginTest, theBuildFolderIsThatOfTheProjectsFolderInTheDocumentsFolder)
{
    EXPECT_EQ (buildFolder, userFolders.home() / "Documents" / "Vemra Projects" / "build");
}

TEST_F (EffectPluginTest, theListNamesTheEffectsOfTheBuildFolderSortedWithoutLoadingAny)
{
    const auto marker = userFolders.home() / "loaded";
    // MARKER makes the library create this file if its code ever runs, so the file's absence shows
    // that listing never ran any library code.
    buildProbe ("Zeta", { "-DMARKER=\"" + marker.string() + "\"" });
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Alpha"));
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Upper").replace_extension (".SO"));
    fs::copy_file (libraryPath ("Zeta"), buildFolder / ".Hidden.so");
    build ("Sound", "StubExports.cpp", { "-DWITH_SOUND" });
    build ("Both", "StubExports.cpp", { "-DWITH_SOUND", "-DWITH_EFFECT" });
    build ("VersionOnly", "StubExports.cpp", { "-DWITH_VERSION" });
    write ("Text.so", "not a library\n");

    // An aarch64 build of an effect stub: it has the right exports but cannot be loaded here.
    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_EFFECT",
          fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;

    EffectPlugin effect;
    juce::StringArray names { "stale" };
    effect.listMiniPlugins (names);

    EXPECT_EQ (names.joinIntoString (","), "Alpha,Zeta");
    EXPECT_FALSE (fs::exists (marker)) << "listing ran a library's code";
}

TEST_F (EffectPluginTest, aLoadedEffectProcessesAudioWithItsOwnCode)
{
    buildProbe ("MyEffect", { "-DOFFSET=0.125f" });

    // The default constructor loads MyEffect with no warning, as the empty alert list checks.
    EffectPlugin effect; // loads MyEffect quietly

    ASSERT_TRUE (effect.isLoaded());
    EXPECT_EQ (effect.getStatusCode(), statusOk);
    EXPECT_TRUE (effect.isLegacy());
    EXPECT_FALSE (effect.isSynth());
    EXPECT_TRUE (EffectPlugin::isSupportedVersion (effect.getVersion()));
    EXPECT_FALSE (effect.isDebugBuild());

    Block block;
    EXPECT_TRUE (block.run (effect));
    // A gain of 0.5 comes from the probe itself, and an offset of 0.125 from the OFFSET define.
    block.expectOutput (0.5f, 0.125f);
    EXPECT_TRUE (alerts.texts.isEmpty());
}

TEST_F (EffectPluginTest, controlsAndPresetsAreReadAndSetThroughTheObjectsRecords)
{
    EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    EXPECT_EQ (effect.getNumControls(), 128);
    EXPECT_EQ (effect.getControlName (0), "Gain");
    EXPECT_EQ (effect.getControlName (3), "");
    EXPECT_EQ (effect.getControlName (-1), "");
    EXPECT_EQ (effect.getControlValue (127, false), 0.0f);
    // The numbers fit a gain range of 0 to 2: a real value of 0.5 reads as 0.25 when normalized.
    EXPECT_FLOAT_EQ (effect.getControlValue (0, true), 0.25f);
    EXPECT_EQ (effect.getControlText (0), "0.50");

    // A normalized 0.75 times the range of 2 gives 1.5; the real value 9 below is clamped to 2.
    effect.setControlValue (0, 0.75f, true);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 1.5f);
    effect.setControlValue (0, 9.0f, false);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 2.0f);

    // The effect stores double what it is told, so 0.375 becomes 0.75.
    effect.onControl (0, 0.375f); // the effect doubles what it is told
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 0.75f);

    juce::StringArray names;
    effect.getPresetNames (names);
    EXPECT_EQ (names.joinIntoString (","), "Quiet,Loud");
    // An index beyond the presets gives "Invalid" rather than failing.
    EXPECT_EQ (effect.getPresetName (200), "Invalid");

    effect.selectPreset (1); // values beyond the range are clamped, then the effect hears of it
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 2.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (1, false), 0.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (2, false), 1.0f);

    Block block;
    EXPECT_TRUE (block.run (effect));
    // After the preset the gain is 2 and the offset 0, as the output shows.
    block.expectOutput (2.0f, 0.0f);

    effect.unload();
    EXPECT_FALSE (effect.isLoaded());
    EXPECT_EQ (effect.getControls(), nullptr);
    EXPECT_EQ (effect.getNumPresets(), 0);
    EXPECT_EQ (effect.getPresetName (0), "Invalid");
}

TEST_F (EffectPluginTest, theEffectIsToldTheSampleRateOnlyWhenItsOwnRateDiffers)
{
    EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    // The probe records the rate it is told in control 1, which lets the test see whether a call
    // reached it.
    effect.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 48000.0f);

    // Control 1 is cleared so that repeating the same rate can be shown to reach nothing.
    effect.setControlValue (1, 0.0f, false);
    effect.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);

    // A halted mini-plugin is not called; it hears of the rate once it may run again.
    effect.getStatus().code = statusCrashed;
    effect.setSampleRate (96000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);
    effect.clearStatus();
    effect.setSampleRate (96000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 96000.0f);
}

TEST_F (EffectPluginTest, reloadingAfterARebuildPlaysTheNewCode)
{
    buildProbe ("Probe", { "-DOFFSET=0.0f" });
    EffectPlugin effect;
    // A load by full path; the status names the library by its file stem.
    ASSERT_TRUE (effect.load ((buildFolder / "Probe.so").c_str(), true));
    EXPECT_EQ (effect.getStatus().getName(), "Probe");

    Block before;
    before.run (effect);
    before.expectOutput (0.5f, 0.0f);

    // The same path is rebuilt with a new offset, and reload picks up the new code.
    buildProbe ("Probe", { "-DOFFSET=0.25f" });
    ASSERT_TRUE (effect.reload());

    Block after;
    EXPECT_TRUE (after.run (effect));
    after.expectOutput (0.5f, 0.25f);
}

TEST_F (EffectPluginTest, aCrashingEffectSetsStatusNineAndIsPassedByUntilTheStatusIsCleared)
{
    // The crashing probe makes its block report failure and sets the status to statusCrashed.
    buildProbe ("Crasher", { "-DCRASH" });
    EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));

    Block crashed;
    EXPECT_FALSE (crashed.run (effect));
    EXPECT_EQ (effect.getStatusCode(), statusCrashed);
    EXPECT_EQ (PluginStatus::textFor (effect.getStatusCode()), "Plugin Crashed.");

    // While the crash status stands, blocks pass through unchanged and report success.
    Block passed;
    EXPECT_TRUE (passed.run (effect));
    passed.expectOutput (1.0f, 0.0f);

    // Clearing the status lets the effect run again, so it crashes again.
    effect.clearStatus();
    Block again;
    EXPECT_FALSE (again.run (effect));
    EXPECT_EQ (effect.getStatusCode(), statusCrashed);
}

// For each broken library, a quiet load fails silently, then reload reports the status and
// possibly one warning titled with the plug-in's name. Missing, Foreign and Arm keep statusOk but
// warn; the rest set a status and do not warn.
TEST_F (EffectPluginTest, eachBrokenMiniPluginGivesItsStatusAndLeavesNothingLoaded)
{
    write ("Foreign.so", "#!/bin/sh\necho not a library\n");
    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_VERSION",
          "-DWITH_EFFECT", fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;
    build ("NoVersion", "StubExports.cpp", { "-DWITH_EFFECT" });
    build ("NoCreate", "StubExports.cpp", { "-DWITH_VERSION" });
    build ("NoObject", "StubExports.cpp", { "-DWITH_VERSION", "-DWITH_EFFECT" });
    buildProbe ("BadRange", { "-DBAD=1" });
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
        { "Missing", statusOk, "Could not find mini plugin." },
        { "Foreign", statusOk, "Could not load mini plugin." },
        { "Arm", statusOk, "Could not load mini plugin." },
        { "NoVersion", statusOutdated, nullptr },
        { "NoCreate", statusCreateFailed, nullptr },
        { "NoObject", statusCreateFailed, nullptr },
        { "BadRange", statusCreateFailed, nullptr },
        { "NotFinite", statusCreateFailed, nullptr },
        { "TooMany", statusCreateFailed, nullptr },
        { "Unterminated", statusCreateFailed, nullptr },
    };

    EffectPlugin effect;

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

        // With nothing loaded, the block is copied straight through and the run reports success.
        Block passed; // nothing loaded: the block passes through
        EXPECT_TRUE (passed.run (effect));
        passed.expectOutput (1.0f, 0.0f);
    }
}

TEST_F (EffectPluginTest, whileTheDebuggerHoldsTheSemaphoreBlocksAreSkippedUntouched)
{
    EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));
    // wait(0) takes the semaphore; while it is held, blocks report success but leave every output
    // at -99.
    ASSERT_TRUE (effect.wait (0));

    Block skipped;
    EXPECT_TRUE (skipped.run (effect));
    EXPECT_EQ (skipped.out[0][0], -99.0f);
    EXPECT_EQ (skipped.out[1][Block::size - 1], -99.0f);

    // Releasing the semaphore lets the next block play normally.
    effect.release();
    Block played;
    EXPECT_TRUE (played.run (effect));
    played.expectOutput (0.5f, 0.0f);
}

TEST_F (EffectPluginTest, whileTheDebuggerIsAttachedControlsAndPresetsAreQueuedForItsHarness)
{
    EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    Debug::SharedMemory<Debug::State> shared;
    ASSERT_TRUE (shared.create());
    // While attached, each control and preset is queued as an event in the shared state, in the
    // order given, and is also handed to the mini-plugin.
    effect.attach (&shared);

    effect.onControl (0, 0.75f);
    effect.onPreset (1);

    auto& state = *shared.get();
    ASSERT_EQ (state.getEventCount(), 2);
    EXPECT_EQ (state.events[0].kind, (std::uint32_t) Debug::EventKind::control);
    EXPECT_EQ (state.events[0].arguments[0], 0u);
    // A float travels as the 32-bit word floatWord makes of it.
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
    // The pointer handed back must lie outside the shared block, which proves it points at a copy.
    EXPECT_TRUE (copy < blockStart || copy >= blockStart + sizeof (Debug::State)) << "a pointer into the shared block";

    // Detached before shared is destroyed, which happens ahead of effect because it was declared
    // later.
    effect.attach (nullptr);
}

TEST_F (EffectPluginTest, debugDataAndThePictureComeFromTheMiniPlugin)
{
    EffectPlugin effect;
    juce::MemoryBlock picture ("old", 3);
    effect.getBackground (picture);
    // With nothing loaded, asking for the picture sets statusNotFound.
    EXPECT_EQ (effect.getStatusCode(), statusNotFound);

    // The export fixture's effect keeps the left input of its block as debug audio.
    build ("Legacy", "../../sdk/fixtures/LegacyEffect.cpp", { "-DBACKGROUND=\"aGVsbG8=\"" });
    ASSERT_TRUE (effect.load ("Legacy", true));

    effect.getBackground (picture);
    EXPECT_EQ (picture.toString(), "hello");

    Block block;
    ASSERT_TRUE (block.run (effect));

    const float* audio = nullptr;
    vemra::Graph* graph = nullptr;
    vemra::Console* console = nullptr;
    // The count returned is the number of debug audio frames, here one 64-frame block.
    ASSERT_EQ (effect.getDebugData (&audio, &graph, &console), Block::size);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (std::vector<float> (audio, audio + Block::size), block.in[0]);
    EXPECT_NE (graph, nullptr);
    EXPECT_NE (console, nullptr);
}

TEST_F (EffectPluginTest, versionWordsFrom072OnAreAccepted)
{
    const std::map<std::uint32_t, bool> words = {
        { 0x00010700, false }, { 0x00020700, true }, { 0x00000800, true }, { 0x00000001, true }, { 0, false },
    };

    // Of these five words, only 0x00010700 and 0 are rejected.
    for (const auto& [word, accepted] : words)
        EXPECT_EQ (EffectPlugin::isSupportedVersion (word), accepted) << std::hex << word;
}
} // namespace
