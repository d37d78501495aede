// The Sound host with real Sound mini-plugins built by clang++-14 (fixtures/HostedSound.cpp
// and its faulty variants): what it refuses, how control changes travel from the window to
// the audio thread, what a block does with the sound's output, sample-rate changes, and
// the processor playing a built Sound in Sound mode.
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/hosts/SoundPlugin.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "EmptyUserFolders.h"
#include "FakeHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "SoundPluginFixture.h"

namespace
{
//==============================================================================
TEST_F (SoundPluginTest, ASoundIsLoadedWithItsControlsPresetsChannelsAndVersion)
{
    // hostWith returns a host with the fixture sound loaded; the checks read what the load took
    // from the sound's exports.
    auto host = hostWith();
    ASSERT_TRUE (host->isLoaded()) << host->getStatusCode();
    EXPECT_EQ (host->getStatusCode(), Engine::statusOk);
    EXPECT_TRUE (host->getStatus().soundKind);
    EXPECT_TRUE (host->getStatus().loaded);
    EXPECT_EQ (host->getNumChannels(), 2);
    EXPECT_EQ (host->getVersion(), 0x000F0700u);
    EXPECT_FALSE (host->isDebugBuild());

    // Four controls exist, so index 4 is one past the end and gives an empty name.
    ASSERT_EQ (host->getNumControls(), 4);
    auto copy = std::make_unique<MiniPlugin::Parameters>();
    ASSERT_TRUE (host->copyControls (*copy));
    EXPECT_EQ (copy->groups.count, 1u);
    EXPECT_EQ (host->getControlName (1), "Pitch (Hz)");
    EXPECT_EQ (host->getControlName (4), "");
    EXPECT_FLOAT_EQ (host->getControlValue (0, false), 0.25f);
    // Read normalised, 1000 Hz on control 1 is (1000 − 20) / 1980, about 0.495, from the range the
    // expression shows.
    EXPECT_FLOAT_EQ (host->getControlValue (1, true), (1000.0f - 20.0f) / 1980.0f);
    // The text shows the value with two decimals.
    EXPECT_EQ (host->getControlText (1), "1000.00");

    juce::StringArray presets;
    host->getPresetNames (presets);
    EXPECT_EQ (presets, juce::StringArray ({ "Quiet", "Loud" }));
    // Index 2 is past the two presets, so it gives an empty name.
    EXPECT_EQ (host->getPresetName (2), "");

    // unload drops the controls, the presets and the library handle together, so none of them
    // outlives the sound.
    host->unload();
    EXPECT_FALSE (host->isLoaded());
    EXPECT_EQ (host->getNumControls(), 0);
    EXPECT_FALSE (host->copyControls (*copy));
    EXPECT_EQ (host->getNumPresets(), 0);
    EXPECT_EQ (host->getStatus().library, nullptr);
}

TEST_F (SoundPluginTest, SoundsThatDisagreeWithTheirExportsOrAreNoSoundsAreRefused)
{
    const auto notALibrary = buildFolder / "Text.so";
    // A text file named ".so" passes the extension check but cannot be loaded as a library.
    std::ofstream (notALibrary) << "not a library";

    struct Case
    {
        const char* what;
        std::string path;
        int status;
    };
    // The first four cases load but disagree with their own exports and are refused with
    // statusCreateFailed. ABI version 2 gives statusOutdated. The last three never load and give
    // statusLoadFailed.
    const Case cases[] = {
        { "3 controls counted, 4 in the record", hostedSound ({ "-DREPORTED_CONTROLS=3" }),
          Engine::statusCreateFailed },
        { "3 channels", hostedSound ({ "-DCHANNELS=3" }), Engine::statusCreateFailed },
        { "11 groups", hostedSound ({ "-DGROUPS=11" }), Engine::statusCreateFailed },
        { "a default export of 0.5 for a record of 0.25", hostedSound ({ "-DDEFAULT_DISAGREES" }),
          Engine::statusCreateFailed },
        { "ABI version 2", hostedSound ({ "-DABI=2" }), Engine::statusOutdated },
        { "no such file", (buildFolder / "Missing.so").string(), Engine::statusLoadFailed },
        { "a text file", notALibrary.string(), Engine::statusLoadFailed },
        { "a path of 1,024 characters", "/" + std::string (1023, 'a'), Engine::statusLoadFailed },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto host = hostWith();
        // Each case starts from a loaded host, so the refused load must also drop the sound that
        // was there.
        ASSERT_TRUE (host->isLoaded());

        EXPECT_FALSE (host->load (c.path.c_str(), true));
        EXPECT_EQ (host->getStatusCode(), c.status);
        EXPECT_FALSE (host->isLoaded());
        EXPECT_EQ (host->getNumControls(), 0);
        EXPECT_EQ (host->getStatus().library, nullptr);

        // Nothing of the refused sound is left to play.
        Block block (64, 0.5f);
        // After a refusal the block still succeeds but is silent, so nothing, not even the 0.5
        // input, reaches the output.
        EXPECT_TRUE (block.runThrough (*host));
        EXPECT_TRUE (block.isSilent());
    }
}

TEST_F (SoundPluginTest, TheBuildFolderListsOnlySoundsAndTheDefaultIsMySound)
{
    fs::copy_file (hostedSound(), buildFolder / "MySound.so");
    // The build folder gets a stereo MySound, a mono Drone and an effect built from another
    // fixture.
    fs::copy_file (hostedSound ({ "-DCHANNELS=1" }), buildFolder / "Drone.so");
    const auto effect = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "BlockPathEffect.cpp" },
          {},
          {},
          buildFolder / "MyEffect.so" });
    ASSERT_EQ (effect.exitCode, 0) << effect.output;

    // A host built with no path loads MySound from the build folder.
    Engine::SoundPlugin host;
    EXPECT_TRUE (host.isLoaded());
    EXPECT_EQ (host.getStatus().getName(), "MySound");

    juce::StringArray list;
    host.listMiniPlugins (list);
    // The effect is left out of the list because it is not a Sound.
    EXPECT_EQ (list, juce::StringArray ({ "Drone", "MySound" }));

    // A bare name is looked up in the build folder.
    EXPECT_TRUE (host.load ("Drone", true));
    EXPECT_EQ (host.getNumChannels(), 1);
}

