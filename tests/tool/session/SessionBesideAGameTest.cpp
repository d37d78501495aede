// A live session's verbs while another application plays the sound: the game stand-in
// keeps one instance opened straight from the target's path playing all along, and loads
// the target again every few milliseconds through the SDK's loader.
#include "LiveSessionFixture.h"

#include <thread>

using namespace LiveSessionFixture;

TEST (SessionBesideAGame, EveryLoadFindsOneOfTheThreeSoundsWholeAndTheFirstInstanceNeverStops)
{
    LiveSession live;
    const auto stopFile = live.root.path() / "stop";
    juce::ChildProcess game;
    ASSERT_TRUE (game.start (juce::StringArray { GAME_STAND_IN_PROGRAM, text (live.target), text (stopFile) },
                             juce::ChildProcess::wantStdOut));

    const auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (60)); };
    pause();

    // The edge cases, one after the other, while the game plays.
    expectSuccess (live.run ("install"));
    pause();
    expectFailure (live.run ("install"), "This sound already has a live session");
    expectSuccess (live.run ("restore", live.journal));
    pause();
    expectFailure (live.run ("deploy"), "The original sound is in place: there is no live session to deploy");
    fs::copy_file (proxy(), live.proxyFile); // as a new preparation builds it
    expectSuccess (live.run ("install"));
    pause();
    expectSuccess (live.run ("deploy"));
    pause();
    expectSuccess (live.run ("restore"));
    pause();

    std::ofstream (stopFile) << "";
    const auto output = game.readAllProcessOutput();
    ASSERT_TRUE (game.waitForProcessToFinish (10000));

    std::map<std::string, int> levels;
    int failures = 0;
    juce::String firstLine;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("level "))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});
            levels[fields[1].toStdString()] += fields[2].getIntValue();
        }
        else if (line.startsWith ("failed"))
            ++failures;
        else if (line.startsWith ("first "))
            firstLine = line;
    }

    EXPECT_EQ (failures, 0) << output;
    EXPECT_TRUE (output.endsWith ("done\n"))
        << "the game was not ended by a signal: " << output.getLastCharacters (200);
    EXPECT_TRUE (firstLine.endsWith (" 0.25")) << "the first instance kept playing the original: " << firstLine;
    EXPECT_GT (firstLine.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue(), 100);

    for (const auto& [level, count] : levels)
        EXPECT_TRUE (level == "0.25" || level == "0.5" || level == "0.75") << level << " seen " << count << " times";
    EXPECT_GT (levels["0.25"], 0);
    EXPECT_GT (levels["0.5"], 0) << "the proxy was heard";
    EXPECT_GT (levels["0.75"], 0) << "the edit was heard";
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
}
