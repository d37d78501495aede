// What the line debugger reads and writes as text: its commands, cut into lines however
// they arrive, and the three lines of a stop in the form the plug-in's debugger reads.
#include "toolchain/driver/InputLines.h"
#include "toolchain/driver/StopReport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using Toolchain::StopReport;

// Wraps each line in brackets so empty lines stay visible: {"a", ""} gives "[a][]", and no lines
// gives "", which lets a whole list of lines be compared against one string.
std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "[" + line + "]";
    return text;
}
} // namespace

TEST (InputLines, CommandsEndAtLineFeedsWithOrWithoutACarriageReturnWhateverThePieces)
{
    // pieces are handed to append one after another, lines is the expected bracketed result of
    // every line returned, and rest is what takeRest must give back afterwards.
    struct Case
    {
        std::vector<std::string> pieces;
        const char* lines;
        const char* rest;
    };

    // The third case shows a carriage return that ends one piece being paired with the line feed
    // that starts the next, giving [process kill], while "qu" waits for "it\r\n" to become [quit];
    // "\n\r\n" gives two empty lines; without a final line feed nothing is returned, and a
    // trailing "\r" is left out of the rest.
    const Case cases[] = {
        { { "process launch\r\n" }, "[process launch]", "" },
        { { "breakpoint set -f a.v -l 3\n", "thread continue\r\n" },
          "[breakpoint set -f a.v -l 3][thread continue]",
          "" },
        { { "process kill\r", "\nqu", "it\r\n" }, "[process kill][quit]", "" },
        { { "\n\r\n" }, "[][]", "" },
        { { "frame var" }, "", "frame var" },
        { { "frame variable\r" }, "", "frame variable" },
    };

    for (const auto& c : cases)
    {
        // A new InputLines for each case, so text held back from one case cannot run into the
        // next.
        Toolchain::InputLines input;
        std::vector<std::string> lines;
        for (const auto& piece : c.pieces)
            for (auto& line : input.append (piece))
                lines.push_back (std::move (line));

        EXPECT_EQ (joined (lines), c.lines);
        EXPECT_EQ (input.takeRest(), c.rest);
    }
}

TEST (StopReport, AStopIsThreeLinesWithTheReasonAndTheFramesFileByItsName)
{
    StopReport report;
    report.processId = 4242;
    report.threadName = "vemra";
    report.reason = StopReport::Reason::breakpoint;
    report.breakpointId = 2;
    report.breakpointLocation = 1;
    report.frameAddress = 0x7f0000001234;
    report.module = "/home/u/Vemra Projects/build/MyEffect.so";
    report.function = "MyEffect::process(float const**, float**, int)";
    report.file = "/home/u/Vemra Projects/src/MyEffect.v";
    report.line = 13;
    report.column = 5;

    // The thread is always #1, the breakpoint reads as id.location (2.1), the address is padded to
    // 16 hex digits, the module and file are cut to their file names, and a backtick joins the
    // module name to the function.
    EXPECT_EQ (report.format(),
               "Process 4242 stopped\n"
               "* thread #1, name = 'vemra', stop reason = breakpoint 2.1\n"
               "    frame #0: 0x00007f0000001234 MyEffect.so`MyEffect::process(float const**, "
               "float**, int) at MyEffect.v:13:5\n");
}

TEST (StopReport, FaultsOfTheDebuggedCodeReadAsExceptionsAndOtherSignalsAsSignals)
{
    struct Case
    {
        int signal;
        const char* reason;
    };

    // The five fault signals read "Exception: signal NAME", other named signals read "signal
    // NAME", and a number with no name, as 40 here, is printed in decimal.
    const Case cases[] = {
        { SIGSEGV, "Exception: signal SIGSEGV" },
        { SIGFPE, "Exception: signal SIGFPE" },
        { SIGILL, "Exception: signal SIGILL" },
        { SIGBUS, "Exception: signal SIGBUS" },
        { SIGTRAP, "Exception: signal SIGTRAP" },
        { SIGINT, "signal SIGINT" },
        { SIGSTOP, "signal SIGSTOP" },
        { 40, "signal 40" },
    };

    for (const auto& c : cases)
    {
        StopReport report;
        report.processId = 1;
        report.reason = StopReport::Reason::signal;
        report.signalNumber = c.signal;
        const auto text = report.format();
        // The search includes the line feed, so the reason must end its line; the full text is
        // printed if it is not found.
        EXPECT_NE (text.find (std::string ("stop reason = ") + c.reason + "\n"), std::string::npos) << text;
    }
}

TEST (StopReport, AFrameWithoutLineInformationHasNoLocation)
{
    StopReport report;
    report.processId = 9;
    report.frameIndex = 3;
    report.frameAddress = 16;
    report.function = "start";
    report.description = "trace";

    // No thread name drops the name part, the description stands as the reason, the address 16
    // prints as 0x0000000000000010, and with no module or file the line starts at the backtick and
    // has no " at" part.
    EXPECT_EQ (report.format(),
               "Process 9 stopped\n"
               "* thread #1, stop reason = trace\n"
               "    frame #3: 0x0000000000000010 `start\n");
}