//==============================================================================
TEST_F (SoundPluginTest, ControlChangesWaitInTheQueueUntilTheNextBlockSendsThem)
{
    auto host = hostWith();
    // askSound reads a test counter exported by the loaded sound, so the test can count calls into
    // it.
    const int callsBefore = askSound<std::int32_t> (*host, "testOnControlCalls");

    host->setControlValue (0, 0.75f, false);
    host->setControlValue (0, 0.75f, false);
    host->setControlValue (1, 0.5f, true);
    // The second identical set of control 0 adds nothing, so two changes wait.
    EXPECT_EQ (host->getNumQueued(), 2) << "the same value again queues nothing";
    // A normalised 0.5 on control 1 is 20 + 0.5 × 1980 = 1010 Hz. The host's copy changes at once,
    // before any block.
    EXPECT_FLOAT_EQ (host->getControlValue (1, false), 1010.0f);
    EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore) << "nothing is sent before a block";

    Block block (32);
    // The block sends both waiting changes before it processes, and the queue is empty afterwards.
    ASSERT_TRUE (block.runThrough (*host));
    EXPECT_EQ (host->getNumQueued(), 0);
    EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore + 2);

    // The reference tone uses the amplitude 0.75 and the 1010 Hz just sent, showing they reached
    // the sound before its first sample.
    ReferenceTone tone { 0.75, 1010.0, 44100.0 };
    for (int i = 0; i < 32; ++i)
        ASSERT_NEAR (block.out[0][(size_t) i], tone.next(), 1e-5) << i;

    // Raw values are clamped to the range, non-finite ones and other indices ignored.
    host->setControlValue (0, 7.0f, false);
    host->setControlValue (0, std::numeric_limits<float>::quiet_NaN(), false);
    host->setControlValue (9, 0.5f, false);
    EXPECT_FLOAT_EQ (host->getControlValue (0, false), 1.0f);
    // 7.0 clamps to 1.0, which differs from 0.75 and queues one change. The NaN and index 9 add
    // nothing.
    EXPECT_EQ (host->getNumQueued(), 1);
}

