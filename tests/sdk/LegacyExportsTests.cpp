// Drives the effect exports as a host does: C++-mode mini-plugins built by clang++-14 with
// hidden visibility are loaded through miniplugin.hpp's module loader into this program
// (built by the project compiler), and every export is called, including with throwing
// sounds, missing buffers and null instances. The objects are also read at the fixed offsets
// hosts rely on (the synth's exports: LegacySynthExportsTests.cpp).
#include "LegacyExportsFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace LegacyExportsFixtures;

namespace
{
//==============================================================================
class LegacyEffectExportsTest : public testing::Test
{
protected:
    // Stops before creating anything if an export is missing; the effect is always created at
    // 48000 Hz.
    void SetUp() override
    {
        ASSERT_TRUE (exports.complete());
        effect = static_cast<Effect*> (exports.effectCreate (48000.0f));
        ASSERT_NE (effect, nullptr);
    }

    // When SetUp failed early, effect is still null and nothing is destroyed.
    void TearDown() override
    {
        if (effect != nullptr)
            exports.effectDestroy (effect);
    }

    // A member initialiser, so the module is loaded again for each test before SetUp runs.
    EffectExports exports { load (effectBuild) };
    Effect* effect = nullptr;
};

TEST_F (LegacyEffectExportsTest, ReportTheAbiAndTheLibraryVersion)
{
    EXPECT_EQ (exports.getMiniPluginABIVersion(), 1u);
    EXPECT_EQ (exports.getVersion(), 0x000F0700u);
}

TEST_F (LegacyEffectExportsTest, CreateTheEffectAfterSettingTheLibraryAndHelperSampleRates)
{
    // getControls hands back the object's own parameter list, whose entries 2 and 3 hold the rates
    // seen during construction.
    const auto* controls = exports.getControls (effect);
    ASSERT_EQ (controls, &effect->parameters);
    ASSERT_EQ (controls->count, 4u);
    EXPECT_EQ ((*controls)[2].value, 48000.0f) << "the DSP library's rate as the constructor saw it";
    EXPECT_EQ ((*controls)[3].value, 48000.0f) << "the helpers' rate as the constructor saw it";
    EXPECT_EQ (effect->getSampleRate(), 48000.0f);

    effect->setSampleRate (96000.0f);
    EXPECT_EQ (effect->getSampleRate(), 96000.0f);
}

TEST_F (LegacyEffectExportsTest, SendControlsPresetsAndAudioToTheObject)
{
    // Zero means success; with parameter 0 at 2.0, the inputs 1.0 and -0.5 come out as 2.0 and
    // -1.0.
    ASSERT_EQ (exports.effectOnControl (effect, 0, 2.0f), 0);
    EXPECT_EQ (effect->parameters[0].value, 2.0f);

    Stereo in (4, 1.0f, -0.5f);
    Stereo out (4);
    ASSERT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 4), 0);
    expectAll (out[0], 2.0f, "left");
    expectAll (out[1], -1.0f, "right");

    // Preset 1 sets parameter 0 to 2.0 and parameter 1 to 0.25.
    ASSERT_EQ (exports.effectOnPreset (effect, 1), 0);
    EXPECT_EQ (effect->parameters[0].value, 2.0f);
    EXPECT_EQ (effect->parameters[1].value, 0.25f);

    // The preset list as a host reads it: the count, then 552-byte presets with the name first.
    EXPECT_EQ (readAt<std::uint32_t> (effect, 552040), 2u);
    EXPECT_STREQ (reinterpret_cast<const char*> (effect) + 552044, "Half");
    EXPECT_STREQ (reinterpret_cast<const char*> (effect) + 552044 + 552, "Double");
}

TEST_F (LegacyEffectExportsTest, HandOutWhatTheLastProcessCallLeftForDebugging)
{
    // Non-null markers, so the first call is seen overwriting every output with null or zero
    // before any block has been processed.
    const float* buffer = reinterpret_cast<const float*> (1);
    std::int32_t size = -1;
    vemra::Graph* graph = reinterpret_cast<vemra::Graph*> (1);
    vemra::Console* console = reinterpret_cast<vemra::Console*> (1);

    ASSERT_EQ (exports.getDebugData (effect, &buffer, &size, &graph, &console), 0);
    EXPECT_EQ (buffer, nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (graph, nullptr);
    EXPECT_EQ (console, nullptr);

    // The left input is the ramp 0 to 99, so the debug buffer must hold its first 64 samples, 0 to
    // 63.
    Stereo in (100);
    for (int i = 0; i < 100; ++i)
        in.samples[0][static_cast<std::size_t> (i)] = static_cast<float> (i);
    Stereo out (100);
    ASSERT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 100), 0);

    ASSERT_EQ (exports.getDebugData (effect, &buffer, &size, &graph, &console), 0);
    ASSERT_EQ (size, 64);
    ASSERT_NE (buffer, nullptr);
    for (int i = 0; i < size; ++i)
        EXPECT_EQ (buffer[i], static_cast<float> (i));

    // The same pointers sit in the object's debug record at its fixed offsets.
    EXPECT_EQ (buffer, readAt<const float*> (effect, 622704));
    EXPECT_EQ (graph, readAt<vemra::Graph*> (effect, 622712));
    EXPECT_EQ (console, readAt<vemra::Console*> (effect, 622720));
    EXPECT_EQ (size, readAt<std::int32_t> (effect, 622728));
    EXPECT_NE (graph, nullptr);
    EXPECT_NE (console, nullptr);

    // Any output may be left out.
    size = 0;
    // A null output is skipped while the others are still written; size receives 64 again.
    EXPECT_EQ (exports.getDebugData (effect, nullptr, &size, nullptr, nullptr), 0);
    EXPECT_EQ (size, 64);
    EXPECT_EQ (exports.getDebugData (effect, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F (LegacyEffectExportsTest, ReportAThrowingEffectAsAFailureAndLeaveItUsable)
{
    // Creation at rate 13 returns null. The fixture also fails on control 13, preset 13 and a
    // 13-frame block.
    EXPECT_EQ (exports.effectCreate (13.0f), nullptr) << "a constructor that throws";

    Stereo in (13, 1.0f, 1.0f);
    Stereo out (13);
    // Each of these calls reports failure with 1.
    EXPECT_EQ (exports.effectOnControl (effect, 13, 1.0f), 1);
    EXPECT_EQ (exports.effectOnPreset (effect, 13), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 13), 1);

    // After the failures, the same effect still takes a control and processes a block: input 1.0
    // with parameter 0 at 3.0 gives 3.0.
    EXPECT_EQ (exports.effectOnControl (effect, 0, 3.0f), 0);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 12), 0);
    EXPECT_EQ (out[0][0], 3.0f);
}

