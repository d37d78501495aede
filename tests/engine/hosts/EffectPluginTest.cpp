// The effect host with real mini-plugins: effects built by clang++-14 into the build folder
// of a temporary projects folder, then listed, loaded, played, rebuilt and debugged.
#include "EffectPluginFixture.h"

#include <map>

namespace
{
namespace fs = std::filesystem;
} // namespace

TEST_F (EffectPluginTest, TheBuildFolderIsThatOfTheProjectsFolderInTheDocumentsFolder)
{
    // Checked against the home that the fixture's user folders report, so the build folder is
    // expected under that home's Documents projects folder.
    EXPECT_EQ (buildFolder, userFolders.home() / "Documents" / "Vemra Projects" / "build");
}

TEST_F (EffectPluginTest, TheListNamesTheEffectsOfTheBuildFolderSortedWithoutLoadingAny)
{
    // The probe built with MARKER names this file, and the last check expects it to be absent, so
    // any library code run during listing would show up as a created file.
    const auto marker = userFolders.home() / "loaded";
    buildProbe ("Zeta", { "-DMARKER=\"" + marker.string() + "\"" });
    // Copies of one valid library under other names: only Alpha is expected from them, so an
    // upper-case .SO extension and a leading dot both keep a file out of the list.
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Alpha"));
    fs::copy_file (libraryPath ("Zeta"), libraryPath ("Upper").replace_extension (".SO"));
    fs::copy_file (libraryPath ("Zeta"), buildFolder / ".Hidden.so");
    // Stub libraries built with WITH_SOUND, with WITH_SOUND and WITH_EFFECT, or with WITH_VERSION
    // alone must all stay out of the expected list.
    build ("Sound", "StubExports.cpp", { "-DWITH_SOUND" });
    build ("Both", "StubExports.cpp", { "-DWITH_SOUND", "-DWITH_EFFECT" });
    build ("VersionOnly", "StubExports.cpp", { "-DWITH_VERSION" });
    write ("Text.so", "not a library\n");
    // A FIFO named like a library: opening one for reading can block until a writer appears, so
    // the listing has to get past it without reading it as a library.
    ASSERT_EQ (::mkfifo (libraryPath ("Fifo").c_str(), 0600), 0);

    // A library built for AArch64 with the effect export, linked with lld and no standard library,
    // gives an effect for another architecture, which is expected to be left out too.
    const auto arm = TestSupport::runTool (
        { "clang-14", "-target", "aarch64-linux-gnu", "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld", "-DWITH_EFFECT",
          fixture ("StubExports.cpp").string(), "-o", libraryPath ("Arm").string() });
    ASSERT_EQ (arm.exitCode, 0) << arm.output;

    Engine::EffectPlugin effect;
    // Seeded with a stale entry, so the expected result shows that the list replaces the array's
    // contents rather than appending to them.
    juce::StringArray names { "stale" };
    effect.listMiniPlugins (names);

    // Sorted by name: Alpha comes first, though Zeta was built first and Alpha was copied from it.
    EXPECT_EQ (names.joinIntoString (","), "Alpha,Zeta");
    EXPECT_FALSE (fs::exists (marker)) << "listing ran a library's code";
}

TEST_F (EffectPluginTest, ALoadedEffectProcessesAudioWithItsOwnCode)
{
    // The output check below expects input times 0.5 plus this OFFSET, so 0.125 must come from the
    // probe's own code.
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
    // No alert was recorded, so the load in the constructor raised no warning.
    EXPECT_TRUE (alerts.texts.isEmpty());
}

