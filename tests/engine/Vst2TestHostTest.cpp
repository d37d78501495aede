// Checks the VST2 test host (and with it our VST2 interface description) against a real
// third-party Linux VST2 plug-in: Debian's build of a reverb.
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

using TestSupport::AudioChannels;
using TestSupport::Vst2TestHost;

namespace
{
// The plug-in is loaded from this fixed install path, and SetUp skips every test when the file is
// absent.
const std::filesystem::path reverbFile = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
constexpr float sampleRate = 48000.0f;
// Each test processes blocks of 256 frames; the impulse test runs 40 of them, 10240 frames, about
// 0.21 seconds at 48 kHz.
constexpr int blockSize = 256;

class Vst2TestHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! std::filesystem::exists (reverbFile))
            GTEST_SKIP() << reverbFile << " is not installed (Debian package dragonfly-reverb-vst)";
    }

    // Each call loads a separate instance and sets its rate and block size before returning it, so
    // two calls give two independent plug-ins.
    static std::unique_ptr<Vst2TestHost> startReverb()
    {
        auto host = std::make_unique<Vst2TestHost> (reverbFile);
        host->open();
        host->setSampleRate (sampleRate);
        host->setBlockSize (blockSize);
        return host;
    }
};

TEST_F (Vst2TestHostTest, ReadsTheRecordAndNamesOfAThirdPartyPlugin)
{
    auto host = startReverb();

    EXPECT_EQ (host->record().magic, Vst2::kEffectMagic);
    EXPECT_EQ (host->numInputs(), 2);
    EXPECT_EQ (host->numOutputs(), 2);
    EXPECT_GT (host->numParams(), 0);
    EXPECT_GE (host->numPrograms(), 1);
    EXPECT_NE (host->flags() & Vst2::effFlagsCanReplacing, 0);
    EXPECT_NE (host->flags() & Vst2::effFlagsProgramChunks, 0);
    EXPECT_EQ (host->flags() & Vst2::effFlagsIsSynth, 0);
    EXPECT_NE (host->uniqueId(), 0);
    EXPECT_EQ (host->effectName(), "Dragonfly Room Reverb");
    EXPECT_FALSE (host->vendorString().empty());
    EXPECT_FALSE (host->productString().empty());
    EXPECT_EQ (host->dispatch (Vst2::effGetPlugCategory), Vst2::kPlugCategEffect);
    EXPECT_EQ (host->dispatch (Vst2::effGetVstVersion), kVstVersion);
}

TEST_F (Vst2TestHostTest, AnImpulseLeavesAFiniteReverbTailAfterIt)
{
    auto host = startReverb();
    host->resume();

    AudioChannels input (2, std::vector<float> (blockSize, 0.0f));
    // The impulse is in frame 0 of the first block only; it is cleared after that block, so every
    // later block feeds silence.
    input[0][0] = input[1][0] = 1.0f;

    double tailEnergy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        auto output = host->process (input, blockSize);
        input[0][0] = input[1][0] = 0.0f;

        ASSERT_EQ (output.size(), 2u);
        for (auto& channel : output)
            for (auto sample : channel)
            {
                ASSERT_TRUE (std::isfinite (sample));
                // Energy is summed only from block 4 on, from frame 1024 (about 21 ms), so only
                // output well after the impulse counts toward the tail.
                if (block >= 4)
                    tailEnergy += double (sample) * sample;
            }
    }

    EXPECT_GT (tailEnergy, 1.0e-6);
    host->suspend();
}

TEST_F (Vst2TestHostTest, AChunkCarriesTheStateToAFreshInstance)
{
    auto first = startReverb();
    // The new value lies on the other side of 0.5 from the current one, so parameter 0 surely
    // changes; the second instance's check below then shows it starts out different.
    const float changed = first->getParameter (0) < 0.5f ? 0.75f : 0.25f;
    first->setParameter (0, changed);
    auto chunk = first->getChunk();
    ASSERT_FALSE (chunk.empty());

    auto second = startReverb();
    ASSERT_NE (second->getParameter (0), first->getParameter (0));
    second->setChunk (chunk);

    EXPECT_FLOAT_EQ (second->getParameter (0), first->getParameter (0));
    EXPECT_EQ (second->getChunk(), chunk);
}

TEST_F (Vst2TestHostTest, AHostWithoutAVersionGetsNoPlugin)
{
    Vst2TestHost::Options options;
    // With versionAnswer set to 0, the host is expected to end up with no effect, and record() to
    // throw instead of returning one.
    options.versionAnswer = 0;
    Vst2TestHost host (reverbFile, options);

    EXPECT_FALSE (host.hasEffect());
    EXPECT_THROW (host.record(), std::logic_error);
}

TEST_F (Vst2TestHostTest, ClosingEndsTheRecordAndMisuseIsReported)
{
    auto host = startReverb();
    // Processing before resume() is reported with std::logic_error, and so are a one-channel
    // buffer for this two-input plug-in and a parameter index equal to numParams(), one past the
    // last.
    EXPECT_THROW (host->process (AudioChannels (2, std::vector<float> (blockSize)), blockSize), std::logic_error);

    host->resume();
    EXPECT_THROW (host->process (AudioChannels (1, std::vector<float> (blockSize)), blockSize), std::logic_error);
    EXPECT_THROW (host->getParameter (host->numParams()), std::logic_error);

    // Once closed, the host no longer has an effect, so name queries throw as well.
    host->close();
    EXPECT_FALSE (host->hasEffect());
    EXPECT_THROW (host->effectName(), std::logic_error);
}
} // namespace