TEST_F (SoundPluginTest, TheChangeAfterAFullQueueIsDroppedWithStatus6)
{
    auto host = hostWith();
    const int callsBefore = askSound<std::int32_t> (*host, "testOnControlCalls");

    // Each value from 1 to maxQueued differs from the one before, so every set queues a change and
    // the queue ends full.
    for (int i = 1; i <= Engine::SoundPlugin::maxQueued; ++i)
        host->setControlValue (3, (float) i, false);
    EXPECT_EQ (host->getStatusCode(), Engine::statusOk);

    host->setControlValue (3, 4097.0f, false);
    // The change after a full queue is dropped and reported as statusExportMissing, which the
    // test's name calls status 6.
    EXPECT_EQ (host->getStatusCode(), Engine::statusExportMissing);
    EXPECT_EQ (host->getNumQueued(), Engine::SoundPlugin::maxQueued);
    // The last value queued, 4096, is the one the host keeps, so the host's copy never shows a
    // value the sound will not get.
    EXPECT_FLOAT_EQ (host->getControlValue (3, false), 4096.0f) << "the old value stays";

    Block block (16);
    ASSERT_TRUE (block.runThrough (*host));
    // One block sends every queued change, and the sound ends with the last one.
    EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore + Engine::SoundPlugin::maxQueued);
    EXPECT_FLOAT_EQ (askSound<float> (*host, "testLastControlValue"), 4096.0f);
}

TEST_F (SoundPluginTest, AControlSentDirectlyIsClampedAndSentOnceAfterTheQueue)
{
    auto host = hostWith();
    const int callsBefore = askSound<std::int32_t> (*host, "testOnControlCalls");

    host->setControlValue (0, 0.5f, false);
    // Setting a value and then sending the same value directly reaches the sound once in all.
    host->onControl (0, 0.5f); // the queue's last entry already says this
    EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore + 1);

    host->onControl (1, 1.0e6f);
    // 1.0e6 is clamped to 2000, the top of control 1's range, in both the host's copy and what the
    // sound receives.
    EXPECT_FLOAT_EQ (host->getControlValue (1, false), 2000.0f);
    EXPECT_FLOAT_EQ (askSound<float> (*host, "testLastControlValue"), 2000.0f);

    host->onControl (1, std::numeric_limits<float>::infinity());
    host->onControl (-1, 0.5f);
    // An infinite value and a negative index are not sent, so the count stays at two calls.
    EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore + 2);
}

TEST_F (SoundPluginTest, APresetSetsTheSoundsValuesAndTheHostReadsThemBack)
{
    auto host = hostWith();

    host->selectPreset (1);
    // Preset 1 ("Loud") sets 0.9 and 880 Hz, read back from the sound rather than from a copy the
    // host keeps.
    EXPECT_FLOAT_EQ (host->getControlValue (0, false), 0.9f);
    EXPECT_FLOAT_EQ (host->getControlValue (1, false), 880.0f);
    EXPECT_EQ (host->getStatusCode(), Engine::statusOk);

    // selectPreset checks the index against the two presets and does not pass 2 on. onPreset
    // passes 5 on; the sound refuses it, which shows as statusExportMissing.
    host->selectPreset (2); // outside the list: not passed on
    EXPECT_EQ (host->getStatusCode(), Engine::statusOk);
    host->onPreset (5); // passed on, and refused by the sound
    EXPECT_EQ (host->getStatusCode(), Engine::statusExportMissing);
}

