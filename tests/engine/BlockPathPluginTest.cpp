// The block path as a host meets it: Effect Belmor loaded through the VST2 test host, with
// a real effect mini-plugin built by clang++-14 installed as its default "MyEffect".
#include "TestEffectHost.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
// A user whose documents hold the projects folder with MyEffect.so built from the fixture;
// HOME and the XDG folders point there for the life of the object.
class UserWithMyEffect
{
public:
    // Each variable's value, or its absence, is saved before anything is overridden, so the
    // destructor can put back or unset exactly these four.
    UserWithMyEffect()
    {
        for (auto* name : { "HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME" })
        {
            auto* value = std::getenv (name);
            saved.push_back ({ name, value != nullptr ? std::optional<std::string> (value) : std::nullopt });
        }
        ::setenv ("HOME", home.path().c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home.path() / ".local" / "share").c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str(), 1);

        // The build folder of the projects folder inside the documents folder, where the effect
        // host looks for its mini-plugins.
        const auto buildFolder = home.path() / "Documents" / "Vemra Projects" / "build";
        std::filesystem::create_directories (buildFolder);
        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "BlockPathEffect.cpp" };
        build.output = buildFolder / "MyEffect.so";
        // The build runs inside the constructor and its result is kept in built; callers check
        // built.exitCode before relying on the library.
        built = TestSupport::buildSound (build);
    }

    ~UserWithMyEffect()
    {
        // A variable that was set before gets its old value back; one that was unset before is
        // removed again.
        for (auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    TestSupport::TemporaryFolder home { "vemra-blockpath-home" };
    TestSupport::ToolResult built;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The same signal as BlockPathFixture::signal at gain 1, laid out as one vector per channel for
// the VST2 host; first keeps consecutive blocks continuous.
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

// Plays blocks of the given sizes through the plug-in, even where they differ from the announced
// host block size, and compares every output sample exactly with a reference Computation fed the
// same inputs in the same order, so state carried from block to block is checked as well.
void expectTheEffectsComputation (const std::vector<int>& blockSizes, int hostBlockSize)
{
    UserWithMyEffect user;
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

        // Channels are interleaved frame by frame, so the reference sees samples in the same order
        // a per-frame computation would.
        for (int i = 0; i < numFrames; ++i)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (output[(std::size_t) channel][(std::size_t) i],
                           reference.next (channel, input[(std::size_t) channel][(std::size_t) i]))
                    << "block of " << numFrames << " at frame " << first << ", sample " << i << ", channel " << channel;
        // The next block continues the signal; for sizes 1 and then 512, the blocks start at
        // frames 0 and 1.
        first += numFrames;
    }

    host.suspend();
    host.close();
}
} // namespace

TEST (BlockPathPlugin, theHostHearsTheMiniPluginsComputationForEveryBlockSize)
{
    for (int size : { 1, 64, 512, 8192 })
    {
        SCOPED_TRACE (size);
        // Three blocks, each as large as the announced host block size.
        expectTheEffectsComputation ({ size, size, size }, size);
    }
}

TEST (BlockPathPlugin, theHostHearsTheMiniPluginsComputationWhenBlockSizesVary)
{
    // Sizes below, equal to and above the 512-frame host block, in a mixed order that includes
    // single frames and 8192.
    expectTheEffectsComputation ({ 1, 512, 3, 700, 64, 1, 2048, 8192, 17 }, 512);
}
