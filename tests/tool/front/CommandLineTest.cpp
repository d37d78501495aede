// The command line as the plug-ins meet it: the real program, its exit codes, the text on
// standard error, and a standard output that carries nothing but progress lines.
#include "tool/front/CommandLine.h"
#include "tool/front/ToolMain.h"

#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

using ToolTests::runTarpo;

namespace
{
// Converts the test's UTF-8 arguments into the JUCE string list that parseCommandLine takes, so
// the parser can be called in-process without starting the program.
juce::StringArray toStringArray (const std::vector<std::string>& arguments)
{
    juce::StringArray result;
    for (auto& argument : arguments)
        result.add (juce::String::fromUTF8 (argument.c_str()));
    return result;
}

// Wraps each argument in brackets, e.g. { "rebuild", "/w" } gives "[rebuild][/w]", so an empty
// argument still shows as "[]" in a failure trace.
std::string joined (const std::vector<std::string>& arguments)
{
    std::string text;
    for (auto& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

// One expected rejection: the argument list and the exact line the program must print on standard
// error.
struct UsageError
{
    std::vector<std::string> arguments;
    std::string message;
};

// The six arguments prepare takes, in the order the prepare test below reads them back: target,
// workspace, compiler, adapter folder, channel header and the buffered flag.
const std::vector<std::string> sixPrepareArguments { "/t/Kick.so", "/w", "/usr/bin/vemra", "/a", "/h/tarpo.h", "1" };

// Builds "prepare" plus the first count of those six; each count beyond six adds "-O2", so
// prepareWith (7) is a full prepare with an optimisation and prepareWith (8) has one argument too
// many.
std::vector<std::string> prepareWith (int count)
{
    std::vector<std::string> arguments { "prepare" };
    for (int i = 0; i < count; ++i)
        arguments.push_back (i < 6 ? sixPrepareArguments[(size_t) i] : "-O2");
    return arguments;
}
} // namespace

TEST (TarpoCommandLine, ReportsEveryUsageErrorOnStandardErrorWithExitCodeOne)
{
    // A verb on its own, even an unknown one, gets the missing-arguments message, so the count is
    // checked before the verb; verbs match case-sensitively, and rebuild accepts only the
    // optimisation settings it knows, so "-o2" fails.
    const std::vector<UsageError> cases {
        { {}, "Vemra Tarpo: missing command/arguments" },
        { { "prepare" }, "Vemra Tarpo: missing command/arguments" },
        { { "install" }, "Vemra Tarpo: missing command/arguments" },
        { { "restore" }, "Vemra Tarpo: missing command/arguments" },
        { { "deploy" }, "Vemra Tarpo: missing command/arguments" },
        { { "bundle" }, "Vemra Tarpo: missing command/arguments" },
        { { "rebuild" }, "Vemra Tarpo: missing command/arguments" },
        { { "inspect" }, "Vemra Tarpo: missing command/arguments" },
        { { "recover" }, "Vemra Tarpo: missing command/arguments" },
        { { "nonsense" }, "Vemra Tarpo: missing command/arguments" },
        { { "Prepare", "x" }, "Unknown Tarpo command" },
        { { "INSTALL", "/w" }, "Unknown Tarpo command" },
        { { "compile", "/w" }, "Unknown Tarpo command" },
        { { "", "/w" }, "Unknown Tarpo command" },
        { prepareWith (1), "prepare arguments" },
        { prepareWith (5), "prepare arguments" },
        { prepareWith (8), "prepare arguments" },
        { { "bundle", "/b/bundle.json", "/extra" }, "bundle arguments" },
        { { "rebuild", "/w", "-O2", "/extra" }, "rebuild arguments" },
        { { "rebuild", "/w", "-Ofast" }, "Invalid optimisation setting" },
        { { "rebuild", "/w", "-o2" }, "Invalid optimisation setting" },
        { { "inspect", "/x.so" }, "inspect arguments" },
        { { "inspect", "/x.so", "/out.json", "/extra" }, "inspect arguments" },
        { { "recover", "/x.so" }, "recover arguments" },
        { { "recover", "/x.so", "/dest", "/extra" }, "recover arguments" },
    };

    for (auto& usage : cases)
    {
        SCOPED_TRACE (joined (usage.arguments));
        // runTarpo runs the real program, so the exit code and both streams are the ones a plug-in
        // would see.
        const auto run = runTarpo (usage.arguments);
        EXPECT_EQ (run.exitCode, 1);
        // The message must be all of standard error, with exactly one trailing newline.
        EXPECT_EQ (run.standardError, usage.message + "\n");
        EXPECT_EQ (run.standardOutput, "");
    }
}

TEST (TarpoCommandLine, AcceptsEveryVerbWithItsArgumentCounts)
{
    // install, restore and deploy accept and ignore extra arguments, while the cases above show
    // bundle, rebuild, inspect and recover rejecting them; rebuild's optimisation is optional.
    const std::vector<std::vector<std::string>> accepted {
        prepareWith (6),
        prepareWith (7),
        { "install", "/w" },
        { "install", "/w", "/ignored" },
        { "restore", "/w" },
        { "restore", "/w", "/ignored" },
        { "deploy", "/w/session.json" },
        { "deploy", "/w", "/ignored", "/too" },
        { "bundle", "/b/bundle.json" },
        { "rebuild", "/w" },
        { "rebuild", "/w", "-Oz" },
        { "inspect", "/x.so", "/out.json" },
        { "recover", "/x.so", "/dest" },
    };

    for (auto& arguments : accepted)
    {
        SCOPED_TRACE (joined (arguments));
        // Only parsing is checked: none of these paths exist, so running the verbs would fail
        // later.
        EXPECT_NO_THROW (Tarpo::parseCommandLine (toStringArray (arguments)));
    }
}

TEST (TarpoCommandLine, PrepareTakesOnlyTheTextOneAsBufferedAndLeavesTheOptimisationToTheVerb)
{
    auto arguments = prepareWith (7);
    // Index 7 is the optimisation; "-Ofast" is rejected by rebuild but passes through prepare
    // unchecked.
    arguments[7] = "-Ofast";

    // Despite its name, this result comes from the flag "1", which parses as buffered.
    const auto unbuffered = std::get<Tarpo::PrepareArguments> (Tarpo::parseCommandLine (toStringArray (arguments)));
    EXPECT_TRUE (unbuffered.buffered);
    EXPECT_EQ (unbuffered.target.getFullPathName(), "/t/Kick.so");
    EXPECT_EQ (unbuffered.workspace.getFullPathName(), "/w");
    EXPECT_EQ (unbuffered.compiler, "/usr/bin/vemra");
    EXPECT_EQ (unbuffered.adapterFolder.getFullPathName(), "/a");
    EXPECT_EQ (unbuffered.channelHeader.getFullPathName(), "/h/tarpo.h");
    EXPECT_EQ (unbuffered.optimisation, "-Ofast");

    // Only the exact text "1" means buffered: "true", "yes", "01" and the empty string all give
    // false.
    for (auto flag : { "true", "yes", "01", "" })
    {
        SCOPED_TRACE (flag);
        arguments[6] = flag;
        EXPECT_FALSE (std::get<Tarpo::PrepareArguments> (Tarpo::parseCommandLine (toStringArray (arguments))).buffered);
    }
}

TEST (TarpoCommandLine, RestoreAndDeployShareOneRecordWithTheDeployFlag)
{
    // Both verbs parse into the RestoreArguments alternative of the variant; std::get would throw
    // if another alternative came back.
    const auto restore = std::get<Tarpo::RestoreArguments> (
        Tarpo::parseCommandLine (toStringArray ({ "restore", "/w" })));
    const auto deploy = std::get<Tarpo::RestoreArguments> (
        Tarpo::parseCommandLine (toStringArray ({ "deploy", "/w" })));
    EXPECT_FALSE (restore.deploy);
    EXPECT_TRUE (deploy.deploy);
}

TEST (TarpoCommandLine, RebuildKeepsAValidOptimisation)
{
    const auto rebuild = std::get<Tarpo::RebuildArguments> (
        Tarpo::parseCommandLine (toStringArray ({ "rebuild", "/w", "-Os" })));
    EXPECT_EQ (rebuild.workspace.getFullPathName(), "/w");
    EXPECT_EQ (rebuild.optimisation, "-Os");
}

TEST (TarpoCommandLine, TakesRelativePathsAgainstTheCurrentFolder)
{
    const auto current = juce::File::getCurrentWorkingDirectory();
    // Relative arguments resolve against the current working directory, absolute ones stay as
    // given, and an empty argument gives a default juce::File.
    EXPECT_EQ (Tarpo::fileFromArgument ("sub/x.so"), current.getChildFile ("sub/x.so"));
    EXPECT_EQ (Tarpo::fileFromArgument ("/abs/x.so").getFullPathName(), "/abs/x.so");
    EXPECT_EQ (Tarpo::fileFromArgument (""), juce::File());
}

TEST (TarpoCommandLine, PrepareOfATargetThatCannotBeReadFailsWithASentenceAfterItsFirstProgressLine)
{
    // /t/Kick.so does not exist, so the failure comes at reading the binary, after the 10 percent
    // progress line is already on standard output.
    const auto run = runTarpo (prepareWith (6));
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.standardError, "Could not read binary\n");
    EXPECT_EQ (run.standardOutput, "TARPO_PROGRESS 10 Recovering embedded project\n");
}

TEST (TarpoCommandLine, RebuildOfAFolderThatIsNoWorkspaceFailsBeforeAnyProgress)
{
    // session.json is read before any progress is printed, so a missing folder fails on its JSON
    // with the full path in the message.
    const auto run = runTarpo ({ "rebuild", "/nonexistent/workspace" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.standardError, "Invalid JSON: /nonexistent/workspace/session.json\n");
    EXPECT_EQ (run.standardOutput, "");
}