//==============================================================================
TEST_F (SoundPluginTest, AMonoSoundIsHeardOnBothChannelsAndAStereoOneAsItPlays)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto host = hostWith ({ "-DCHANNELS=" + std::to_string (channels) });
        ASSERT_TRUE (host->isLoaded());

        // The block carries a 0.125 input, which the sound adds to each output.
        Block block (100, 0.125f);
        ASSERT_TRUE (block.runThrough (*host));

        ReferenceTone tone { 0.25, 1000.0, 44100.0 };
        for (int i = 0; i < 100; ++i)
        {
            const float left = tone.next();
            ASSERT_NEAR (block.out[0][(size_t) i], left + 0.125f, 1e-5) << i;
            // A mono sound's one channel is copied to the right, while the stereo fixture plays
            // its right at half the left.
            ASSERT_NEAR (block.out[1][(size_t) i], channels == 1 ? left + 0.125f : 0.5f * left + 0.125f, 1e-5) << i;
        }
    }
}

TEST_F (SoundPluginTest, ASoundWithoutAnInputGetsClearedOutputsAndIsHeardAlone)
{
    // Without an input the outputs start cleared, so the 0.5 input the block carries is not heard.
    auto host = hostWith ({ "-DWITHOUT_INPUT" });
    Block block (50, 0.5f);
    ASSERT_TRUE (block.runThrough (*host));

    ReferenceTone tone { 0.25, 1000.0, 44100.0 };
    for (int i = 0; i < 50; ++i)
        ASSERT_NEAR (block.out[0][(size_t) i], tone.next(), 1e-5) << i;
}

/** What a failed block's report must say: the text of an invalid block, or the crash
    report of a fault, whose last line names the call and the sound. */
void expectReportOfFailedBlock (const std::string& printed, bool fault, const std::string& soundName)
{
    if (! fault)
    {
        EXPECT_EQ (printed, "Invalid Sound output\n");
        return;
    }

    // The regex requires four lines: the exception, the access violation, a frame in a ".so"
    // library, and the call with the sound's name and an error number.
    EXPECT_THAT (printed,
                 testing::MatchesRegex ("Exception 0xc0000005:\n"
                                        "Access Violation: [^\n]*\n"
                                        "0x[0-9A-F]+: [^\n]*\\(\\.\\.\\.\\) in [^\n]*\\.so\n"
                                        "Crash in MySound::process\\(\\) function \\("
                                        + soundName + "\\): Error -?[0-9]+\n"));
}

/** Asks for the status as the code panel does; what that printed goes to printed. */
int pollStatus (Engine::SoundPlugin& host, std::string& printed)
{
    // Standard output is captured around getStatusCode because reading the status prints any
    // report that waits.
    testing::internal::CaptureStdout();
    const int code = host.getStatusCode();
    printed = testing::internal::GetCapturedStdout();
    return code;
}

struct FailingBlock
{
    const char* flag;
    bool fault; // else an invalid sample
};

// One fixture writes a NaN into its output and the other faults; both must be handled the same
// way.
const FailingBlock failingBlocks[] = { { "-DNAN_ON_BLOCK", false }, { "-DCRASH_ON_BLOCK", true } };