TEST_F (LegacyEffectExportsTest, ProcessMissingInputsAsSilence)
{
    // With parameter 1 at 0.25, a present channel of 1.0 comes out at 1.25 and a missing one at
    // 0.25.
    ASSERT_EQ (exports.effectOnControl (effect, 1, 0.25f), 0);

    struct Case
    {
        const char* what;
        bool left, right;
        int frames;
    };

    // 5000 frames are more than the silence the exports keep, so the block goes in parts.
    const Case cases[] = { { "no input array", false, false, 256 },
                           { "no left channel", false, true, 256 },
                           { "no right channel", true, false, 256 },
                           { "no input array, long block", false, false, 5000 },
                           { "no right channel, long block", true, false, 5000 },
                           { "no input array, empty block", false, false, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // One sample more than the block, which must stay untouched.
        Stereo in (c.frames + 1, 1.0f, 1.0f);
        const float* inputs[2] = { c.left ? in.samples[0].data() : nullptr, c.right ? in.samples[1].data() : nullptr };
        Stereo out (c.frames + 1, -9.0f, -9.0f);

        // When both channels are missing, the whole input array is passed as nullptr rather than
        // two null pointers.
        ASSERT_EQ (exports.effectProcess (effect, c.left || c.right ? inputs : nullptr, out.channels(), c.frames), 0);

        for (int channel = 0; channel < 2; ++channel)
        {
            // Copied, so the spare sample can be dropped before the block is checked.
            auto samples = out[channel];
            EXPECT_EQ (samples.back(), -9.0f) << "channel " << channel << " was written past the block";
            samples.pop_back();
            expectAll (samples, (channel == 0 ? c.left : c.right) ? 1.25f : 0.25f,
                       "channel " + std::to_string (channel));
        }
    }
}

TEST_F (LegacyEffectExportsTest, RefuseMissingOutputsAndNegativeFrameCounts)
{
    Stereo in (8);
    Stereo out (8);
    float* leftOnly[2] = { out.samples[0].data(), nullptr };

    // A null output array, one null output channel and a negative frame count each return 1.
    EXPECT_EQ (exports.effectProcess (effect, in.input(), nullptr, 8), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), leftOnly, 8), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), -1), 1);
}

TEST_F (LegacyEffectExportsTest, TreatANullInstanceAsAFailure)
{
    const float* buffer = reinterpret_cast<const float*> (1);
    std::int32_t size = 7;
    vemra::Graph* graph = reinterpret_cast<vemra::Graph*> (1);
    vemra::Console* console = reinterpret_cast<vemra::Console*> (1);
    Stereo in (8);
    Stereo out (8);

    // With a null instance, getControls returns null and getDebugData returns 1 while clearing
    // every output. The other calls return 1, and destroying null is allowed.
    EXPECT_EQ (exports.getControls (nullptr), nullptr);
    EXPECT_EQ (exports.getDebugData (nullptr, &buffer, &size, &graph, &console), 1);
    EXPECT_EQ (buffer, nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (graph, nullptr);
    EXPECT_EQ (console, nullptr);
    EXPECT_EQ (exports.effectOnControl (nullptr, 0, 1.0f), 1);
    EXPECT_EQ (exports.effectOnPreset (nullptr, 0), 1);
    EXPECT_EQ (exports.effectProcess (nullptr, in.input(), out.channels(), 8), 1);
    exports.effectDestroy (nullptr);
}

TEST_F (LegacyEffectExportsTest, GiveAnEmptyBackgroundWhenTheProjectHasNoPicture)
{
    const char* data = nullptr;
    std::int32_t size = 0;
    // The call returns 1 together with a one-byte empty string, and accepts null outputs.
    ASSERT_EQ (exports.getBackground (&data, &size), 1);
    ASSERT_NE (data, nullptr);
    EXPECT_STREQ (data, "");
    EXPECT_EQ (size, 1);
    EXPECT_EQ (exports.getBackground (nullptr, nullptr), 1);
}
} // namespace
