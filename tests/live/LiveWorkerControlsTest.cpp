// The live controls through whole sessions: the carried build tool, a target whose output is
// its controls, its project edited and rebuilt while the game stand-in plays its proxy, and
// the user's edits, presets and the host's automation made through the session as the
// window and the processor make them. Values are read back as the window reads them (the
// selected instance's published controls) and heard in the game's output.
#include "LiveGame.h"
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

namespace
{
using namespace LiveGame;
using LiveTargets::knobsSource;
using LiveTargets::knobsTarget;

const char* const changedControlText =
    "A queued control changed or was removed by the build; the edit was not applied.";

/** The game stand-in playing the proxy in the background, pausing where its script says until
    the test lets it go on. */
struct PlayingGame
{
    PlayingGame (ConnectedSession& live, const std::vector<std::string>& script, int blocks)
        : folder (live.folder.path()), file (folder / "controls-played.txt")
    {
        started = game.startArguments (
            playCommand (live.target, live.workspace / "instances", file, true, script, blocks), 0);
    }

    ~PlayingGame()
    {
        if (game.isRunning())
            game.kill();
    }

    bool reached (const char* name) const
    {
        return waitFor ([&] { return fs::exists (folder / (std::string (name) + ".waiting")); });
    }
    void resume (const char* name) const { std::ofstream (folder / name) << "go"; }

    Played finish()
    {
        const bool ended = game.waitForProcessToFinish (600000);
        return readPlayed (file, ended ? (int) game.getExitCode() : -1, {});
    }

    fs::path folder, file;
    Platform::ChildProcess game;
    bool started = false;
};

/** The game's script entry that pauses before block until the test resumes it by name,
    playing on meanwhile (wait) or not (hold). */
std::string pauseEntry (const ConnectedSession& live, const char* kind, int block, const char* name)
{
    return std::string (kind) + ":" + std::to_string (block) + ":" + (live.folder.path() / name).string();
}

/** Writes the live project's source and rebuilds it: true once the worker may load it. */
::testing::AssertionResult rebuild (ConnectedSession& live, const std::string& source)
{
    auto& session = *live.session;
    const auto builds = session.getBuildCounter();
    std::ofstream (live.workspace / "project" / "Knobs.v", std::ios::trunc) << source;
    session.queueRebuild ("-O2");
    if (! waitFor ([&] { return session.getBuildCounter() == builds + 1 || session.hasFailed(); })
        || ! waitFor ([&] { return ! session.isBusy(); }) || session.hasFailed())
        return ::testing::AssertionFailure() << str (session.getStatusText());
    return ::testing::AssertionSuccess();
}

/** The controls the window shows, by key. */
float shown (const BelmorTarpo& session, const juce::String& name)
{
    for (int i = 0; i < session.getLiveControlCount(); ++i)
        if (session.getControlKey (i) == "root/" + name + "/0")
            return session.getControlValue (i);
    return -1.0f;
}

int indexOf (const BelmorTarpo& session, const juce::String& name)
{
    for (int i = 0; i < session.getLiveControlCount(); ++i)
        if (session.getControlKey (i) == "root/" + name + "/0")
            return i;
    return -1;
}

struct Expected
{
    const char* control;
    float value;
    const char* why;
};

void expectShown (const BelmorTarpo& session, std::initializer_list<Expected> expected)
{
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ (shown (session, e.control), e.value) << e.control << ": " << e.why;
}

/** The original's controls in another order: Drive first (still the game's), Tone renamed
    Colour, Width now a slider, Span's range halved, Level last. */
const std::string reorderedControls = R"(Dial ("Drive", 0, 1, 0.25f), Dial ("Colour", 0, 1, 0.75f), )"
                                      R"(Slider ("Width", 0, 1, 0.4f), Dial ("Span", 0, 0.5f, 0.3f), )"
                                      R"(Dial ("Level", 0, 1, 0.5f))";
} // namespace