TEST_F (SoundPluginTest, ANaNOrAFaultInABlockSilencesItSetsStatus9AndHaltsTheSoundUntilTheStatusIsCleared)
{
    for (const auto& failing : failingBlocks)
    {
        SCOPED_TRACE (failing.flag);
        // The flag's value picks the block that fails: 2 lets the first block play.
        auto host = hostWith ({ failing.flag + std::string ("=2") });
        // Resolved once: asking for the status (as askSound does) would print a waiting report.
        const auto calls = reinterpret_cast<std::int32_t (*)()> (
            ::dlsym (host->getStatus().library, "testProcessCalls"));
        ASSERT_NE (calls, nullptr);

        Block first (64, 0.5f), second (64, 0.5f), third (64, 0.5f), fourth (64, 0.5f);
        EXPECT_TRUE (first.runThrough (*host));
        EXPECT_FALSE (first.isSilent());

        testing::internal::CaptureStdout();
        // The failing block returns false and is silenced, but it prints nothing itself.
        EXPECT_FALSE (second.runThrough (*host));
        const auto printedByTheBlock = testing::internal::GetCapturedStdout();
        EXPECT_TRUE (second.isSilent());
        EXPECT_EQ (printedByTheBlock, "") << "the block only records what went wrong";

        // Said once, by the thread that asks for the status.
        std::string printed;
        // The first poll prints the waiting report. The second prints nothing, although the status
        // stays statusCrashed.
        EXPECT_EQ (pollStatus (*host, printed), Engine::statusCrashed);
        expectReportOfFailedBlock (printed, failing.fault, host->getStatus().getName().toStdString());
        EXPECT_EQ (pollStatus (*host, printed), Engine::statusCrashed);
        EXPECT_EQ (printed, "");

        const int callsWhileHalted = calls();
        // While halted, blocks return true and are silent, and the call counter shows the sound is
        // not called.
        EXPECT_TRUE (third.runThrough (*host)) << "a halted sound's block is silent, not failed";
        EXPECT_TRUE (third.isSilent());
        EXPECT_EQ (calls(), callsWhileHalted) << "a halted sound is not called";

        host->clearStatus();
        EXPECT_TRUE (fourth.runThrough (*host)) << "a cleared status lets the sound play again";
        EXPECT_FALSE (fourth.isSilent());
        // Once the status is cleared, exactly one more call reaches the sound.
        EXPECT_EQ (calls(), callsWhileHalted + 1);
    }
}

TEST_F (SoundPluginTest, ASoundThatFailsInEveryBlockIsReportedOnceAndCalledNoMoreUntilTheStatusIsCleared)
{
    for (const auto& failing : failingBlocks)
    {
        SCOPED_TRACE (failing.flag);
        // With "=1" and EVERY_BLOCK_AFTER, the sound fails in the first block and in every block
        // after it.
        auto host = hostWith ({ failing.flag + std::string ("=1"), "-DEVERY_BLOCK_AFTER" });
        // Resolved once: asking for the status (as askSound does) would print a waiting report.
        const auto calls = reinterpret_cast<std::int32_t (*)()> (
            ::dlsym (host->getStatus().library, "testProcessCalls"));
        ASSERT_NE (calls, nullptr);
        const int callsBefore = calls();
        const auto name = host->getStatus().getName().toStdString();

        // No window: nothing asks for the status while the blocks run.
        bool allSilent = true;
        int failed = 0;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 500; ++i)
        {
            Block block (64, 0.5f);
            failed += block.runThrough (*host) ? 0 : 1;
            allSilent = allSilent && block.isSilent();
        }
        const auto printedByTheBlocks = testing::internal::GetCapturedStdout();

        EXPECT_EQ (printedByTheBlocks, "");
        EXPECT_TRUE (allSilent);
        // Only the first of the 500 blocks returns false. The halt keeps the other 499 from
        // calling the sound, so they succeed silently.
        EXPECT_EQ (failed, 1) << "the first block failed, the rest were silent";
        EXPECT_EQ (calls(), callsBefore + 1) << "the sound was called by the first block only";

        std::string printed;
        EXPECT_EQ (pollStatus (*host, printed), Engine::statusCrashed);
        expectReportOfFailedBlock (printed, failing.fault, name);
        EXPECT_EQ (pollStatus (*host, printed), Engine::statusCrashed);
        EXPECT_EQ (printed, "") << "reported once";

        // Cleared, the sound is called again, fails again and is reported again.
        host->clearStatus();
        EXPECT_EQ (host->getStatusCode(), Engine::statusOk);
        // After clearStatus, the first of the ten blocks calls the sound, fails and halts it
        // again. The rest do not call it, so the total is callsBefore + 2.
        for (int i = 0; i < 10; ++i)
        {
            Block block (64, 0.5f);
            block.runThrough (*host);
        }
        EXPECT_EQ (calls(), callsBefore + 2);
        EXPECT_EQ (pollStatus (*host, printed), Engine::statusCrashed);
        expectReportOfFailedBlock (printed, failing.fault, name);
    }
}

