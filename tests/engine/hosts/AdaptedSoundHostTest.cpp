// The engine's hosts with sounds written as users write them and built through the SDK's
// adapter units by clang++-14: the Sound host and the effect host play them, and a sound
// that throws or faults in any export leaves the host running with its status.
#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "engine/hosts/SoundPlugin.h"

#include "support/SoundCompiler.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** Two planar channels of 64 frames of a constant input. */
struct Block
{
    // Channels 0 and 1 of the output are pre-filled with -9 so that a host that leaves them
    // unwritten fails channelIs; the third output starts at zero.
    explicit Block (float input = 0.0f)
        : in { std::vector<float> (64, input), std::vector<float> (64, input) }, out { std::vector<float> (64, -9.0f),
                                                                                       std::vector<float> (64, -9.0f),
                                                                                       std::vector<float> (64, 0.0f) }
    {}

    // Hands the host two inputs and three outputs of 64 frames and answers with what process
    // returned.
    bool run (Engine::IPlugin& host)
    {
        const float* inputs[] = { in[0].data(), in[1].data() };
        float* outputs[] = { out[0].data(), out[1].data(), out[2].data() };
        return host.process (inputs, outputs, 64);
    }

    // Exact comparison of all 64 samples of one output channel against one value.
    bool channelIs (int channel, float value) const
    {
        for (float sample : out[channel])
            if (sample != value)
                return false;
        return true;
    }

    std::vector<float> in[2];
    std::vector<float> out[3];
};

class AdaptedSoundHostTest : public testing::Test
{
protected:
    // The build folder must exist before the first build writes a library into it.
    AdaptedSoundHostTest() { fs::create_directories (buildFolder); }

    /** Builds tests/sdk/fixtures/adapters/<sound>.v through the adapter into the build
        folder as <name>.so. */
    fs::path build (const std::string& name, const std::string& adapter, const std::string& sound,
                    std::vector<std::string> flags = {})
    {
        // The sound's name picks the fixture; -O1 goes after the caller's flags.
        flags.push_back ("-DPLUGIN_NAME=" + sound);
        flags.push_back ("-O1");
        const auto output = buildFolder / (name + ".so");
        // Compiles the SDK's adapter unit with the fixtures folder as the include path and the
        // given flags, writing to the output path.
        const auto result = TestSupport::buildSound (
            { { TestSupport::sdkIncludeFolder() / (adapter + ".cpp") },
              { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "adapters" },
              flags,
              output });
        // EXPECT rather than ASSERT: a failed build still returns its path, and the later load
        // then fails and shows its status.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return output;
    }

    EmptyUserFolders userFolders;
    // The hosts' build folder, so the effect host can load a library built here by its name alone.
    const fs::path buildFolder = Engine::MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
};

//==============================================================================
TEST_F (AdaptedSoundHostTest, TheSoundHostPlaysAnAdaptedSoundAndSendsItsControlsAndPresets)
{
    // With an input of 0.25 the Level sound gives 0.5 on channels 0 and 1 although it reports one
    // channel.
    Engine::SoundPlugin host;
    ASSERT_TRUE (host.load (build ("Level", "VSound", "Level").c_str(), true)) << host.getStatusCode();
    EXPECT_EQ (host.getStatusCode(), Engine::statusOk);
    EXPECT_EQ (host.getNumChannels(), 1);
    EXPECT_EQ (host.getNumControls(), 6);

    Block block (0.25f);
    ASSERT_TRUE (block.run (host));
    EXPECT_TRUE (block.channelIs (0, 0.5f));
    EXPECT_TRUE (block.channelIs (1, 0.5f));

    // Control 0 at 0.75 makes the output 0.75 even with a zero input, and the sound's event sets
    // control 1 to match.
    host.setControlValue (0, 0.75f, false);
    Block changed;
    ASSERT_TRUE (changed.run (host));
    EXPECT_TRUE (changed.channelIs (0, 0.75f));
    EXPECT_FLOAT_EQ (host.getControlValue (1, false), 0.75f) << "the sound's event set its meter";

    // Preset 1 sets control 0 to 0.125 and control 3 to 1.0.
    host.onPreset (1);
    EXPECT_EQ (host.getStatusCode(), Engine::statusOk);
    EXPECT_FLOAT_EQ (host.getControlValue (0, false), 0.125f);
    EXPECT_FLOAT_EQ (host.getControlValue (3, false), 1.0f);
}

// Both builds write the same path, and the second load of that path must run the new code and not
// the one still loaded.
TEST_F (AdaptedSoundHostTest, ASoundRebuiltAtTheSamePathReloadsWithItsNewCode)
{
    const auto path = build ("Reloaded", "VSound", "Level");
    Engine::SoundPlugin host;
    ASSERT_TRUE (host.load (path.c_str(), true));
    Block before;
    ASSERT_TRUE (before.run (host));
    EXPECT_TRUE (before.channelIs (1, 0.5f));

    // While the old code is still loaded: a stereo sound with its right channel negated.
    build ("Reloaded", "VSound", "Wide");
    // The same path now gives a stereo sound: 0.5 on the left and -0.5 on the right from a zero
    // input.
    ASSERT_TRUE (host.load (path.c_str(), true)) << host.getStatusCode();
    EXPECT_EQ (host.getNumChannels(), 2);
    Block after;
    ASSERT_TRUE (after.run (host));
    EXPECT_TRUE (after.channelIs (0, 0.5f));
    EXPECT_TRUE (after.channelIs (1, -0.5f));
}

