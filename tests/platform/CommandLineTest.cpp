// Joining arguments into one command line for logs, and splitting such a line back.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

using Platform::joinCommandLine;
using Platform::splitCommandLine;
using Arguments = std::vector<std::string>;

// Arguments holding a blank or a double quote are wrapped in double quotes with each inner quote
// escaped by a backslash, while plain ones stay bare.
TEST (CommandLine, JoinLeavesPlainArgumentsBareAndQuotesTheOthers)
{
    EXPECT_EQ (joinCommandLine ({ "a", "b c", "say \"hi\"" }), R"(a "b c" "say \"hi\"")");
}

TEST (CommandLine, JoinOfNothingIsEmptyAndAnEmptyLastArgumentLeavesNoBlank)
{
    EXPECT_EQ (joinCommandLine ({}), "");
    // An empty final argument adds nothing at all, not even the separating blank, which is why a
    // joined line loses it.
    EXPECT_EQ (joinCommandLine ({ "a", "" }), "a");
}

// A backslash escapes only a double quote, so Windows-style paths keep theirs; an empty quoted
// pair gives an empty argument, and an unclosed quote runs to the end of the line.
TEST (CommandLine, SplitFollowsBlanksQuotesAndEscapedQuotes)
{
    const struct
    {
        const char* line;
        Arguments expected;
    } cases[] = {
        { "", {} },
        { "   \t ", {} },
        { "cc  -c\tx.cpp ", { "cc", "-c", "x.cpp" } },
        { R"("/opt/my tools/cc" -I "/home/a b/include")", { "/opt/my tools/cc", "-I", "/home/a b/include" } },
        { R"(-I"/a b"/c)", { "-I/a b/c" } },
        { R"(x "" y)", { "x", "", "y" } },
        { R"("say \"hi\"" \"bare\")", { "say \"hi\"", "\"bare\"" } },
        { R"(C:\tools\cc.exe a\\b)", { R"(C:\tools\cc.exe)", R"(a\\b)" } },
        { R"("unclosed quote runs on)", { "unclosed quote runs on" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (splitCommandLine (c.line), c.expected);
    }
}

TEST (CommandLine, SplitUndoesJoin)
{
    const Arguments cases[] = {
        { "/usr/bin/clang++-14", "-c", "/home/u/Vemra Projects/src/My Sound.cpp", "-o", "x.o" },
        { "tool", "say \"hi\"", "\"", "a\\b c", "-DNAME=\"x\"" },
        { "single" },
        { "tab\tinside", "a\tb" },
    };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (joinCommandLine (arguments));
        // Every case, tabs and lone quotes included, must come back unchanged after a join
        // followed by a split.
        EXPECT_EQ (splitCommandLine (joinCommandLine (arguments)), arguments);
    }
}