TEST_F (EffectPluginTest, ControlsAndPresetsAreReadAndSetThroughTheObjectsRecords)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));

    // Names past the defined records, and a negative index, read as empty strings, not as an
    // error.
    EXPECT_EQ (effect.getNumControls(), 128);
    EXPECT_EQ (effect.getControlName (0), "Gain");
    EXPECT_EQ (effect.getControlName (3), "");
    EXPECT_EQ (effect.getControlName (-1), "");
    // With true, values read normalized: Gain's raw 0.5, shown as "0.50", reads as 0.25, and
    // normalized 0.75 becomes 1.5 below, so its range spans 0 to 2.
    EXPECT_EQ (effect.getControlValue (127, false), 0.0f);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, true), 0.25f);
    EXPECT_EQ (effect.getControlText (0), "0.50");

    effect.setControlValue (0, 0.75f, true);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 1.5f);
    // A raw 9 lies outside the range and is clamped to its top, 2.0.
    effect.setControlValue (0, 9.0f, false);
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 2.0f);

    effect.onControl (0, 0.375f); // the effect doubles what it is told
    EXPECT_FLOAT_EQ (effect.getControlValue (0, false), 0.75f);

    juce::StringArray names;
    effect.getPresetNames (names);
    EXPECT_EQ (names.joinIntoString (","), "Quiet,Loud");
    // A preset index past the end gives "Invalid", and so does index 0 once nothing is loaded,
    // below.
    EXPECT_EQ (effect.getPresetName (200), "Invalid");

    // After Loud, Gain sits at its 2.0 top, so the block below expects input times 2 with no
    // offset.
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
    // With nothing loaded, copying the controls fails and the preset count is zero.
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

    // Each range is put in order before clamping: the menu's [0, -1] acts as [-1, 0], so 0.5
    // clamps to 0 and -3 to -1, and the dial's [1, -1] acts as [-1, 1], so ±5 clamps to ±1.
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

    // Normalized values run from the first bound toward the second: 1 + 0.25 × (-1 - 1) = 0.5.
    effect.setControlValue (4, 0.25f, true); // a quarter of the way from 1 to -1
    EXPECT_FLOAT_EQ (effect.getControlValue (4, false), 0.5f);

    effect.selectPreset (2); // "Odd": 7 for the dial that counts down
    // The preset's 7 is clamped to the dial's upper bound, 1.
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
    // The probe's control 1 shows the last rate it was told, so reading it shows whether a call
    // reached the effect.
    EXPECT_EQ (effect.getControlValue (1, false), 48000.0f);

    // The control is zeroed before the same rate is sent again; still being 0 afterwards proves
    // the effect was not called for an unchanged rate.
    effect.setControlValue (1, 0.0f, false);
    effect.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);

    // A halted mini-plugin is not called; it hears of the rate once it may run again.
    effect.getStatus().code = Engine::statusCrashed;
    effect.setSampleRate (96000.0f);
    EXPECT_EQ (effect.getControlValue (1, false), 0.0f);
    // The same 96000 now reaches the effect, so the host did not mark that rate as delivered while
    // the effect was halted.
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
    // The reload creates a new object, which still reads 96000 because none of the bad rates
    // replaced the rate the host kept.
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));
    EXPECT_EQ (effect.getControlValue (1, false), 96000.0f);
}

TEST_F (EffectPluginTest, ReloadingAfterARebuildPlaysTheNewCode)
{
    buildProbe ("Probe", { "-DOFFSET=0.0f" });
    Engine::EffectPlugin effect;
    // A full path also loads, and the status is named after the file's stem.
    ASSERT_TRUE (effect.load ((buildFolder / "Probe.so").c_str(), true));
    EXPECT_EQ (effect.getStatus().getName(), "Probe");

    Block before;
    before.run (effect);
    before.expectOutput (0.5f, 0.0f);

    // The rebuild writes over the same file; the reload must then run the new code, adding the
    // 0.25 offset.
    buildProbe ("Probe", { "-DOFFSET=0.25f" });
    ASSERT_TRUE (effect.reload());

    Block after;
    EXPECT_TRUE (after.run (effect));
    after.expectOutput (0.5f, 0.25f);
}

TEST_F (EffectPluginTest, WhileTheDebuggerHoldsTheSemaphoreBlocksAreSkippedUntouched)
{
    Engine::EffectPlugin effect;
    ASSERT_NO_FATAL_FAILURE (loadProbe (effect));
    // A timeout of 0 must still take the semaphore; while it is held, process reports success but
    // writes nothing, so the -99 fill survives at both ends of the block.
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
    // Both calls are queued in order, with the control's value stored as its float word.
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
    // currentDebugAudio chooses slot 1, whose frame count of 3 is what comes back.
    ASSERT_EQ (effect.getDebugData (&audio, nullptr, nullptr), 3);
    EXPECT_EQ (std::vector<float> (audio, audio + 3), std::vector<float> (3, 0.25f));
    const auto* blockStart = reinterpret_cast<const char*> (&state);
    const auto* copy = reinterpret_cast<const char*> (audio);
    EXPECT_TRUE (copy < blockStart || copy >= blockStart + sizeof (Debug::State)) << "a pointer into the shared block";

    // shared is declared after effect, so it is destroyed first; detaching here keeps the effect
    // from holding a pointer to freed memory.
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
    // One debug frame comes back for each sample of the block just run, 64 in all, matching the
    // left input.
    ASSERT_EQ (effect.getDebugData (&audio, nullptr, nullptr), Block::size);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (std::vector<float> (audio, audio + Block::size), block.in[0]);
    EXPECT_EQ (effect.getStatusCode(), Engine::statusOk);
}

TEST_F (EffectPluginTest, VersionWordsFrom072OnAreAccepted)
{
    // Each version word maps to whether it must be accepted; zero is rejected.
    const std::map<std::uint32_t, bool> words = {
        { 0x00010700, false }, { 0x00020700, true }, { 0x00000800, true }, { 0x00000001, true }, { 0, false },
    };

    // Any word that fails is printed in hex.
    for (const auto& [word, accepted] : words)
        EXPECT_EQ (Engine::EffectPlugin::isSupportedVersion (word), accepted) << std::hex << word;
}