TEST_F (AdaptedSoundHostTest, TheEffectHostPlaysAnAdaptedEffectAndASoundAsAnEffect)
{
    // Both libraries go into the build folder so the effect host finds them by name.
    build ("Gain", "VEffect", "Gain");
    build ("Level", "VSound", "Level");

    Engine::EffectPlugin host;
    // The Gain effect halves its input: 0.5 comes out as 0.25 on both channels.
    ASSERT_TRUE (host.load ("Gain", true)) << host.getStatusCode();
    Block gained (0.5f);
    ASSERT_TRUE (gained.run (host));
    EXPECT_TRUE (gained.channelIs (0, 0.25f));
    EXPECT_TRUE (gained.channelIs (1, 0.25f));

    // The same effect host can load a sound in place of an effect; input 0.125 gives 0.5 on
    // channel 0.
    ASSERT_TRUE (host.load ("Level", true)) << host.getStatusCode();
    Block sounded (0.125f);
    ASSERT_TRUE (sounded.run (host));
    EXPECT_TRUE (sounded.channelIs (0, 0.5f));
}

TEST_F (AdaptedSoundHostTest, ASoundThatThrowsOrFaultsInAnyExportLeavesTheHostsRunningWithTheirStatus)
{
    // Numbered from 1 because each value is passed to the fixture as its FAULT_AT number.
    enum Step
    {
        construction = 1,
        control,
        preset,
        processing
    };

    // Throwing from the control or preset export gives statusExportMissing in the Sound host,
    // crashing gives statusCrashed, and a fault in processing gives statusCrashed either way.
    const struct
    {
        Step step;
        bool crash;
        int soundHostStatus; // after the failing step
    } cases[] = {
        { construction, false, Engine::statusCreateFailed }, { construction, true, Engine::statusCrashed },
        { control, false, Engine::statusExportMissing },     { control, true, Engine::statusCrashed },
        { preset, false, Engine::statusExportMissing },      { preset, true, Engine::statusCrashed },
        { processing, false, Engine::statusCrashed },        { processing, true, Engine::statusCrashed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("step " + std::to_string (c.step) + (c.crash ? " crashing" : " throwing"));
        // FAULT_AT picks the step that fails; FAULT_BY_CRASH makes it crash instead of throw.
        std::vector<std::string> flags { "-DFAULT_AT=" + std::to_string (c.step) };
        if (c.crash)
            flags.push_back ("-DFAULT_BY_CRASH");

        // A separate name for each case, such as "Faulty3c", so every build gets its own library
        // and the effect host loads that one.
        const auto name = "Faulty" + std::to_string (c.step) + (c.crash ? "c" : "t");
        const auto path = build (name, "VSound", "Faulty", flags);

        // The Sound host.
        {
            Engine::SoundPlugin host;
            const bool loaded = host.load (path.c_str(), true);

            // A sound that fails while being made cannot load in either host; the effect host
            // still answers true for the next block, and continue skips the effect-host part
            // below.
            if (c.step == construction)
            {
                EXPECT_FALSE (loaded);
                EXPECT_EQ (host.getStatusCode(), c.soundHostStatus);

                Engine::EffectPlugin effectHost;
                EXPECT_FALSE (effectHost.load (name.c_str(), true));
                EXPECT_EQ (effectHost.getStatusCode(), Engine::statusCreateFailed);
                Block passed (0.5f);
                EXPECT_TRUE (passed.run (effectHost));
                continue;
            }

            // ASSERT inside the loop ends the whole test, not only this case.
            ASSERT_TRUE (loaded) << host.getStatusCode();
            Block block;

            if (c.step == control)
            {
                // Only the failing export is called for each case; the status is checked after it.
                host.onControl (0, 0.25f);
            }
            else if (c.step == preset)
            {
                host.onPreset (0);
            }
            else
            {
                // The failed block writes zeros over the -9 pre-fill of channel 0.
                EXPECT_FALSE (block.run (host));
                EXPECT_TRUE (block.channelIs (0, 0.0f)) << "the failed block is silent";
            }

            EXPECT_EQ (host.getStatusCode(), c.soundHostStatus);
        }

        // The effect host: every failure is a crash, and it passes audio by afterwards.
        {
            // The effect host loads the same library by name; in it every failing step gives
            // statusCrashed, and the next block passes the 0.5 input through to channel 0.
            Engine::EffectPlugin host;
            const bool loaded = host.load (name.c_str(), true);
            ASSERT_TRUE (loaded) << host.getStatusCode();

            if (c.step == control)
                host.onControl (0, 0.25f);
            else if (c.step == preset)
                host.onPreset (0);
            else
                EXPECT_FALSE (Block().run (host));

            EXPECT_EQ (host.getStatusCode(), Engine::statusCrashed);
            Block passed (0.5f);
            EXPECT_TRUE (passed.run (host));
            EXPECT_TRUE (passed.channelIs (0, 0.5f));
        }
    }
}
} // namespace
