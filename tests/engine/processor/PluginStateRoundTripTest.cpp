// A state saved by one process restored in a fresh one, through the real VST2 interface.
#include "PluginStateFixture.h"

#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <cstdlib>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using TestSupport::AudioChannels;
using TestSupport::Vst2TestHost;

// Runs only as the child. It reads state.bin from the folder named by VEMRA_STATE_EXCHANGE,
// restores it into a newly opened plug-in and plays the 4096-frame test signal. It writes
// played.bin as raw floats, left channel then right, and again.bin as the chunk it saves
// afterwards.
TEST (PluginStateFreshProcessHelper, RestoresTheSavedStateAndPlays)
{
    const char* exchange = std::getenv ("VEMRA_STATE_EXCHANGE");
    if (exchange == nullptr)
        GTEST_SKIP() << "runs only in the fresh process the round trip starts, with the folder it exchanges files in";

    const fs::path folder (exchange);
    std::ifstream in (folder / "state.bin", std::ios::binary);
    const std::vector<char> chunk ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    Vst2TestHost host (effectBelmor());
    startPlaying (host);
    // The chunk is set after resume, in the same order as in the parent.
    host.setChunk (chunk);

    const auto output = play (host, testSignal (4096));
    std::ofstream out (folder / "played.bin", std::ios::binary);
    for (auto& channel : output)
        out.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));

    // Saved again after playing, so the parent can check what a restored instance writes back.
    const auto again = host.getChunk();
    std::ofstream (folder / "again.bin", std::ios::binary).write (again.data(), (std::streamsize) again.size());
}

// One host gets its state through a chunk, a program change and a parameter, saves the chunk, then
// plays. A child process restores that chunk and must produce the same samples within 1e-6, and
// the chunk it writes back must keep every value.
TEST (PluginStateRoundTrip, AnInstanceComesBackInAFreshProcessAndPlaysIdentically)
{
    StateUser user;
    TestSupport::TemporaryFolder exchange ("vemra-state");

    Vst2TestHost host (effectBelmor());
    startPlaying (host);
    const auto signal = testSignal (4096);
    {
        // untouched plays the defaults, so the test can show that the saved state changes the
        // sound. Its scope closes before again.bin is read, while host stays open.
        Vst2TestHost untouched (effectBelmor());
        startPlaying (untouched);
        const auto defaults = play (untouched, signal);

        // The window's size comes in through a restored state; the rest through the host.
        auto sized = blobOf ("<MYPLUGINSETTINGS uiWidth=\"640\" uiHeight=\"360\" plugin=\"MyEffect\"/>");
        host.setChunk (
            std::vector<char> ((const char*) sized.getData(), (const char*) sized.getData() + sized.getSize()));
        // Gain 2 is the top of the Gain range, so the host reads it as normalised 1.0.
        host.dispatch (Vst2::effSetProgram, 0, 1); // "Double": gain 2, 5 kHz
        EXPECT_FLOAT_EQ (host.getParameter (0), 1.0f);
        // 219.8 Hz is 20 + 0.01 × 19980, a linear range from 20 Hz to 20 kHz.
        host.setParameter (1, 0.01f); // 219.8 Hz
        EXPECT_NEAR (host.getParameter (1), 0.01f, 1e-6);

        char name[64] {};
        // Program 0 is named while program 1 is current: the call returns 1 and gives "Half", so
        // indexed names do not depend on the current program.
        EXPECT_EQ (host.dispatch (Vst2::effGetProgramNameIndexed, 0, 0, name), 1);
        EXPECT_STREQ (name, "Half");

        // Taken before playing, so the child starts from the same state this host plays from.
        const auto chunk = host.getChunk();
        std::ofstream (exchange.path() / "state.bin", std::ios::binary)
            .write (chunk.data(), (std::streamsize) chunk.size());

        const auto played = play (host, signal);
        EXPECT_NE (played, defaults) << "the state changes what is heard";

        ::setenv ("VEMRA_STATE_EXCHANGE", exchange.path().c_str(), 1);
        // Re-runs this same test binary, found through /proc/self/exe, with a filter that selects
        // only the helper. The variable set just before is cleared again right after, so later
        // tests in this process do not see it.
        const auto child = TestSupport::runTool (
            { fs::read_symlink ("/proc/self/exe").string(), "--gtest_filter=PluginStateFreshProcessHelper.*" });
        ::unsetenv ("VEMRA_STATE_EXCHANGE");
        ASSERT_EQ (child.exitCode, 0) << child.output;

        // Reads the child's raw floats back in the layout the helper wrote: the whole left
        // channel, then the right.
        std::ifstream in (exchange.path() / "played.bin", std::ios::binary);
        AudioChannels replayed (2, std::vector<float> (signal[0].size()));
        for (auto& channel : replayed)
            in.read (reinterpret_cast<char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));
        for (int channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < signal[0].size(); ++i)
                ASSERT_NEAR (replayed[(size_t) channel][i], played[(size_t) channel][i], 1e-6) << channel << ", " << i;
    }

    std::ifstream again (exchange.path() / "again.bin", std::ios::binary);
    const std::string text ((std::istreambuf_iterator<char> (again)), std::istreambuf_iterator<char>());
    const auto restored = juce::AudioProcessor::getXmlFromBinary (text.data(), (int) text.size());
    ASSERT_NE (restored, nullptr);
    // The window size and plug-in name survive the first restore. Gain 1.0 and CutoffHz 0.01 show
    // that the state keeps normalised values.
    EXPECT_EQ (restored->getIntAttribute ("uiWidth"), 640);
    EXPECT_EQ (restored->getIntAttribute ("uiHeight"), 360);
    EXPECT_EQ (restored->getStringAttribute ("plugin"), "MyEffect");
    EXPECT_DOUBLE_EQ (restored->getDoubleAttribute ("Gain"), 1.0);
    EXPECT_NEAR (restored->getDoubleAttribute ("CutoffHz"), 0.01, 1e-6);
}

