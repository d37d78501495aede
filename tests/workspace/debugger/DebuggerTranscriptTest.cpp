// The line debugger's output, read as it comes off the pipe: transcripts of real runs of
// the driver's debugger over the harness (a breakpoint, a null write, a division by zero
// and a failed assert), fed whole and in random pieces, give the same stops.
#include "workspace/debugger/DebuggerTranscript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace
{
using Event = Code::DebuggerTranscript::Event;
using Type = Event::Type;
using Reason = Event::Reason;

// Reads a recorded transcript byte for byte; binary mode keeps the carriage returns the debugger
// wrote, so the reader sees the text as it came off the pipe. A missing file fails the test, and
// the empty string it then returns gives no events.
std::string readTranscript (const std::string& name)
{
    std::ifstream in (std::string (VEMRA_WORKSPACE_TESTS) + "/debugger/transcripts/" + name, std::ios::binary);
    EXPECT_TRUE (in.good()) << name;
    return { std::istreambuf_iterator<char> (in), {} };
}

// Renders each event as one text line, so a whole run compares as a single string against the
// expected text. A stop prints its reason and file:line:column, with any reason other than
// breakpoint or exception printed as "other"; the other event kinds print their text.
std::string describe (const std::vector<Event>& events)
{
    std::ostringstream out;
    for (const auto& e : events)
    {
        switch (e.type)
        {
            case Type::harnessReady: out << "ready " << e.text; break;
            case Type::resuming: out << "resuming"; break;
            case Type::processLine: out << "line " << e.text; break;
            case Type::stopped:
                out << "stopped "
                    << (e.reason == Reason::breakpoint ? "breakpoint"
                                                       : (e.reason == Reason::exception ? "exception" : "other"))
                    << " " << e.file << ":" << e.line << ":" << e.column;
                break;
        }
        out << "\n";
    }
    return out.str();
}

// Feeds the text in chunks of 1 to 40 bytes drawn from random, so a line, or the carriage return
// and line feed that end it, can be split across appends. The last chunk may reach past the end,
// and substr clips it; for example, 100 bytes could go in as 37, 40 and 23.
std::vector<Event> readInPieces (const std::string& text, std::mt19937& random)
{
    Code::DebuggerTranscript transcript;
    std::vector<Event> events;
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto size = std::uniform_int_distribution<std::size_t> (1, 40) (random);
        for (auto& e : transcript.append (std::string_view (text).substr (at, size)))
            events.push_back (std::move (e));
        at += size;
    }
    return events;
}

struct RealTranscript
{
    const char* file;
    const char* expected;
};

const RealTranscript realTranscripts[] = {
    { "breakpoint.txt",
      "line Process 8610 launched: '/work/wt-debugger/build/release/toolchain/driver/vemra' (x86_64)\n"
      "ready /tmp/dbgt/MyGain.so\n"
      "stopped breakpoint MyGain.cpp:10:22\n"
      "resuming\n"
      "stopped breakpoint MyGain.cpp:10:22\n"
      "line Process 8610 exited with status = 9\n" },
    { "nullwrite.txt",
      "line Process 8812 launched: '/work/wt-debugger/build/release/toolchain/driver/vemra' (x86_64)\n"
      "ready /tmp/dbgt/Crash_nullwrite.so\n"
      "stopped exception Crash_nullwrite.cpp:8:52\n"
      "resuming\n"
      "line Process 8812 exited with status = 9\n" },
    { "divzero.txt",
      "line Process 9069 launched: '/work/wt-debugger/build/release/toolchain/driver/vemra' (x86_64)\n"
      "ready /tmp/dbgt/Crash_divzero.so\n"
      "stopped exception Crash_divzero.cpp:8:51\n"
      "resuming\n"
      "line Process 9069 exited with status = 9\n" },
    { "assert.txt",
      "line Process 14471 launched: '/work/wt-debugger/build/release/toolchain/driver/vemra' (x86_64)\n"
      "ready /tmp/dbgt/Crash_assert.so\n"
      "stopped exception Crash_assert.cpp:8:9\n"
      "resuming\n"
      "stopped exception Crash_assert.cpp:8:9\n"
      "line Process 14471 exited with status = 9\n" },
};
} // namespace