TEST (LiveWorkerControls, ARebuildKeepsTheUsersValuesByKeyAndQueuedEditsPresetsAndResetsFollowTheBuild)
{
    ConnectedSession live (knobsTarget());
    ASSERT_NO_FATAL_FAILURE (live.connect());
    auto& session = *live.session;
    ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); }));
    session.setActive (true);

    // The game drives Drive (host control 1) at 0.6 from its first block.
    PlayingGame game (live,
                      { "control:0:1:0.6", pauseEntry (live, "wait", 4, "edited"),
                        pauseEntry (live, "hold", 12, "queued"), pauseEntry (live, "wait", 16, "reset") },
                      24);
    ASSERT_TRUE (game.started);

    // The user edits every control the sound lets them, while the game plays on.
    ASSERT_TRUE (game.reached ("edited"));
    ASSERT_TRUE (waitFor ([&] { return session.getEditableControls() == 4; }))
        << "the game's instance selected and its controls described";
    EXPECT_FALSE (session.isControlInput (0));
    EXPECT_TRUE (session.isControlInput (1));
    EXPECT_EQ (session.getUnmatchedControls(), 0);
    for (const auto& [index, value] : { std::pair { 0, 0.2f }, { 2, 0.9f }, { 3, 0.8f }, { 4, 0.55f } })
        EXPECT_TRUE (session.queueLiveControl (index, value)) << index;
    EXPECT_FALSE (session.queueLiveControl (1, 0.1f)) << "the game's control is not the user's";
    ASSERT_TRUE (waitFor ([&] { return shown (session, "Level") == 0.2f && shown (session, "Drive") == 0.6f; }));
    // Blocks served after the edits were taken: applied and remembered, not merely waiting in
    // the queue when the rebuild comes.
    for (int served = 0; served < 3; ++served)
    {
        const auto last = session.getLastServed();
        ASSERT_TRUE (waitFor ([&] { return session.getLastServed() != last; }));
    }

    // Rebuilt with the controls reordered, one renamed, one retyped and one's range halved:
    // the new DSP instance starts from the user's values by key, clamped; a renamed or
    // retyped control starts afresh.
    ASSERT_TRUE (rebuild (live,
                          knobsSource (reorderedControls,
                                       R"({ "Soft", { 0, 0.2f, 0.3f, 0.35f, 0.1f } }, )"
                                       R"({ "Loud", { 0, 0.8f, 0.7f, 0.45f, 0.9f } })",
                                       4, 0)));
    ASSERT_TRUE (waitFor ([&] { return indexOf (session, "Level") == 4 && shown (session, "Level") == 0.2f; }))
        << str (session.getStatusText());
    expectShown (session,
                 { { "Level", 0.2f, "restored at its new index" },
                   { "Span", 0.5f, "restored, clamped to the new maximum" },
                   { "Colour", 0.75f, "renamed: Tone's value is dropped" },
                   { "Width", 0.4f, "retyped: not restored" },
                   { "Drive", 0.6f, "the game's value" } });
    EXPECT_EQ (session.getUnmatchedControls(), 2) << "the game's Tone and Width drive nothing now";
    EXPECT_FALSE (session.hasFailed()) << str (session.getStatusText());
    game.resume ("edited");

    // While the game holds, an edit of Colour and the preset Loud (second here) wait; the
    // next build renames Colour and lists Loud first.
    ASSERT_TRUE (game.reached ("queued"));
    ASSERT_TRUE (session.queueLiveControl (indexOf (session, "Colour"), 0.3f));
    ASSERT_EQ (session.getLivePresetNames(), juce::StringArray ({ "Soft", "Loud" }));
    session.queueLivePreset (1);
    juce::String renamed = reorderedControls;
    ASSERT_TRUE (rebuild (live,
                          knobsSource (renamed.replace ("Colour", "Hue").toStdString(),
                                       R"({ "Loud", { 0, 0.8f, 0.7f, 0.45f, 0.9f } }, )"
                                       R"({ "Soft", { 0, 0.2f, 0.3f, 0.35f, 0.1f } })",
                                       4, 0)));
    ASSERT_TRUE (waitFor ([&] { return indexOf (session, "Hue") == 1; })) << "swapped";
    session.takeNotice();
    game.resume ("queued");

    ASSERT_TRUE (game.reached ("reset"));
    ASSERT_TRUE (waitFor ([&] { return shown (session, "Level") == 0.9f; })) << "Loud applied by its name";
    expectShown (session,
                 { { "Hue", 0.8f, "Loud's, not the edit of the renamed Colour" },
                   { "Width", 0.7f, "Loud's" },
                   { "Span", 0.45f, "Loud's" },
                   { "Drive", 0.6f, "a preset leaves the game's control alone" } });
    EXPECT_EQ (str (session.takeNotice()), changedControlText);
    EXPECT_EQ (str (session.getStatusText()), changedControlText);
    EXPECT_FALSE (session.hasFailed());

    // A reset sends every editable control back to its initial value.
    ASSERT_TRUE (waitFor ([&] { return session.getSelectedInstance().isNotEmpty(); }));
    session.queueLivePreset (-1);
    ASSERT_TRUE (waitFor ([&] { return shown (session, "Level") == 0.5f; }));
    expectShown (session,
                 { { "Hue", 0.75f, "initial" },
                   { "Width", 0.4f, "initial" },
                   { "Span", 0.3f, "initial" },
                   { "Drive", 0.6f, "the game's" } });
    EXPECT_TRUE (session.takeNotice().isEmpty()) << "nothing else was refused";
    game.resume ("reset");

    const auto heard = game.finish();
    ASSERT_EQ (heard.exitCode, 0) << heard.output;
    ASSERT_EQ (heard.left.size(), 24u * 128u);
    EXPECT_EQ (heard.left.back(), 0.5f) << "the game hears Level's initial value";
    EXPECT_EQ (heard.right.back(), 0.6f) << "and its own Drive";
}

