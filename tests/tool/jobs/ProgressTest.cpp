// Progress lines as the plug-ins' readers see them: the per-mille rule and a pipe read line
// by line while the tool is still running.
#include "tool/jobs/Progress.h"

#include "ForkedChild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace
{
// The bound passed to each read and wait on the child, kept large so a slow machine does not fail
// the test.
constexpr int generousWait = 30000;
}

// Per mille is the fraction times 1000, rounded to nearest. 0.0125 gives 12.5 and rounds to the
// even 12; 0.0135 gives 13.5 and rounds to 14. Values below 0 and NaN give 0, and values above 1,
// infinity included, give 1000.
TEST (TarpoProgress, RoundsToTheNearestThousandthWithHalvesToEvenAndClamps)
{
    const struct
    {
        double fraction;
        int perMille;
    } cases[] {
        { 0.0, 0 },    { 0.01, 10 },   { 0.12, 120 },    { 0.57, 570 },        { 0.96, 960 },      { 1.0, 1000 },
        { 1.2, 1000 }, { -0.3, 0 },    { -0.0001, 0 },   { 0.0125, 12 },       { 0.0135, 14 },     { 0.0005, 0 },
        { 0.0015, 2 }, { 0.00051, 1 }, { 0.9996, 1000 }, { std::nan (""), 0 }, { INFINITY, 1000 }, { -INFINITY, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        EXPECT_EQ (Tarpo::progressPerMille (c.fraction), c.perMille);
    }
}

// The line is the marker, a blank, the per-mille number, a blank, the text as UTF-8 and a newline.
// Empty text still leaves the second blank.
TEST (TarpoProgress, WritesTheMarkerThePerMilleABlankAndTheTextInUtf8)
{
    EXPECT_EQ (Tarpo::formatProgressLine (0.12, "Reusing compiled includes"),
               "TARPO_PROGRESS 120 Reusing compiled includes\n");
    EXPECT_EQ (Tarpo::formatProgressLine (0.5, juce::String::fromUTF8 ("Caf\xc3\xa9")),
               "TARPO_PROGRESS 500 Caf\xc3\xa9\n");
    EXPECT_EQ (Tarpo::formatProgressLine (1.0, ""), "TARPO_PROGRESS 1000 \n");
}

TEST (TarpoProgress, AReaderOnAPipeSeesEachLineWhileTheToolStillRuns)
{
    // The child writes progress into the report pipe and stops at each waitForParent until the
    // parent calls resume. Each read below therefore shows that the line arrived while the child
    // was still running.
    ToolTests::ForkedChild child ([] (int report, const std::function<void()>& waitForParent) {
        // A pipe makes standard output fully buffered: only the explicit flush delivers the
        // line before the child goes on.
        ::dup2 (report, STDOUT_FILENO);
        Tarpo::reportProgress (0.12, "Reusing compiled includes");
        waitForParent();
        Tarpo::reportProgress (0.96, "Publishing Tarpo and recovery journal");
        waitForParent();
    });

    // This read comes before the first resume, so the line must already be in the pipe while the
    // child waits.
    EXPECT_EQ (child.readLine (generousWait), "TARPO_PROGRESS 120 Reusing compiled includes\n");
    child.resume();
    EXPECT_EQ (child.readLine (generousWait), "TARPO_PROGRESS 960 Publishing Tarpo and recovery journal\n");
    child.resume();
    // After the last resume the child finishes: the pipe must end and the exit code must be 0.
    EXPECT_TRUE (child.reportEnds (generousWait));
    EXPECT_EQ (child.wait(), 0);
}

// Lines go through format and then parse and must come back unchanged, including empty text and
// non-ASCII text.
TEST (TarpoProgress, AReaderTakesBackWhatTheWriterWroteAndNothingElse)
{
    for (const auto& [fraction, text] :
         { std::pair { 0.12, juce::String ("Reusing compiled includes") },
           std::pair { 1.0, juce::String ("Edited sound built") }, std::pair { 0.0, juce::String() },
           std::pair { 0.5, juce::String::fromUTF8 ("Kl\xc3\xa4nge 2 of 3") } })
    {
        const auto parsed = Tarpo::parseProgressLine (Tarpo::formatProgressLine (fraction, text));
        ASSERT_TRUE (parsed.has_value()) << text;
        EXPECT_EQ (parsed->perMille, Tarpo::progressPerMille (fraction));
        EXPECT_EQ (parsed->text, text);
    }

    const struct
    {
        const char* line;
        int perMille; // -1: not progress
        const char* text;
    } cases[] = {
        { "TARPO_PROGRESS 960 Edited sound built\r\n", 960, "Edited sound built" },
        { "TARPO_PROGRESS 7 cut \xe2\x82", 7, "cut \xef\xbf\xbd\xef\xbf\xbd" },
        { "TARPO_PROGRESS 1001 too far", -1, "" },
        { "TARPO_PROGRESS -5 negative", -1, "" },
        { "TARPO_PROGRESS 10000 five digits", -1, "" },
        { "TARPO_PROGRESS 50", -1, "" },
        { "TARPO_PROGRESS  50 two blanks", -1, "" },
        { "tarpo_progress 50 lower case", -1, "" },
        { "warning: not progress", -1, "" },
    };

    // Parsing drops a trailing CR LF and repairs a cut UTF-8 sequence. It rejects a number over
    // 1000, a minus sign, five digits, a number with no blank and text after it, two blanks, and a
    // lower-case marker.
    for (const auto& c : cases)
    {
        const auto parsed = Tarpo::parseProgressLine (c.line);
        EXPECT_EQ (parsed.has_value(), c.perMille >= 0) << c.line;
        // Number and text are compared only when both sides agree the line is progress; a
        // disagreement about has_value is already reported above.
        if (parsed.has_value() && c.perMille >= 0)
        {
            EXPECT_EQ (parsed->perMille, c.perMille) << c.line;
            EXPECT_EQ (parsed->text, juce::String::fromUTF8 (c.text)) << c.line;
        }
    }
}
