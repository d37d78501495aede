// Loads the two built plug-ins through the VST2 test host the way a host does, and checks
// what a host sees: identity, channels, and the effect's signal path with no mini-plugin.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/Vst2TestHost.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

using TestSupport::AudioChannels;
using TestSupport::Vst2TestHost;

namespace
{
std::filesystem::path pluginFile (const std::string& name)
{
    return TestSupport::binaryFolder() / "plugins" / (name + ".so");
}

constexpr Vst2::VstInt32 fourCharacters (const char* code)
{
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

class BelmorPluginTest : public testing::Test
{
protected:
    EmptyUserFolders userFolders;
};

struct Build
{
    std::string name;
    const char* code;
    bool isSynth;
    Vst2::VstIntPtr category;
};

const Build builds[] = {
    { "Effect Belmor", "EFPL", false, Vst2::kPlugCategEffect },
    { "Synth Belmor", "SYPL", true, Vst2::kPlugCategSynth },
};

TEST_F (BelmorPluginTest, EachBuildTellsTheHostItsIdentityThroughEitherEntry)
{
    for (auto& build : builds)
    {
        for (auto entry : { Vst2TestHost::Entry::vstPluginMain, Vst2TestHost::Entry::main })
        {
            SCOPED_TRACE (build.name + (entry == Vst2TestHost::Entry::main ? " via main" : " via VSTPluginMain"));
            Vst2TestHost::Options options;
            options.entry = entry;
            Vst2TestHost host (pluginFile (build.name), options);
            ASSERT_TRUE (host.hasEffect());
            host.open();

            EXPECT_EQ (host.uniqueId(), fourCharacters (build.code));
            EXPECT_EQ ((host.flags() & Vst2::effFlagsIsSynth) != 0, build.isSynth);
            EXPECT_NE (host.flags() & Vst2::effFlagsCanReplacing, 0);
            EXPECT_EQ (host.effectName(), build.name);
            EXPECT_EQ (host.productString(), build.name);
            EXPECT_EQ (host.vendorString(), "Vemra Works");
            EXPECT_EQ (host.dispatch (Vst2::effGetPlugCategory), build.category);
            EXPECT_EQ (host.dispatch (Vst2::effGetVstVersion), kVstVersion);
        }
    }
}

TEST_F (BelmorPluginTest, AHostThatGivesNoVersionGetsNoPlugin)
{
    for (auto& build : builds)
    {
        SCOPED_TRACE (build.name);
        Vst2TestHost::Options options;
        options.versionAnswer = 0;
        Vst2TestHost host (pluginFile (build.name), options);

        EXPECT_FALSE (host.hasEffect());
    }
}

TEST_F (BelmorPluginTest, TheEffectPassesStereoThroughUnchangedWithNoMiniPlugin)
{
    constexpr int hostBlockSize = 256;
    Vst2TestHost host (pluginFile ("Effect Belmor"));
    ASSERT_TRUE (host.hasEffect());
    ASSERT_EQ (host.numInputs(), 2);
    ASSERT_EQ (host.numOutputs(), 2);

    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (hostBlockSize);
    host.resume();

    // Hosts may send shorter blocks than announced and, against the rules, longer ones.
    long position = 0;
    for (int numFrames : { hostBlockSize, 1, 100, hostBlockSize * 4 + 3, hostBlockSize })
    {
        SCOPED_TRACE ("block of " + std::to_string (numFrames));
        AudioChannels input (2, std::vector<float> ((size_t) numFrames));
        for (int i = 0; i < numFrames; ++i, ++position)
        {
            input[0][(size_t) i] = std::sin (0.01f * (float) position);
            input[1][(size_t) i] = 0.5f * std::cos (0.03f * (float) position);
        }

        auto output = host.process (input, numFrames);

        ASSERT_EQ (output, input);
    }

    host.suspend();
}
TEST_F (BelmorPluginTest, AMyEffectWhoseLoadingFaultsLeavesTheHostRunningAndTheEffectPassingAudioThrough)
{
    // The user's MyEffect.so in the build folder: its global constructor writes through a
    // null pointer, and the plug-in loads it as it is created.
    const auto buildFolder = userFolders.home() / "Documents" / "Vemra Projects" / "build";
    std::filesystem::create_directories (buildFolder);
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
          {},
          { "-DLOAD_FAULT=1" },
          buildFolder / "MyEffect.so" });
    ASSERT_EQ (built.exitCode, 0) << built.output;

    testing::internal::CaptureStderr();
    Vst2TestHost host (pluginFile ("Effect Belmor"));
    const auto written = testing::internal::GetCapturedStderr();
    ASSERT_TRUE (host.hasEffect());
    EXPECT_NE (written.find ("failed to initialise"), std::string::npos) << written;

    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (64);
    host.resume();

    AudioChannels input (2, std::vector<float> (64));
    for (int i = 0; i < 64; ++i)
        input[0][(size_t) i] = input[1][(size_t) i] = std::sin (0.05f * (float) i);
    EXPECT_EQ (host.process (input, 64), input);

    host.suspend();
}
} // namespace
