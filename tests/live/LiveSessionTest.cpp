// Whole live sessions with the build tool the plug-in carries: a target built from an SDK
// example the plug-in's way, replaced by its proxy, played by the game stand-in while the
// session's worker serves the proxy's channel with the live build; edited, rebuilt and heard
// again; given back by restore or replaced by the edited build on deploy.
#include "LiveGame.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "live/BelmorTarpo.h"
#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"
#include "toolchain/ToolExtraction.h"

#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
using namespace LiveGame;
} // namespace

TEST (LiveSession, TheGameHearsTheBuiltSoundThroughTheLiveChannelThenTheEditAfterARebuildAndRestoreGivesTheOriginalBack)
{
    ConnectedSession live;
    const auto originalSound = play (live.target, live.folder.path() / "none", live.folder.path(), false);
    ASSERT_EQ (originalSound.exitCode, 0) << originalSound.output;
    ASSERT_FALSE (originalSound.isSilent());

    ASSERT_NO_FATAL_FAILURE (live.connect());
    auto& session = *live.session;

    // Connected: the tool's progress showed under the title, in order, never going back.
    EXPECT_FALSE (session.hasFailed());
    EXPECT_EQ (str (session.getStatusText()), "Connected; waiting for host. Start enables live audio.");
    EXPECT_EQ (session.getProgress(), 1.0);
    EXPECT_TRUE (std::is_sorted (live.progress.begin(), live.progress.end()));
    EXPECT_GE (live.texts.size(), 3u);
    for (const auto& text : live.texts)
        EXPECT_EQ (text.rfind ("Preparing live sound", 0), 0u) << text;
    // A compile of seconds cannot pass unseen; install's last line stays.
    const auto compiling = std::find (live.texts.begin(), live.texts.end(), "Preparing live sound: Compiling Tarpo");
    EXPECT_NE (compiling, live.texts.end());
    EXPECT_EQ (live.texts.back(), "Preparing live sound: Publishing Tarpo and recovery journal");
    EXPECT_EQ (session.getBuildCounter(), 1);

    // Installed with its journal and a verified backup of the original.
    const auto record = juce::JSON::parse (fileOf (live.workspace / "session.json"));
    EXPECT_EQ (record["phase"].toString(), "installed");
    EXPECT_TRUE (fs::exists (live.game / "Square.so.tarpo-session.json"));
    EXPECT_NE (contents (live.target), live.original);
    int backups = 0;
    for (const auto& entry : fs::directory_iterator (live.game))
        backups += entry.path() != live.target && contents (entry.path()) == live.original ? 1 : 0;
    EXPECT_EQ (backups, 1);

    // The worker loads the live build; Start turns live audio on.
    ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); }));
    session.setActive (true);
    ASSERT_TRUE (session.isActive());

    const auto heard = live.playProxy();
    ASSERT_EQ (heard.exitCode, 0) << heard.output;
    EXPECT_EQ (fs::path (heard.channel).parent_path(), live.workspace / "instances");
    EXPECT_GT (heard.latency, 0u) << "prepared buffered";
    EXPECT_TRUE (soundsLike (heard, originalSound, heard.latency, 1.0f)) << "the live build is the original's source";

    // The game's control changes reach the live sound: its level halved (0.3 to 0.15) from
    // the first block on, and its partials thinned (8 to 3) from the tenth.
    const std::vector<std::string> turned { "control:0:2:0.15", "control:10:1:3" };
    const auto originalTurned = play (squareTarget(), live.folder.path() / "none", live.folder.path(), false, turned);
    const auto heardTurned = live.playProxy (turned);
    ASSERT_EQ (heardTurned.exitCode, 0) << heardTurned.output;
    EXPECT_TRUE (soundsLike (heardTurned, originalTurned, heardTurned.latency, 1.0f));

    // A game that dies while it plays: its instance is listed while it plays, then retired
    // (the proxy's lock on its file went with it) and its channel file deleted.
    {
        const auto instances = live.workspace / "instances";
        // An earlier game was served already: only a change shows that this one is.
        const auto servedBefore = session.getLastServed();
        Platform::ChildProcess game;
        ASSERT_TRUE (
            game.startArguments ({ GAME_STAND_IN_PROGRAM, "play", live.target.string(), instances.string(),
                                   (live.folder.path() / "killed.txt").string(), "100000", "128", "48000", "paced" },
                                 0));
        // Until the worker's next scan the list may still name a game that ended before,
        // whose file is gone.
        juce::StringArray names;
        ASSERT_TRUE (waitFor (
            [&] {
            names = session.getLiveInstanceNames();
            return names.size() == 1 && fs::exists (instances / names[0].toStdString());
            },
            120s));
        EXPECT_EQ (session.getSelectedInstance(), names[0]);
        EXPECT_TRUE (waitFor ([&] { return session.getLastServed() != servedBefore; }, 120s));
        const auto changes = session.getChangeCounter();

        ASSERT_TRUE (game.kill());
        game.waitForProcessToFinish (-1);
        EXPECT_TRUE (fs::exists (instances / names[0].toStdString())) << "a killed proxy removes nothing";
        EXPECT_TRUE (waitFor ([&] { return ! fs::exists (instances / names[0].toStdString()); }, 120s));
        EXPECT_TRUE (waitFor ([&] { return session.getLiveInstanceNames().isEmpty(); }, 120s));
        EXPECT_TRUE (session.getSelectedInstance().isEmpty());
        EXPECT_EQ (session.getChangeCounter(), changes + 1);
    }

    // An edit saved into the live project and built: the game hears it without reloading.
    const auto entry = live.workspace / "project" / "Square.v";
    auto source = contents (entry);
    const auto scaled = source.find (">> out;");
    ASSERT_NE (scaled, std::string::npos);
    source.insert (scaled, "* 0.5f ");
    std::ofstream (entry, std::ios::trunc) << source;

    session.queueRebuild ("-O2");
    ASSERT_TRUE (waitFor ([&] { return session.getBuildCounter() == 2 || session.hasFailed(); }))
        << str (session.getStatusText());
    ASSERT_TRUE (waitFor ([&] { return ! session.isBusy(); }));
    EXPECT_FALSE (session.hasFailed()) << str (session.getStatusText());
    EXPECT_EQ (str (session.getStatusText()), "Live build loaded.");
    EXPECT_EQ (str (session.getProgressText()).rfind ("Rebuilding live sound", 0), 0u);

    // The worker swaps the build at its next loop; a game started after that hears the edit.
    const auto edited = juce::JSON::parse (fileOf (live.workspace / "session.json"))["editable"].toString();
    ASSERT_TRUE (waitFor ([&] {
        const auto again = live.playProxy();
        return again.exitCode == 0 && soundsLike (again, originalSound, again.latency, 0.5f);
    }));
    EXPECT_TRUE (edited.isNotEmpty());

    // A proxy of this process while the session runs: Unload silences it, Start without a
    // build leaves it silent, Load brings the build back and Stop silences it at once, each
    // stop dropping what was queued (a new generation).
    {
        vemra::Tarpo proxy ((live.workspace / "instances").string());
        ASSERT_FALSE (proxy.file().empty());
        vemra::Tarpo::Mapping channel;
        ASSERT_TRUE (channel.open (proxy.file(), false));
        const auto& shared = *channel.data;
        ASSERT_TRUE (waitFor ([&] { return shared.running.load() == 1; }, 120s)) << "found and running";

        auto generation = shared.generation.load();
        session.loadOrUnload();
        EXPECT_FALSE (session.isActive());
        EXPECT_EQ (shared.running.load(), 0u);
        EXPECT_EQ (shared.generation.load(), generation + 1);
        ASSERT_TRUE (waitFor ([&] { return ! session.isBuildLoaded(); }));
        session.setActive (true);
        EXPECT_EQ (shared.running.load(), 0u) << "no build to run";

        session.loadOrUnload();
        ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded() && shared.running.load() == 1; }));
        generation = shared.generation.load();
        session.setActive (false);
        EXPECT_EQ (shared.running.load(), 0u);
        EXPECT_EQ (shared.generation.load(), generation + 1);
    }

    // Disconnect, restoring the original: the game's file is the original byte for byte.
    session.requestDisconnect (false, "-O2");
    ASSERT_TRUE (waitFor ([&] { return ! session.isBusy(); }));
    EXPECT_FALSE (session.hasFailed()) << str (session.getStatusText());
    EXPECT_FALSE (session.isConnected());
    EXPECT_EQ (str (session.getStatusText()), "Disconnected; live project retained.");
    EXPECT_TRUE (contents (live.target) == live.original);
    EXPECT_FALSE (fs::exists (live.game / "Square.so.tarpo-session.json"));
    EXPECT_TRUE (waitFor ([&] { return ! session.isBuildLoaded(); }, 60s))
        << "the worker ends with the connection and unloads the live build";
    EXPECT_TRUE (session.getLiveInstanceNames().isEmpty()) << "no instance is served any more";

    // The same session connected again (the first workspace is retained, so a new one) is
    // served by a worker of its own.
    const auto again = live.folder.path() / "live" / "fedcba9876543210fedcba9876543210";
    session.setWorkspace (fileOf (again));
    live.texts.clear();
    ASSERT_NO_FATAL_FAILURE (live.connect());
    ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); })) << str (session.getStatusText());
    session.setActive (true);
    const auto reconnected = play (live.target, again / "instances", live.folder.path(), true);
    ASSERT_EQ (reconnected.exitCode, 0) << reconnected.output;
    EXPECT_TRUE (soundsLike (reconnected, originalSound, reconnected.latency, 1.0f));
    session.requestDisconnect (false, "-O2");
    ASSERT_TRUE (waitFor ([&] { return ! session.isBusy(); }));
    EXPECT_TRUE (contents (live.target) == live.original);

    session.shutdownLive();
    live.session.reset();
    EXPECT_TRUE (contents (live.target) == live.original) << "nothing more restored";
}