// A mode message alone switches the effect plug-in to the Sound built as MySound. The Sound's
// Level becomes host parameter 0, programs act on it, and the saved chunk carries the mode, so a
// fresh instance comes back as the Sound.
TEST (PluginStateRoundTrip, TheModeMessageSwitchesTheVst2PluginToItsSoundWhoseControlsTheHostAutomates)
{
    StateUser user;
    // Built into the same build folder as MyEffect, so the mode switch can find it under the name
    // MySound.
    const auto sound = TestSupport::buildSound (
        { { fixtureSource ("HostedSound.cpp") }, {}, { "-O1" }, user.buildFolder / "MySound.so" });
    ASSERT_EQ (sound.exitCode, 0) << sound.output;

    const auto toChunk = [] (const juce::MemoryBlock& blob) {
        return std::vector<char> ((const char*) blob.getData(), (const char*) blob.getData() + blob.getSize());
    };

    std::vector<char> saved;
    {
        Vst2TestHost host (effectBelmor());
        startPlaying (host);
        // The chunk holds only belmorMode="4": no plug-in name and no control values.
        host.setChunk (toChunk (blobOf ("<VEMRABELMORMODE belmorMode=\"4\"/>")));
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.25f) << "the Sound's Level";
        host.setParameter (0, 0.8f);
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.8f);
        // Program 1 moves Level to 0.9, overwriting the 0.8 set before. It is then set back to
        // 0.8, so the saved Level is the host's value.
        host.dispatch (Vst2::effSetProgram, 0, 1); // "Loud"
        EXPECT_FLOAT_EQ (host.getParameter (0), 0.9f);
        host.setParameter (0, 0.8f);

        // The window's transport is stopped: a Sound is silent until it plays.
        const auto output = play (host, testSignal (512));
        // Every sample must be exactly zero, not merely quiet.
        for (auto& channel : output)
            for (float sample : channel)
                ASSERT_EQ (sample, 0.0f);

        saved = host.getChunk();
        const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), (int) saved.size());
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("belmorMode"), 4);
        EXPECT_EQ (state->getStringAttribute ("plugin"), "MySound");
        EXPECT_NEAR (state->getDoubleAttribute ("Level"), 0.8, 1e-6);
        // PitchHz is stored normalised: 880 Hz in a 20 to 2000 Hz range is (880 - 20) / 1980 ≈
        // 0.4343.
        EXPECT_NEAR (state->getDoubleAttribute ("PitchHz"), 880.0 / 1980.0 - 20.0 / 1980.0, 1e-6);
    }

    Vst2TestHost fresh (effectBelmor());
    startPlaying (fresh);
    EXPECT_FLOAT_EQ (fresh.getParameter (0), 0.5f) << "MyEffect's Gain before the restore";
    fresh.setChunk (saved);
    // After the restore the instance is the Sound: parameter 0 is its Level and parameter 1 its
    // normalised pitch.
    EXPECT_NEAR (fresh.getParameter (0), 0.8f, 1e-6);
    EXPECT_NEAR (fresh.getParameter (1), (880.0 - 20.0) / 1980.0, 1e-6);
}
} // namespace
