// The builder's text handling: quoted paths, sound names, and the tool's output read whole.
#include "BuildTestHelpers.h"

#include <gmock/gmock.h>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;
} // namespace

TEST (BuilderText, PathsAreQuotedWithTheirDoubleQuotesEscapedAndOnlyIdentifiersNameASound)
{
    struct Quote
    {
        const char *path, *suffix, *quoted;
    };
    for (const auto& c : { Quote { "MyEffect", ".cpp", "\"MyEffect.cpp\"" },
                           Quote { "/home/a b/Vemra Works", "/vemra", "\"/home/a b/Vemra Works/vemra\"" },
                           Quote { "/tmp/say \"hi\"/x", "", "\"/tmp/say \\\"hi\\\"/x\"" }, Quote { "", "", "\"\"" } })
        EXPECT_EQ (str (Code::Builder::quotePath (c.path, c.suffix)), c.quoted);

    for (const char* name : { "MyEffect", "_x", "a1", "FM_2" })
        EXPECT_TRUE (Code::Builder::isValidSoundName (name)) << name;
    for (const char* name : { "", "1st", "My Effect", "a\"b", "..", "a-b", "a.b", "x;rm" })
        EXPECT_FALSE (Code::Builder::isValidSoundName (name)) << name;
    EXPECT_FALSE (Code::Builder::isValidSoundName (juce::CharPointer_UTF8 ("W\xc3\xa4rme")));
    // The build tool refuses longer class names, so the builder does too.
    EXPECT_TRUE (Code::Builder::isValidSoundName (juce::String::repeatedString ("a", 128)));
    EXPECT_FALSE (Code::Builder::isValidSoundName (juce::String::repeatedString ("a", 129)));
}

TEST (BuilderTool, AUtf8SequenceSplitBetweenTwoWritesReachesTheLogWhole)
{
    // The tool writes the second half only after the test has read the first (a byte on
    // its input says so), so the split falls between two reads however loaded the machine.
    Code::Builder::Tool tool ("sh -c \"printf 'a\\303'; head -c 1 >/dev/null; printf '\\244b'\"");
    ASSERT_TRUE (tool.start (tool.commandLine.toStdString(),
                             Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr
                                 | Platform::ChildProcess::wantStdIn));

    juce::String log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (log.isEmpty() && std::chrono::steady_clock::now() < deadline)
    {
        tool.readOutput (log);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (log, "a") << "the first write, without its half character";

    // The half character came with the first write and stays pending until its end comes.
    tool.readOutput (log);
    EXPECT_EQ (log, "a") << "no half character";

    ASSERT_EQ (tool.writeToStdin ("x", 1), 1);
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    tool.readRemainingOutput (log);
    EXPECT_EQ (log,
               juce::String (juce::CharPointer_UTF8 ("a\xc3\xa4"
                                                     "b")));
    EXPECT_EQ (tool.getExitCode(), 0u);
}
} // namespace WorkspaceTest