TEST (LiveSession, DeployPublishesTheEditAndAFailingBuildDeploysNothingAndStaysConnected)
{
    ConnectedSession live;
    const auto originalSound = play (live.target, live.folder.path() / "none", live.folder.path(), false);
    ASSERT_NO_FATAL_FAILURE (live.connect());
    auto& session = *live.session;
    const auto proxy = contents (live.target);

    // A source that does not compile: the rebuild fails with the compiler's error, deploy
    // never runs and the proxy stays in place.
    const auto entry = live.workspace / "project" / "Square.v";
    const auto source = contents (entry);
    std::ofstream (entry, std::ios::trunc) << source << "\nnot C++ at all\n";
    session.requestDisconnect (true, "-O2");
    ASSERT_TRUE (waitFor ([&] { return ! session.isBusy(); }));
    EXPECT_TRUE (session.hasFailed());
    EXPECT_TRUE (session.isConnected());
    EXPECT_NE (str (session.getStatusText()).find ("error"), std::string::npos) << str (session.getStatusText());
    EXPECT_TRUE (contents (live.target) == proxy);

    // Mended and deployed: the game plays the edited sound from its own file.
    auto mended = source;
    mended.insert (mended.find (">> out;"), "* 0.25f ");
    std::ofstream (entry, std::ios::trunc) << mended;
    session.requestDisconnect (true, "-O2");
    ASSERT_TRUE (waitFor ([&] { return ! session.isBusy(); }));
    EXPECT_FALSE (session.hasFailed()) << str (session.getStatusText());
    EXPECT_FALSE (session.isConnected());
    EXPECT_EQ (str (session.getStatusText()), "Disconnected; live project retained.");

    const auto deployed = play (live.target, live.folder.path() / "none", live.folder.path(), false);
    ASSERT_EQ (deployed.exitCode, 0) << deployed.output;
    EXPECT_TRUE (soundsLike (deployed, originalSound, 0, 0.25f));

    live.session.reset();
    EXPECT_TRUE (soundsLike (play (live.target, live.folder.path() / "none", live.folder.path(), false), originalSound,
                             0, 0.25f))
        << "a disconnected session restores nothing";
}