TEST_F (SoundPluginTest, AReportThatWaitsIsPrintedBeforeTheSoundIsUnloadedOrReplaced)
{
    for (const bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "replaced" : "unloaded");
        auto host = hostWith ({ "-DCRASH_ON_BLOCK=1" });
        const auto name = host->getStatus().getName().toStdString();
        Block block (64);
        EXPECT_FALSE (block.runThrough (*host));

        testing::internal::CaptureStdout();
        // Replacing and unloading must both print the waiting report while the failed library is
        // still loaded, so its frame and name resolve.
        if (replace)
            host->load (hostedSound().c_str(), true);
        else
            host->unload();
        const auto printed = testing::internal::GetCapturedStdout();

        // Named as the sound that failed, with its frame in the library that was still loaded.
        expectReportOfFailedBlock (printed, true, name);
        // A replacement loads cleanly and resets the status to statusOk, while after an unload
        // statusCrashed stays.
        EXPECT_EQ (host->getStatusCode(), replace ? Engine::statusOk : Engine::statusCrashed);
    }
}

TEST_F (SoundPluginTest, BadArgumentsFailAndAnEmptyBlockSucceeds)
{
    auto host = hostWith();
    float left[4] {}, right[4] {};
    float* outputs[] = { left, right, nullptr };
    float* missingRight[] = { left, nullptr, nullptr };

    // Zero frames succeed even with no input. A negative count, no output array, or a missing
    // right output for a stereo sound fail.
    EXPECT_TRUE (host->process (nullptr, outputs, 0));
    EXPECT_FALSE (host->process (nullptr, outputs, -1));
    EXPECT_FALSE (host->process (nullptr, nullptr, 4));
    EXPECT_FALSE (host->process (nullptr, missingRight, 4));
}

//==============================================================================
TEST_F (SoundPluginTest, ANewSampleRateRecreatesTheSoundAndKeepsItsValues)
{
    auto host = hostWith();
    host->setControlValue (0, 0.6f, false);
    host->setControlValue (1, 300.0f, false);
    Block sent (8);
    // The block sends the two set values to the sound before the rate changes.
    ASSERT_TRUE (sent.runThrough (*host));
    EXPECT_FLOAT_EQ (askSound<float> (*host, "testCreatedRate"), 44100.0f);

    // Zero, negative, NaN and infinite rates, and the current 44100, all leave the created rate
    // unchanged.
    for (float rate :
         { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 44100.0f })
    {
        host->setSampleRate (rate);
        EXPECT_FLOAT_EQ (askSound<float> (*host, "testCreatedRate"), 44100.0f) << rate;
    }

    // 48000 creates the sound again at that rate, and the host's values 0.6 and 300 Hz carry over
    // to it.
    host->setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (askSound<float> (*host, "testCreatedRate"), 48000.0f);
    ASSERT_TRUE (host->isLoaded());
    EXPECT_FLOAT_EQ (host->getControlValue (0, false), 0.6f);
    EXPECT_FLOAT_EQ (host->getControlValue (1, false), 300.0f);

    // The new instance starts from phase 0 at the new rate with the kept values.
    Block block (64);
    ASSERT_TRUE (block.runThrough (*host));
    ReferenceTone tone { 0.6, 300.0, 48000.0 };
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (block.out[0][(size_t) i], tone.next(), 1e-5) << i;
}