TEST (LiveWorkerControls,
      TheHostsAutomationAndProgramsReachTheSoundAndTheGamesValueOfAControlTheUserOwnsDoesNotButAnInputsDoes)
{
    ConnectedSession live (knobsTarget());
    ASSERT_NO_FATAL_FAILURE (live.connect());
    auto& session = *live.session;
    ASSERT_TRUE (waitFor ([&] { return session.isBuildLoaded(); }));
    session.setActive (true);

    // The game sets Level and Drive at its first block and keeps them.
    PlayingGame game (live, { "control:0:0:0.7", "control:0:1:0.6", pauseEntry (live, "wait", 4, "automated") }, 12);
    ASSERT_TRUE (game.started);
    ASSERT_TRUE (game.reached ("automated"));
    ASSERT_TRUE (waitFor ([&] { return shown (session, "Level") == 0.7f && shown (session, "Drive") == 0.6f; }))
        << "the game's values reach the sound while the user has set nothing";

    // The plug-in's host automates Level (to 0.3 of its range) and tries Drive, an input.
    const auto changes = session.getChangeCounter();
    session.setNormalisedLiveControl (0, 0.3f);
    session.setNormalisedLiveControl (1, 0.1f);
    EXPECT_FLOAT_EQ (session.getControlValue (0), 0.3f) << "shown at once";
    EXPECT_FLOAT_EQ (session.getControlValue (1), 0.6f) << "an input is not the host's to set";
    // Blocks served after the value was taken: it reached the sound.
    for (int served = 0; served < 3; ++served)
    {
        const auto last = session.getLastServed();
        ASSERT_TRUE (waitFor ([&] { return session.getLastServed() != last; }));
    }
    EXPECT_FLOAT_EQ (shown (session, "Level"), 0.3f);
    EXPECT_FLOAT_EQ (shown (session, "Drive"), 0.6f);
    EXPECT_EQ (session.getChangeCounter(), changes) << "the same controls: the panel is not rebuilt";

    // Unloaded and loaded again: the next DSP instance is sent every value the game holds,
    // but for the one the user owns now.
    session.loadOrUnload();
    ASSERT_TRUE (waitFor ([&] { return ! session.isBuildLoaded(); }));
    const auto described = session.getChangeCounter();
    session.loadOrUnload();
    session.setActive (true);
    ASSERT_TRUE (waitFor ([&] { return session.getChangeCounter() > described && shown (session, "Drive") == 0.6f; }))
        << "the game drives its input again";
    EXPECT_FLOAT_EQ (shown (session, "Level"), 0.3f) << "the game's 0.7 does not reach a control the user owns";

    // The host's program change reaches the sound as the preset of that name.
    session.selectLivePreset (1);
    ASSERT_TRUE (waitFor ([&] { return shown (session, "Level") == 0.9f; })) << "Loud, chosen by the host";
    EXPECT_FLOAT_EQ (shown (session, "Span"), 0.45f);
    EXPECT_FLOAT_EQ (shown (session, "Drive"), 0.6f) << "a preset leaves the game's control alone";
    game.resume ("automated");

    const auto heard = game.finish();
    ASSERT_EQ (heard.exitCode, 0) << heard.output;
    ASSERT_EQ (heard.left.size(), 12u * 128u);
    EXPECT_EQ (heard.left.back(), 0.9f);
    EXPECT_EQ (heard.right.back(), 0.6f);
    EXPECT_FALSE (session.hasFailed()) << str (session.getStatusText());
}