TEST (LiveSession, TheLastPointerDroppedOnAnotherThreadWhileAGamePlaysRestoresTheOriginal)
{
    ConnectedSession live;
    ASSERT_NO_FATAL_FAILURE (live.connect());
    ASSERT_TRUE (waitFor ([&] { return live.session->isBuildLoaded(); }));
    live.session->setActive (true);

    // A game that keeps playing the proxy, served until the session goes.
    Platform::ChildProcess game;
    ASSERT_TRUE (game.startArguments (
        { GAME_STAND_IN_PROGRAM, "play", live.target.string(), (live.workspace / "instances").string(),
          (live.folder.path() / "playing.txt").string(), "100000", "128", "48000", "paced" },
        0));
    ASSERT_TRUE (waitFor ([&] { return live.session->getLastServed() != 0; }, 120s));

    std::thread ([session = std::move (live.session)]() mutable { session.reset(); }).join();
    EXPECT_TRUE (contents (live.target) == live.original) << "restored byte for byte";
    EXPECT_FALSE (fs::exists (live.game / "Square.so.tarpo-session.json"));
    EXPECT_TRUE (game.isRunning()) << "the game keeps the proxy it loaded";
    game.kill();
}

TEST (LiveSession, TheInputSourceStandsInForTheSelectedInstancesInputUntilItIsRemoved)
{
    ConnectedSession live (throughTarget());
    ASSERT_NO_FATAL_FAILURE (live.connect());
    auto& session = *live.session;
    ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); }));
    session.setActive (true);

    std::atomic<int> calls { 0 };
    session.setInputSource ([&] (float* const* inputs, int frames, double rate) {
        std::fill (inputs[0], inputs[0] + frames, 0.3f);
        std::fill (inputs[1], inputs[1] + frames, -0.7f);
        calls += rate == 48000.0 ? 1 : 0;
    });
    const auto heard = live.playProxy();
    ASSERT_EQ (heard.exitCode, 0) << heard.output;
    ASSERT_GT (heard.latency, 0u);
    ASSERT_EQ (heard.left.size(), 60u * 128u);
    EXPECT_GT (calls.load(), 0);
    // The worker selects the game's instance at its first scan after the game started, and
    // from then on every block carries the source's input.
    const auto first = (size_t) (std::find (heard.left.begin(), heard.left.end(), 0.3f) - heard.left.begin());
    ASSERT_LT (first, heard.left.size() / 2);
    for (size_t i = first; i < heard.left.size(); ++i)
        ASSERT_TRUE (heard.left[i] == 0.3f && heard.right[i] == -0.7f) << "frame " << i;

    session.setInputSource ({});
    const auto after = live.playProxy();
    ASSERT_EQ (after.exitCode, 0) << after.output;
    EXPECT_TRUE (std::none_of (after.left.begin(), after.left.end(), [] (float x) { return x == 0.3f; }));
    EXPECT_FALSE (after.isSilent()) << "the game's own input is heard again";
}