TEST (DebuggerTranscript, RealTranscriptsGiveTheSameStopsWholeAndInAnyPieces)
{
    // A fixed seed gives the 200 rounds the same chunk sizes on every run, so a failing round can
    // be repeated by its number.
    std::mt19937 random (20261216);

    for (const auto& real : realTranscripts)
    {
        SCOPED_TRACE (real.file);
        const auto text = readTranscript (real.file);

        Code::DebuggerTranscript whole;
        // The whole text in one append is the baseline the piecewise rounds must match exactly.
        EXPECT_EQ (describe (whole.append (text)), real.expected);

        for (int round = 0; round < 200; ++round)
            ASSERT_EQ (describe (readInPieces (text, random)), real.expected) << "round " << round;
    }
}

// A stop is reported only once its frame line has ended. The stop line, the reason line and the
// unfinished frame line each give nothing, and the closing ":7\r\n" completes the location. The
// file name with a space in it comes through whole.
TEST (DebuggerTranscript, AStopWaitsForItsReasonAndFrameLines)
{
    Code::DebuggerTranscript transcript;
    EXPECT_TRUE (transcript.append ("Process 7 stopped\r").empty());
    EXPECT_TRUE (transcript.append ("\n* thread #1, stop reason = breakpoint 1.1\r\n").empty());
    EXPECT_TRUE (transcript.append ("    frame #0: 0x1 a.so`f() at My Effect.v:42").empty());
    EXPECT_EQ (describe (transcript.append (":7\r\n")), "stopped breakpoint My Effect.v:42:7\n");
}

// Prompts are removed even when several share one line before "Process 12 resuming". "Process x
// stopped" has no number and, like "some output", produces no event.
TEST (DebuggerTranscript, PromptsAreDroppedAndOtherProcessLinesPassed)
{
    Code::DebuggerTranscript transcript;
    EXPECT_EQ (describe (transcript.append ("(lldb) \n(lldb) (lldb) Process 12 resuming\nProcess 12 exited with "
                                            "status = 0\nProcess x stopped\nsome output\n")),
               "resuming\nline Process 12 exited with status = 0\n");
}

// readLocation takes the file after "at " and the two colon-separated numbers that follow.
// 2147483647 is the largest std::int32_t and fits, while one more does not. A negative line, an
// empty file name, a missing column or a missing location all fail, and file, line and column are
// then left empty and zero.
TEST (DebuggerTranscript, AFrameLineGivesALocationOnlyWhenItsNumbersFit)
{
    struct Case
    {
        const char* line;
        bool found;
        const char* file;
        std::int32_t number, column;
    };

    const Case cases[] = {
        { "    frame #0: 0x1 a.so`f() at MyEffect.v:13:5", true, "MyEffect.v", 13, 5 },
        { "    frame #2: 0x1 a.so`f() at My Effect.v:13:5  ", true, "My Effect.v", 13, 5 },
        { "frame #0: at x.cpp:2147483647:0", true, "x.cpp", 2147483647, 0 },
        { "frame #0: at x.cpp:2147483648:1", false, "", 0, 0 },
        { "frame #0: at x.cpp:1:99999999999", false, "", 0, 0 },
        { "frame #0: at x.cpp:-1:2", false, "", 0, 0 },
        { "frame #0: 0x1 a.so`f()", false, "", 0, 0 },
        { "frame #0: at :1:2", false, "", 0, 0 },
        { "frame #0: at x.cpp:1", false, "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        std::string file;
        std::int32_t line = 0, column = 0;
        EXPECT_EQ (Code::DebuggerTranscript::readLocation (c.line, file, line, column), c.found);
        EXPECT_EQ (file, c.file);
        EXPECT_EQ (line, c.number);
        EXPECT_EQ (column, c.column);
    }
}

// A pending line one byte past maxPending with no line end is discarded. The next complete line is
// then read alone, giving "resuming" rather than a line of x's joined to it.
TEST (DebuggerTranscript, ALineThatNeverEndsIsDroppedPastItsLimit)
{
    Code::DebuggerTranscript transcript;
    transcript.append (std::string (Code::DebuggerTranscript::maxPending + 1, 'x'));
    EXPECT_EQ (describe (transcript.append ("Process 3 resuming\n")), "resuming\n");
}