// What the window shows of the sound is read when it is loaded (and its parts again when a
// new rate re-creates it), so the window never calls into the sound that plays.
TEST_F (SoundPluginTest, TheLoadDescribesThePictureAndThePartsOfTheSoundForTheWindow)
{
    // SCOPES gives the fixture named parts of its controls, and BACKGROUND gives it a picture;
    // both are read at load.
    auto host = hostWith ({ "-DSCOPES", "-DBACKGROUND=\"aGVsbG8=\"" });
    ASSERT_TRUE (host->isLoaded());

    // Each rate re-creates the sound, and the facts must come back the same each time.
    for (const float rate : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (rate);
        host->setSampleRate (rate);
        const auto facts = host->describeLoad();
        EXPECT_TRUE (facts.loaded);
        EXPECT_FALSE (facts.debugBuild);
        EXPECT_EQ (facts.background.toString(), "hello");
        // getScopes(n) lists only the parts with a control among the first n shown, so with one
        // control only "Tone" remains.
        EXPECT_EQ (facts.getScopes (4), juce::StringArray ({ "Tone", "Steps" }));
        EXPECT_EQ (facts.getScopes (1), juce::StringArray ({ "Tone" })) << "only the shown controls' parts";
        EXPECT_EQ (facts.getScopeRange ("Tone", 4), juce::Range<int> (0, 2));
        EXPECT_EQ (facts.getScopeRange ("Steps", 4), juce::Range<int> (3, 4));
        // An unknown or empty part name gives the whole range 0 to n.
        EXPECT_EQ (facts.getScopeRange ("Elsewhere", 4), juce::Range<int> (0, 4));
        EXPECT_EQ (facts.getScopeRange ({}, 4), juce::Range<int> (0, 4));
        // A part that starts past the shown controls also falls back to the whole range.
        EXPECT_EQ (facts.getScopeRange ("Steps", 2), juce::Range<int> (0, 2)) << "a part past the shown controls";
        // Only control 3 is an input; index 4, past the four controls, is not.
        EXPECT_TRUE (facts.isInput (3));
        EXPECT_FALSE (facts.isInput (0));
        EXPECT_FALSE (facts.isInput (4));
    }

    const auto plain = hostWith();
    const auto facts = plain->describeLoad();
    EXPECT_TRUE (facts.loaded);
    EXPECT_TRUE (facts.background.isEmpty());
    EXPECT_TRUE (facts.getScopes (4).isEmpty()) << "a sound without parts";
    // A sound without parts gives the whole range for any name.
    EXPECT_EQ (facts.getScopeRange ("Tone", 4), juce::Range<int> (0, 4));

    // After unload, the facts report nothing loaded, no picture and no controls.
    host->unload();
    EXPECT_FALSE (host->describeLoad().loaded);
    EXPECT_TRUE (host->describeLoad().background.isEmpty());
    EXPECT_TRUE (host->describeLoad().controls.empty());
}

TEST_F (SoundPluginTest, TheAudioThreadRunsBlocksWhileASoundIsBeingCreated)
{
    TestSupport::TemporaryFolder gate;
    // The gated build's constructor creates the file "creating" and then waits for "open", so this
    // load stays inside creation until the test opens the gate.
    const auto slow = hostedSound ({ "-DGATE_FOLDER=\"" + gate.path().string() + "\"" });
    auto host = hostWith();
    ASSERT_TRUE (host->isLoaded());

    auto loading = std::async (std::launch::async, [&] { return host->load (slow.c_str(), true); });
    while (! fs::exists (gate.path() / "creating"))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // The load holds no lock while the sound is created: a block neither waits nor plays.
    auto block = std::async (std::launch::async, [&] {
        Block silent (64, 0.5f);
        return silent.runThrough (*host) && silent.isSilent();
    });
    // The block runs on its own thread and gets five seconds. The gate is opened after the wait
    // either way, so the load always ends.
    const bool blockEnded = block.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    std::ofstream (gate.path() / "open") << "";

    EXPECT_TRUE (blockEnded);
    EXPECT_TRUE (block.get());
    EXPECT_TRUE (loading.get());
    EXPECT_TRUE (host->isLoaded());
}