TEST (LiveSession, TheProcessorIsSilentWhileTheSessionIsAttachedAndPlaysItsOwnSoundAgainOnceItIsDetached)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ConnectedSession live;
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    // The peak of one block of a steady input through the processor.
    const auto played = [&] {
        juce::AudioBuffer<float> buffer (2, 128);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, 128);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 128);
    };
    ASSERT_GT (played(), 0.0f) << "the processor's own sound";

    ASSERT_NO_FATAL_FAILURE (live.connect());
    processor.setLiveSession (live.session);
    ASSERT_TRUE (waitFor ([&] { return live.session->isBuildLoaded(); }));
    live.session->setActive (true);
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ (played(), 0.0f) << "block " << block << ": the game plays the sound while attached";

    // Disconnected as the panel's tick then ends it: the worker stopped, the session detached.
    live.session->requestDisconnect (false, "-O2");
    ASSERT_TRUE (waitFor ([&] { return ! live.session->isBusy(); }));
    ASSERT_FALSE (live.session->isConnected()) << str (live.session->getStatusText());
    EXPECT_TRUE (contents (live.target) == live.original) << "restored byte for byte";
    live.session->shutdownLive();
    processor.setLiveSession (nullptr);
    EXPECT_EQ (live.session.use_count(), 1) << "the processor let the session go";
    EXPECT_GT (played(), 0.0f) << "the processor plays its own sound again";
}
