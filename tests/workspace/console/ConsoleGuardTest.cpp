// The console's guards: a chatty mini-plugin switches the output off (until the console is
// cleared) when text comes too much at once, too often or too slowly to lay out. Time is
// the test's own clock.
#include "ConsoleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The notices the console adds when it switches itself off; each begins with a line break, so it
// starts on a line of its own.
const juce::String tooMuch = "\n[ERROR: Disabling output - too much text to process in realtime]";
const juce::String tooOften = "\n[ERROR: Disabling output - too many outputs to process in realtime]";
const juce::String tooSlow = "\n[ERROR: Disabling output - too slow to process in realtime]";

// Builds exactly the requested number of bytes as lines of at most 99 'x' plus a line feed. For
// 250 bytes: two lines of 100 bytes, then jmin (99, 49) gives 49 'x' and a line feed, which makes
// 250.
std::string lines (int bytes)
{
    std::string text;
    while ((int) text.size() < bytes)
        text += std::string (juce::jmin (99, bytes - (int) text.size() - 1), 'x') + "\n";
    return text.substr (0, (size_t) bytes);
}
} // namespace

TEST (ConsoleGuards, AFlushOfTenThousandBytesOrMorePrintsTheFirstTenThousandAndSwitchesTheOutputOff)
{
    struct Case
    {
        int written;
        int printed;
        bool stillOn;
    };
    const Case cases[] = { { 9999, 9999, true }, { 10000, 10000, false }, { 12000, 10000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        ConsoleFixture f;
        const auto text = lines (c.written);
        f.console.write (text.c_str());
        // One write goes into the queue whole, even above the limit. Only later writes are
        // refused, as the next test shows.
        EXPECT_EQ (f.console.getPendingQueue().getNumPending(), c.written) << "one write is taken whole";

        EXPECT_TRUE (f.console.flush());
        const auto expected = juce::String (text.substr (0, (size_t) c.printed)) + (c.stillOn ? "" : tooMuch);
        EXPECT_EQ (f.shown(), expected);
        EXPECT_EQ (f.console.isOutputEnabled(), c.stillOn);
    }
}

TEST (ConsoleGuards, WritesAreRefusedOnceTenThousandBytesArePending)
{
    ConsoleFixture f;
    const auto text = lines (10000);
    f.console.write (text.c_str());
    f.console.write ("late\n");
    EXPECT_EQ (f.console.getPendingQueue().getNumPending(), 10000);
    // All 5 bytes of "late\n" count as dropped; none of them is kept.
    EXPECT_EQ (f.console.getPendingQueue().getNumDropped(), 5);
}

TEST (ConsoleGuards, TwoPrintsLessThanTenMillisecondsApartSwitchTheOutputOffAfterTheSecond)
{
    struct Case
    {
        double gap;
        bool stillOn;
    };
    // The limit is strict: a gap of exactly 10 ms is allowed, and 9.9 ms switches the output off.
    // The notice goes in before the second text, which is still shown.
    for (const auto& c : { Case { 9.9, false }, Case { 10.0, true }, Case { 250.0, true } })
    {
        SCOPED_TRACE (c.gap);
        ConsoleFixture f;
        f.console.write ("one\n");
        EXPECT_TRUE (f.console.flush());
        f.clock.now += c.gap;
        f.console.write ("two\n");
        EXPECT_TRUE (f.console.flush());

        EXPECT_EQ (f.shown(), c.stillOn ? "one\ntwo\n" : "one\n" + tooOften + "two\n")
            << "the second text is still shown";
        EXPECT_EQ (f.console.isOutputEnabled(), c.stillOn);

        // A long pause later, the third text appears only if the output stayed on.
        f.clock.now += 1000.0;
        f.console.write ("three\n");
        EXPECT_EQ (f.console.flush(), c.stillOn);
        EXPECT_EQ (f.shown().contains ("three"), c.stillOn);
    }
}

TEST (ConsoleGuards, APrintThatTakesMoreThanAHundredMillisecondsSwitchesTheOutputOff)
{
    for (const double duration : { 100.0, 100.5 })
    {
        SCOPED_TRACE (duration);
        ConsoleFixture f;
        // The print reads the clock before and after, so the measured time equals the step: 100 ms
        // passes, and 100.5 ms switches the output off.
        f.clock.stepPerRead = duration; // read before and after the print
        f.console.print ("slow\n");
        const bool stillOn = duration <= 100.0;
        EXPECT_EQ (f.shown(), stillOn ? "slow\n" : "slow\n" + tooSlow);
        EXPECT_EQ (f.console.isOutputEnabled(), stillOn);
    }
}

TEST (ConsoleGuards, AConsoleSwitchedOffStaysSilentUntilItIsCleared)
{
    ConsoleFixture f;
    const auto text = lines (12000);
    f.console.write (text.c_str());
    f.console.flush();
    ASSERT_FALSE (f.console.isOutputEnabled());

    f.clock.now += 1000.0;
    f.console.write ("ignored\n");
    // Text can still reach the queue directly while the output is off, the way the processor's
    // drain keeps writing, but the next flush throws it away.
    f.console.getPendingQueue().write ("the processor's drain goes on\n");
    EXPECT_FALSE (f.console.flush()) << "what is pending is discarded";
    f.console.print ("ignored too\n");
    EXPECT_FALSE (f.shown().contains ("ignored"));
    EXPECT_EQ (f.console.getPendingQueue().getNumPending(), 0);

    // Clearing the console is what switches the output back on.
    f.console.clear();
    EXPECT_TRUE (f.console.isOutputEnabled());
    EXPECT_EQ (f.shown(), "");
    f.clock.now += 1000.0;
    f.console.write ("back\n");
    EXPECT_TRUE (f.console.flush());
    EXPECT_EQ (f.shown(), "back\n");
}

TEST (ConsoleGuards, EachConsoleKeepsItsOwnPrintTimeSoTwoInstancesDoNotSilenceEachOther)
{
    ConsoleFixture f;
    Code::Console other;
    other.setClock (f.clock.function());
    other.setSize (400, 200);

    // The two consoles share one clock and print 1 ms apart, but each console's own prints are 21
    // ms apart. No guard fires, because each console measures only from its own last print.
    for (int round = 0; round < 5; ++round)
    {
        f.console.print ("first instance\n");
        f.clock.now += 1.0;
        other.print ("second instance\n");
        f.clock.now += 20.0;
    }

    EXPECT_TRUE (f.console.isOutputEnabled());
    EXPECT_TRUE (other.isOutputEnabled());
    // "second instance\n" is 16 characters, so all five prints arrived.
    EXPECT_EQ (other.getOutput().getText().length(), 5 * 16);
}

TEST (ConsoleGuards, AFlushCutsOnACharacterBoundary)
{
    // 4,000 euro signs of three bytes: the cut at 10,000 bytes keeps 3,333 of them.
    ConsoleFixture f;
    std::string euros;
    for (int i = 0; i < 4000; ++i)
        euros += "\xe2\x82\xac";
    f.console.write (euros.c_str());
    f.console.flush();

    const auto shown = f.shown();
    ASSERT_TRUE (shown.endsWith (tooMuch));
    const auto printed = shown.dropLastCharacters (tooMuch.length());
    EXPECT_EQ (printed.length(), 3333);
    // 3333 signs take 9999 bytes. The next sign would need bytes up to 10,002, past the cut, so it
    // is left out whole.
    EXPECT_EQ (printed.getNumBytesAsUTF8(), (size_t) 9999);
    EXPECT_TRUE (printed.containsOnly (juce::String::charToString ((juce::juce_wchar) 0x20ac)));
}

TEST (ConsoleGuards, OnePrintShowsAtMostTheFirstHundredThousandCharacters)
{
    // Lines of 99 two-byte characters and a line feed: 100,000 characters are 1,000 lines.
    ConsoleFixture f;
    juce::String line = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xe9), 99) + "\n";
    const auto text = juce::String::repeatedString (line, 1001);
    f.console.print (text);
    EXPECT_EQ (f.shown().length(), 100000);
    EXPECT_TRUE (f.shown().endsWith (line));
}