TEST_F (SoundPluginTest, WhileTheDebuggerIsAttachedChangesAndPresetsAreEventsAndTheHarnessPlays)
{
    constexpr int frames = 64;
    auto host = hostWith();
    host->setSampleRate (frames / 10.0f); // a block lasts ten seconds: the harness always answers in time
    const int callsBefore = askSound<std::int32_t> (*host, "testOnControlCalls");

    // The shared state the harness attaches to is made first. The host is attached to it before
    // the harness opens it by name.
    Debug::SharedMemory<Debug::State> shared;
    ASSERT_TRUE (shared.create());
    host->attach (&shared);
    {
        EngineTests::FakeHarness harness (shared.getName());
        ASSERT_TRUE (harness.isReady());

        host->setControlValue (0, 0.5f, false);
        host->onPreset (1);
        Block block (frames, 0.25f);
        ASSERT_TRUE (block.runThrough (*host));

        EXPECT_EQ (shared.get()->getText(), "1:0 2:1 0:64 ") << "the queued change, the preset, the block";
        EXPECT_FLOAT_EQ (block.out[0][10], 0.5f) << "the harness doubles the left input";
        EXPECT_FLOAT_EQ (block.out[1][10], 0.25f + 0.5f) << "and adds control 0 to the right";
        EXPECT_EQ (askSound<std::int32_t> (*host, "testOnControlCalls"), callsBefore) << "the sound is not called";

        const float* debugAudio = nullptr;
        EXPECT_EQ (host->getDebugData (&debugAudio, nullptr, nullptr), frames);
        ASSERT_NE (debugAudio, nullptr);
        EXPECT_FLOAT_EQ (debugAudio[10], -0.25f);
    }
    // Detaching before the shared memory goes out of scope keeps the host from holding a pointer
    // to it.
    host->attach (nullptr);

    // Detached, the sound plays again.
    Block block (frames);
    ASSERT_TRUE (block.runThrough (*host));
    EXPECT_FALSE (block.isSilent());
}

//==============================================================================
TEST_F (SoundPluginTest, TheProcessorInSoundModePlaysABuiltSound)
{
    // Copying the fixture as MySound lets Sound mode load it by its default name.
    fs::copy_file (hostedSound(), buildFolder / "MySound.so");
    juce::ScopedJuceInitialiser_GUI juce;

    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.setMode (Engine::PluginAudioProcessor::modeSound);
    // In Sound mode the processor's plug-in must be a SoundPlugin, or the later checks could not
    // read its exports.
    auto* sound = dynamic_cast<Engine::SoundPlugin*> (processor.getPlugin());
    ASSERT_NE (sound, nullptr);
    ASSERT_TRUE (sound->isLoaded());

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    // prepareToPlay creates the sound again at 48000, which testCreatedRate then reports.
    processor.prepareToPlay (48000.0, 256);
    processor.transportPlaying = true;
    processor.liveInput = true;
    EXPECT_FLOAT_EQ (askSound<float> (*sound, "testCreatedRate"), 48000.0f);

    // A normalised 0.5 sets the tone's amplitude to 0.5 before the first block.
    processor.setControlValue (0, 0.5f, true);
    ReferenceTone tone { 0.5, 1000.0, 48000.0 };

    // One reference tone runs across all three blocks, so the sound's phase must continue from
    // block to block.
    for (int round = 0; round < 3; ++round)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
        {
            const float expected = tone.next();
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-5) << round << ", " << i;
            // The right channel plays half the left, as the stereo fixture does when hosted
            // directly.
            ASSERT_NEAR (buffer.getSample (1, i), 0.5f * expected, 1e-5) << round << ", " << i;
        }
    }
}
} // namespace
