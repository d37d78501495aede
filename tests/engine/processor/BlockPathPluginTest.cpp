// The block path as a host meets it: Effect Belmor loaded through the VST2 test host, with
// a real effect mini-plugin built by clang++-14 installed as its default "MyEffect".
#include "TestEffectHost.h"
#include "UserWithMyEffect.h"
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Both channels are functions of the absolute frame first + i, so consecutive blocks continue one
// waveform with no jump at block edges.
TestSupport::AudioChannels signal (int first, int numFrames)
{
    TestSupport::AudioChannels channels (2, std::vector<float> ((std::size_t) numFrames));
    for (int i = 0; i < numFrames; ++i)
    {
        channels[0][(std::size_t) i] = std::sin (0.01f * (float) (first + i));
        channels[1][(std::size_t) i] = 0.5f * std::cos (0.03f * (float) (first + i));
    }
    return channels;
}

// Each block's output is compared exactly with one reference Computation fed the same samples in
// order. The reference keeps its state across blocks, so a sample lost or repeated at a block edge
// shows as a mismatch.
void expectTheEffectsComputation (const std::vector<int>& blockSizes, int hostBlockSize)
{
    UserWithMyEffect user;
    // A failed build stops this check early and prints the compiler output.
    ASSERT_EQ (user.built.exitCode, 0) << user.built.output;

    TestSupport::Vst2TestHost host (TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so");
    ASSERT_TRUE (host.hasEffect());
    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (hostBlockSize);
    host.resume();

    TestEffectHost::Computation reference;
    int first = 0;
    for (int numFrames : blockSizes)
    {
        const auto input = signal (first, numFrames);
        const auto output = host.process (input, numFrames);

        for (int i = 0; i < numFrames; ++i)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (output[(std::size_t) channel][(std::size_t) i],
                           reference.next (channel, input[(std::size_t) channel][(std::size_t) i]))
                    << "block of " << numFrames << " at frame " << first << ", sample " << i << ", channel " << channel;
        // first carries the absolute frame into the next block's signal.
        first += numFrames;
    }

    host.suspend();
    host.close();
}
} // namespace

TEST (BlockPathPlugin, TheHostHearsTheMiniPluginsComputationForEveryBlockSize)
{
    for (int size : { 1, 64, 512, 8192 })
    {
        SCOPED_TRACE (size);
        // Three blocks per size let state carry across calls, with the host told that same block
        // size.
        expectTheEffectsComputation ({ size, size, size }, size);
    }
}

TEST (BlockPathPlugin, TheHostHearsTheMiniPluginsComputationWhenBlockSizesVary)
{
    // Sizes both below and above the announced 512-frame host block.
    expectTheEffectsComputation ({ 1, 512, 3, 700, 64, 1, 2048, 8192, 17 }, 512);
}
